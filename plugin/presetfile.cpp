/*
 * Moves presets between ini files and tables, and lists a preset folder tree. A save writes a
 * temporary file beside the target, renames it into place and only then removes the file under the
 * old name, so a failed write leaves the stored preset as it was. The listing goes through the
 * folders breadth first and files each preset under the name of the folder that directly holds it.
 */
#include "plugin/presetfile.h"

#include "foundation/stream.h"
#include "foundation/utext.h"

#include <deque>
#include <set>
#include <filesystem>
#include <stdexcept>

namespace ZEZuvu {

namespace {

// Looks at whole components between separators: "a/../b" is refused for its middle part, while
// "a..b" and "Bass/Deep" pass. An empty name is refused as well.
bool escapesFolder(std::string_view name) {
    if (name.empty() || KRLib::FS::isSeparator(name.front())) return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !KRLib::FS::isSeparator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

KRLib::IniFile InitFilePresetTraits::read(SoundItem& item) {
    auto in = item.url.input();
    KRLib::IO::ucinstream text(*in);
    KRLib::IniFile table(text);
    if (auto name = table.get("Preset", "Name")) item.name = *name;
    return table;
}

void InitFilePresetTraits::write(KRLib::IniFile const& table, SoundItem& item) {
    KRLib::FS::Filename target(item.url);
    if (item.name != target.name()) {
        if (escapesFolder(item.name)) throw std::invalid_argument("Invalid preset name: " + item.name);
        target = KRLib::FS::Filename(std::string(target.dir()) + "/" + item.name + std::string(target.ext()));
    }
    KRLib::FS::mkdirs(target.dir());
    std::string temp = target.path() + ".writing";
    {
        KRLib::ucofstream out(temp);
        // Still unequal when the path cannot give the name back, for instance because the name
        // contains a separator. The full name then goes into a copy of the table, where read finds
        // it.
        if (item.name != target.name()) {
            KRLib::IniFile named(table);
            named.put("Preset", "Name", item.name);
            named.write(out);
        } else {
            table.write(out);
        }
        // Closing flushes what is still buffered, so an error in the last bytes shows in the test
        // below, before the rename can replace a good file.
        out.close();
        if (!out) {
            std::filesystem::remove(temp);
            throw std::runtime_error("Could not write preset: " + target.path());
        }
    }
    std::filesystem::rename(temp, target.path());
    KRLib::URL targetUrl(target);
    // The old file goes only when it is another file than the one just
    // written: a URL spelled otherwise ("file://localhost/...") or a path
    // through a link may name the very same file.
    if (item.isFile()) {
        KRLib::FS::Filename old(item.url);
        std::error_code ec;
        if (old.path() != target.path() && KRLib::FS::isFile(old.path()) &&
            !std::filesystem::equivalent(old.path(), target.path(), ec))
            std::filesystem::remove(old.path());
    }
    item = SoundItem(targetUrl, item.name);
}

std::unordered_multimap<std::string, KRLib::FS::Filename> detail::scan(KRLib::FS::Filename const& folder,
                                                                     std::string const&) {
    std::unordered_multimap<std::string, KRLib::FS::Filename> out;
    std::deque<std::pair<std::filesystem::path, std::string>> queue{{folder.path(), ""}};
    // Folder links may lead back to a folder already listed (an ancestor
    // among them): each folder is listed once, by its canonical path.
    std::set<std::filesystem::path> visited;
    while (!queue.empty()) {
        // Copied rather than referenced, because pop_front destroys the element.
        auto [dir, category] = queue.front();
        queue.pop_front();
        std::error_code ec;
        auto canonical = std::filesystem::canonical(dir, ec);
        // A folder whose path cannot be resolved is skipped and the listing goes on.
        if (ec || !visited.insert(std::move(canonical)).second) continue;
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            auto const& p = it->path();
            if (it->is_directory(ec))
                queue.emplace_back(p, std::string(KRLib::FS::name(p.string())));
            else
                out.emplace(category, KRLib::FS::Filename(p.string()));
        }
    }
    return out;
}

} // namespace ZEZuvu
