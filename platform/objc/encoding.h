#pragma once
// Type encodings as the runtime writes them: one code per type ('v' void,
// '@' object, ':' selector, '#' class, 'i' int, 'q' long, '^' pointer, ...).
// A type of one's own gets a code by specialising objc::Encoding.
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/objc/runtime.h"

namespace objc {

template <class T, class = void>
struct Encoding;

template <class T>
std::string encode() {
    return Encoding<std::remove_cv_t<T>>::value();
}

#define QX_OBJC_ENCODING(type, code) \
    template <> struct Encoding<type> { static std::string value() { return code; } };
QX_OBJC_ENCODING(void, "v")
QX_OBJC_ENCODING(bool, "B")
QX_OBJC_ENCODING(char, "c")
QX_OBJC_ENCODING(signed char, "c")
QX_OBJC_ENCODING(unsigned char, "C")
QX_OBJC_ENCODING(short, "s")
QX_OBJC_ENCODING(unsigned short, "S")
QX_OBJC_ENCODING(int, "i")
QX_OBJC_ENCODING(unsigned, "I")
QX_OBJC_ENCODING(long, "q")
QX_OBJC_ENCODING(unsigned long, "Q")
QX_OBJC_ENCODING(long long, "q")
QX_OBJC_ENCODING(unsigned long long, "Q")
QX_OBJC_ENCODING(float, "f")
QX_OBJC_ENCODING(double, "d")
QX_OBJC_ENCODING(char*, "*")
QX_OBJC_ENCODING(const char*, "r*")
QX_OBJC_ENCODING(SEL, ":")
QX_OBJC_ENCODING(Class, "#")
#undef QX_OBJC_ENCODING

// Every pointer to an object of the runtime (Core Foundation types included).
template <class T>
struct Encoding<T*, std::enable_if_t<std::is_base_of_v<objc_object, std::remove_cv_t<T>>>> {
    static std::string value() { return "@"; }
};
template <class T>
struct Encoding<T*, std::enable_if_t<!std::is_base_of_v<objc_object, std::remove_cv_t<T>> &&
                                     !std::is_same_v<std::remove_cv_t<T>, char> &&
                                     !std::is_same_v<std::remove_cv_t<T>, objc_class>>> {
    static std::string value() {
        if constexpr (std::is_const_v<T>) return "r^" + encode<std::remove_cv_t<T>>();
        else return "^" + encode<T>();
    }
};
// Other structures and classes: "{name}" with the type's own name.
template <class T>
struct Encoding<T, std::enable_if_t<std::is_class_v<T> || std::is_union_v<T>>> {
    static std::string value() { return std::string("{") + typeid(T).name() + "}"; }
};
template <class T>
struct Encoding<T, std::enable_if_t<std::is_enum_v<T>>> {
    static std::string value() { return encode<std::underlying_type_t<T>>(); }
};

// The encoding of a method: return type, then the argument types (the
// receiver and selector included), without frame offsets.
template <class R, class... Args>
std::string signature() {
    std::string s = encode<R>();
    ((s += encode<Args>()), ...);
    return s;
}

// Encodings compare without frame offsets and type qualifiers.
bool sameEncoding(const char* a, const char* b);

} // namespace objc
