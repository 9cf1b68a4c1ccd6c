#pragma once
// Kinds of files by name and extension pattern, named sets of them, and the
// native file chooser that offers, filters and returns them.
#include "foundation/filename.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace KRUi {

struct FileType {
    std::string name;
    // Without the dot; "?" matches any one character, a final "*" one or more.
    std::vector<std::string> patterns;
    std::string mimeType;
    std::uint32_t osType = 0;

    bool operator==(FileType const&) const = default;
    // Whether the name's extension matches a pattern; a "*" before a
    // pattern's end throws "Unsupported extension pattern: ".
    bool operator==(std::string_view fileName) const;

    static FileType const wildcard;
};

class FileTypes {
public:
    using Members = std::vector<FileType const*>;

    FileTypes(std::string name, std::initializer_list<FileType const*> members);
    FileTypes(std::string name, std::initializer_list<FileTypes> sets);
    FileTypes operator+(FileTypes const& other) const;
    bool operator==(FileTypes const& other) const;

    Members::const_iterator find(std::string_view fileName) const;
    std::size_t count(FileType const& type) const;
    std::string const& name() const noexcept { return name_; }
    Members const& members() const noexcept { return members_; }
    Members::const_iterator begin() const { return members_.begin(); }
    Members::const_iterator end() const { return members_.end(); }

    static FileTypes const any;

private:
    FileTypes(std::string name, Members members) : name_(std::move(name)), members_(std::move(members)) {}
    std::string name_;
    Members members_;
};

class FileSelector;

// Listens to a running chooser.
class FileSelectCallbacks {
public:
    virtual ~FileSelectCallbacks() = default;
    virtual void fileSelected(FileSelector&, std::string const& path);
    // A play token, −1 when nothing plays.
    virtual int beginPlay(FileSelector&, std::string const& path) = 0;
    virtual void endPlay(FileSelector&, int token) = 0;
    // 0 to 1; negative once the play has ended.
    virtual double playPosition(FileSelector&, int token) = 0;
    virtual void selectionDone(FileSelector&, bool confirmed);
};

class FileSelector {
public:
    class Impl;
    enum Extensions : int { Play = 1, Preview = 2, CopyContent = 4, Search = 8 };
    enum Mode : int { Open = 0, Save = 1, Folder = 2 };

    std::string title;
    std::string path; // the starting folder, or a file in it
    std::string name; // save: the proposed name; open with Search: the name looked for
    FileType const* type = nullptr;
    int extensions = 0;
    bool multiple = false;
    bool autoplay = false;
    bool preview = false;
    bool copyContent = false;
    std::vector<KRLib::FS::Filename> files; // appended when the user confirms
    std::vector<FileType const*> types;     // empty: all files
    int mode = Open;

    // True when the user confirmed.
    bool run(FileSelectCallbacks* callbacks = nullptr);

    // The application's favourite folders, offered beside the chooser's
    // listing: the source is asked each time a chooser opens; the one set
    // last speaks. The token takes it away again.
    struct Place {
        std::string name; // empty: the folder's own name
        std::string path;
    };
    static std::size_t addPlaces(std::function<std::vector<Place>()> source);
    static void removePlaces(std::size_t token);
};

} // namespace KRUi
