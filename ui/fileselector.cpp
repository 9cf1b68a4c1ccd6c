#include "ui/fileselector.h"

#include <cctype>
#include <stdexcept>

namespace KRUi {

namespace {

char fsLower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

bool fsMatches(std::string const& pattern, std::string_view ext) {
    std::size_t i = 0;
    while (i < ext.size() && i < pattern.size() && (pattern[i] == '?' || fsLower(pattern[i]) == fsLower(ext[i]))) ++i;
    if (i == ext.size() && i == pattern.size()) return true;
    if (i < ext.size() && i < pattern.size() && pattern[i] == '*') {
        if (i + 1 == pattern.size()) return true;
        throw std::invalid_argument("Unsupported extension pattern: " + pattern);
    }
    return false;
}

} // namespace

FileType const FileType::wildcard{"All Files", {"*"}, "", 0};
FileTypes const FileTypes::any("All Files", {&FileType::wildcard});

bool FileType::operator==(std::string_view fileName) const {
    std::string_view const ext = KRLib::FS::ext(KRLib::FS::file(fileName));
    if (ext.size() <= 1) return false;
    for (auto const& p : patterns)
        if (fsMatches(p, ext.substr(1))) return true;
    return false;
}

FileTypes::FileTypes(std::string name, std::initializer_list<FileType const*> members) : name_(std::move(name)), members_(members) {}

FileTypes::FileTypes(std::string name, std::initializer_list<FileTypes> sets) : name_(std::move(name)) {
    for (auto const& s : sets) members_.insert(members_.end(), s.members_.begin(), s.members_.end());
}

FileTypes FileTypes::operator+(FileTypes const& other) const {
    Members m = members_;
    m.insert(m.end(), other.members_.begin(), other.members_.end());
    return FileTypes(name_, std::move(m));
}

bool FileTypes::operator==(FileTypes const& o) const {
    if (name_ != o.name_ || members_.size() != o.members_.size()) return false;
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (!(*members_[i] == *o.members_[i])) return false;
    return true;
}

FileTypes::Members::const_iterator FileTypes::find(std::string_view fileName) const {
    for (auto it = members_.begin(); it != members_.end(); ++it)
        if (**it == fileName) return it;
    return members_.end();
}

std::size_t FileTypes::count(FileType const& type) const {
    std::size_t n = 0;
    for (auto const* m : members_) n += *m == type;
    return n;
}

void FileSelectCallbacks::fileSelected(FileSelector&, std::string const&) {}
void FileSelectCallbacks::selectionDone(FileSelector&, bool) {}

} // namespace KRUi
