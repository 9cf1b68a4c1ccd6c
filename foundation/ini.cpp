#include "foundation/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file.h"
#include "foundation/ini_line.h"
#include "foundation/utext.h"

namespace KRLib {

struct IniFile::Impl {
    std::optional<FS::Filename> file;
    Sections sections;
    // The change count and the count at the last save.
    unsigned long changes = 0;
    unsigned long saved = 0;

    void touch() noexcept { ++changes; }
    void reset() noexcept { saved = changes; }
    bool modified() const noexcept { return changes != saved; }

    void read(std::istream& in);
    void read_file();
    void write(std::ostream& out) const;
    bool write_file() const;
};

namespace {

void check_line_text(std::string_view text, const char* what) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(std::string("Ini ") + what + " contains a line break");
}

} // namespace

void IniFile::Impl::read(std::istream& in) {
    Sections result;
    std::string current;
    Entries entries;
    auto add = [&] {
        if (entries.empty()) return;
        // A repeated section keeps the first occurrence's values; keys only
        // the repetition has are added, so none is lost on the next write.
        auto& target = result[current];
        target.merge(entries);
        entries.clear();
    };
    if (in) {
        std::string line;
        while (std::getline(in, line)) {
            IniLine parsed = classify_ini_line(line);
            switch (parsed.kind) {
            case IniLine::Section:
                add();
                current.assign(parsed.first);
                break;
            case IniLine::Entry:
                entries.insert_or_assign(Key(parsed.first), std::string(parsed.second));
                break;
            case IniLine::Comment:
            case IniLine::Other:
                break;
            }
        }
    }
    add();
    sections = std::move(result);
    reset();
}

void IniFile::Impl::read_file() {
    ucifstream in(file->path());
    read(in);
}

void IniFile::Impl::write(std::ostream& out) const {
    for (const auto& [name, entries] : sections) {
        if (entries.empty()) continue;
        if (!name.empty()) out << '[' << name << ']' << std::endl;
        for (const auto& [key, value] : entries) out << key.text() << '=' << value << std::endl;
    }
}

// The new text goes to a temporary file beside the old one, which is
// replaced only when the new one is complete. Returns false when the file
// could not be written (the old one, if any, is then left as it was).
bool IniFile::Impl::write_file() const {
    // A settings file linked in from elsewhere stays linked: the new text
    // replaces the file the link points to, not the link.
    std::string target = file->path();
    struct stat link;
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, FS::replacementMode(target));
    ::close(fd);
    bool complete = false;
    {
        ucofstream out(temp, std::ios_base::out | std::ios_base::trunc);
        write(out);
        out.close();
        complete = !out.fail();
    }
    if (complete && std::rename(temp.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}

IniFile::IniFile(const FS::Filename& file) : impl_(std::make_unique<Impl>()) {
    if (file.isDir()) throw std::runtime_error("Could not create settings file - path exists");
    std::string_view folder = file.dir();
    if (FS::isFile(folder))
        throw std::runtime_error("Could not create settings directory - a file by this name exists");
    if (!folder.empty() && !FS::isDir(folder)) FS::mkdirs(folder);
    impl_->file = file;
    if (!file.exists()) impl_->write_file();
    impl_->read_file();
}

IniFile::IniFile(std::istream& in) : impl_(std::make_unique<Impl>()) { impl_->read(in); }

IniFile::IniFile(const IniFile& other) : impl_(std::make_unique<Impl>(*other.impl_)) { impl_->saved = 0; }

IniFile& IniFile::operator=(const IniFile& other) {
    if (this != &other) {
        *impl_ = *other.impl_;
        impl_->saved = 0;
    }
    return *this;
}

IniFile::~IniFile() {
    if (!impl_ || !impl_->file || !impl_->modified()) return;
    try {
        impl_->write_file();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

void IniFile::reload() {
    if (impl_->file) impl_->read_file();
}

void IniFile::flush() {
    // A full disk or a folder that cannot be written must not look like a
    // saved table.
    if (impl_->file && !impl_->write_file()) throw std::runtime_error("Could not write " + impl_->file->path());
}

void IniFile::write(std::ostream& out) const { impl_->write(out); }

void IniFile::put(const std::string& section, const Key& key, std::string_view text) {
    check_line_text(section, "section");
    check_line_text(key.text(), "key");
    check_line_text(text, "value");
    impl_->sections[section].insert_or_assign(key, std::string(text));
    impl_->touch();
}

std::optional<std::string> IniFile::get(const std::string& section, const Key& key) const {
    auto s = impl_->sections.find(section);
    if (s == impl_->sections.end()) return std::nullopt;
    auto e = s->second.find(key);
    if (e == s->second.end()) return std::nullopt;
    return e->second;
}

void IniFile::clear() {
    impl_->sections.clear();
    impl_->touch();
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto s = impl_->sections.find(section);
    if (s != impl_->sections.end())
        for (const auto& [key, value] : s->second) out.emplace_back(key.text(), value);
    return out;
}

bool IniFile::modified() const noexcept { return impl_->modified(); }

const std::optional<FS::Filename>& IniFile::file() const noexcept { return impl_->file; }

} // namespace KRLib
