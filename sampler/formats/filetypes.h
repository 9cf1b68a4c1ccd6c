#pragma once
// The file kinds the sampler reads and writes: one row per kind (a display
// name and extension patterns) and named groups of rows for file choosers,
// drop filters and the load dispatch. Built once, never changed.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/url.h"

namespace QX {

// A display name and extension patterns; a pattern matches an extension
// without regard to case, "?" standing for any one character.
class FileType {
public:
    FileType(std::string name, std::initializer_list<std::string_view> patterns);

    const std::string& name() const noexcept { return name_; }
    const std::vector<std::string>& patterns() const noexcept { return patterns_; }
    // The extension without its ".".
    bool matches(std::string_view extension) const;

private:
    std::string name_;
    std::vector<std::string> patterns_;
};

class FileTypes {
public:
    FileTypes(std::string name, std::vector<const FileType*> rows);

    const std::string& name() const noexcept { return name_; }
    const std::vector<const FileType*>& rows() const noexcept { return rows_; }
    // The first row matching the extension of a file name; null for none.
    const FileType* find(std::string_view filename) const;
    // A list named after this one with the rows of both.
    FileTypes operator+(const FileTypes& other) const;

private:
    std::string name_;
    std::vector<const FileType*> rows_;
};

struct Formats {
    static const FileType Wave, Aiff, Vintage, VintageOS, REX, Ogg, FLAC;
    static const FileType Bank, Perf, Prog, Matrix;
    static const FileType SF2, SFZ, EXS, AKP;
    static const FileType Png, Jpg, Bmp;

    static const FileTypes Waves, Matrices, Programs, Performances, Banks, Images, Loadable, Mappable;

    // A "file" or "vfs" URL whose path has the extension of a row of one of
    // the groups; any other scheme matches nothing.
    static bool matches(const KRLib::URL& url, std::initializer_list<const FileTypes*> groups);
    // The row's first pattern: the extension an item without a file gets.
    static const std::string& extension(const FileType& row) { return row.patterns().front(); }
};

// The extension of the last component of a path, without its ".".
std::string_view extension_of(std::string_view path);

} // namespace QX
