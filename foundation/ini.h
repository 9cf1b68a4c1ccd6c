#pragma once
// Ini files: a two-level table section -> key -> value text, read from and
// written to the ini text format (section headers in brackets, key=value
// lines, comment lines with ";"). Used by one thread at a time.
#include <concepts>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/filename.h"
#include "foundation/ustring.h"

namespace KRLib {

class IniFile {
public:
    // A key, ordered byte by byte as plain text, so numbered keys sort as
    // text: the key numbered 10 comes before the key numbered 2.
    class Key {
    public:
        Key(std::string text) : text_(std::move(text)) {}
        Key(const char* text) : text_(text) {}
        Key(std::string_view text) : text_(text) {}
        template <std::integral N>
        Key(std::string_view name, N number) : text_(name) {
            text_ += std::to_string(number);
        }
        const std::string& text() const noexcept { return text_; }
        friend bool operator<(const Key& a, const Key& b) noexcept { return a.text_ < b.text_; }
        friend bool operator==(const Key& a, const Key& b) noexcept { return a.text_ == b.text_; }

    private:
        std::string text_;
    };

    using Entries = std::map<Key, std::string>;
    using Sections = std::map<std::string, Entries>;

    IniFile();
    // Bound to a file: creates its folder and the file when missing, then reads it.
    explicit IniFile(const FS::Filename& file);
    explicit IniFile(std::istream& in);
    IniFile(const IniFile& other);
    IniFile& operator=(const IniFile& other);
    // Writes a modified file-bound table back first.
    ~IniFile();

    void reload();
    // Writes the table to its file; a write that fails throws and leaves
    // the file as it was.
    void flush();
    void write(std::ostream& out) const;

    // Section, key and value must not hold a line break: the line-based
    // format could not read such a text back.
    void put(const std::string& section, const Key& key, std::string_view text);
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    void put(const std::string& section, const Key& key, const T& value) {
        put(section, key, std::string_view(lexical_cast<std::string>(value)));
    }

    std::optional<std::string> get(const std::string& section, const Key& key) const;
    template <class T>
    std::optional<T> get_type(const std::string& section, const Key& key) const {
        auto text = get(section, key);
        if (!text) return std::nullopt;
        return lexical_cast<T>(*text);
    }
    template <class T>
    T get_type(const std::string& section, const Key& key, T default_value) const {
        auto value = get_type<T>(section, key);
        return value ? *value : default_value;
    }

    void clear();
    std::vector<std::pair<std::string, std::string>> entries(const std::string& section) const;

    bool modified() const noexcept;
    const std::optional<FS::Filename>& file() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace KRLib
