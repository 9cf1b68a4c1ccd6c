#pragma once
// Inside the panels: their objects as Core Foundation types of our runtime,
// and the test script's next answer.
#include "platform/appkitpanels/AppKitPanels.h"

#include "platform/corefoundation/cfobject.h"

#include <deque>
#include <optional>
#include <string>
#include <variant>

namespace qxpanels::detail {

std::deque<Answer>& scriptQueue();
// The extension of a type the panels know by its identifier, or the type
// itself when it is an extension; empty for an identifier they do not know.
std::string typeExtension(std::string const& type);
Responder& responder();

// The next answer when it is of the panel's kind; none leaves the script
// alone. An empty script asks the responder.
template <class A>
std::optional<A> next(Question panel) {
    auto& s = scriptQueue();
    if (s.empty() && responder()) {
        std::optional<Answer> a = responder()(panel);
        if (!a || !std::holds_alternative<A>(*a)) return std::nullopt;
        return std::get<A>(std::move(*a));
    }
    if (s.empty() || !std::holds_alternative<A>(s.front())) return std::nullopt;
    A a = std::get<A>(std::move(s.front()));
    s.pop_front();
    return a;
}

template <class T>
struct PnType : cf::Object {
    static Boolean equal(T const& a, T const& b) { return &a == &b; }
    static CFHashCode hash(T const& a) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&a)); }
    static std::string describe(T const&) { return T::kClassName; }
};

#define PN_TYPE_NAMED(T, N)                                                                                            \
    struct T##Type : T, PnType<T##Type> {                                                                              \
        static constexpr const char* kClassName = N;                                                                   \
    }
#define PN_TYPE(T) PN_TYPE_NAMED(T, #T)

PN_TYPE(NSImage);
// The window system registers the colour class its views draw with.
PN_TYPE_NAMED(NSColor, "QXPanelColor");
// The window system registers the button class its accessory views use.
PN_TYPE_NAMED(NSButton, "QXPanelButton");
PN_TYPE(NSAlert);
PN_TYPE(NSMenuItem);
PN_TYPE(NSMenu);
PN_TYPE(NSColorPanel);
PN_TYPE(NSSavePanel);

#undef PN_TYPE
#undef PN_TYPE_NAMED

template <class T>
auto* make() {
    return cf::create<T>();
}

inline void release(void const* p) {
    if (p) CFRelease(p);
}

} // namespace qxpanels::detail
