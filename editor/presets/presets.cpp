/*
 * Names, writes and lists preset files, and holds the editor's preset stores, one for each kind
 * and one for each effect type. Writing picks a free file name, fills a temporary file and renames
 * it into place, then tells the item its new path. The stores sit in Impl over subfolders of the
 * data folder; destroying Presets writes back changed presets of all kinds but effects.
 */
#include "editor/presets/presets.h"

#include "editor/core/editor.h"

#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/utext.h"
#include "plugin/presetfile.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace ZEZuvu::preset_files {

namespace {

// Longest stem kept, in bytes: file systems allow 255 for the whole name.
constexpr std::size_t MaxStem = 200;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

// Makes a name usable as a file name: "a/b" becomes "a_b". The leading dot goes because scan
// leaves out files that start with one, and an empty name gets the default.
std::string safe_stem(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
        // character.
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b == 0x7F || c == '/' || c == '\\') ? '_' : c;
    }
    if (out.size() > MaxStem) {
        // If a three-byte character starts at byte 199, byte 200 is a continuation, so the cut
        // moves back to 199 and drops the character whole.
        std::size_t cut = MaxStem;
        // Never cut inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.empty()) out = NewPresetName;
    return out;
}

KRLib::IniFile read(SoundItem& item) { return InitFilePresetTraits::read(item); }

// Throws if the preset cannot be written, and the item then keeps its old path. With owner false,
// the item's present file is neither overwritten nor removed.
void write(KRLib::IniFile const& table, SoundItem& item, KRLib::FS::Filename const& folder, bool owner) {
    namespace fs = std::filesystem;
    const std::string stem = safe_stem(item.name);
    const bool ownsFile = owner && item.isFile() && KRLib::FS::isFile(item.path());
    const std::string own = ownsFile ? item.path() : std::string();
    KRLib::FS::mkdirs(folder.path());

    // The first free file of the stem, or the preset's own: never another
    // preset's file, whether this store or another one wrote it.
    std::string chosen = stem;
    std::string target;
    // With "Bass" taken, tries "Bass (1)", then "Bass (2)". The preset's own path ends the search
    // too, so saving again under the same name replaces its file.
    for (int n = 1;; ++n) {
        target = folder.path() + "/" + chosen + Extension;
        if (target == own || !fs::exists(fs::path(target))) break;
        chosen = stem + " (" + std::to_string(n) + ")";
    }

    // Lies in the target's folder so that the rename stays within one file system. The leading dot
    // hides a leftover from scan.
    std::string temp = folder.path() + "/." + chosen + ".XXXXXX";
    // mkstemp creates the file and puts its real name into temp; the descriptor is not needed, as
    // the stream opens the file by name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw std::runtime_error("Could not write preset: " + target);
    ::close(fd);
    try {
        KRLib::ucofstream out(temp);
        // When the stem was altered, cut or numbered, the true name is kept inside the file: "a/b"
        // lies in "a_b" with Name "a/b". The copy leaves the caller's table unchanged.
        if (item.name != chosen) {
            KRLib::IniFile named(table);
            named.put(preset_sections::PRESET, "Name", item.name);
            named.write(out);
        } else {
            table.write(out);
        }
        // Closing flushes the buffer, so a full disk may show only now; the test must follow it
        // and precede the rename.
        out.close();
        if (!out) throw std::runtime_error("Could not write preset: " + target);
        fs::rename(fs::path(temp), fs::path(target));
    } catch (...) {
        // The error_code form does not throw on a failed removal, which would hide the error being
        // passed on.
        std::error_code ec;
        fs::remove(fs::path(temp), ec);
        throw;
    }
    // After a change of name the old file goes last, once the new one is in place, so a failure
    // before this point loses nothing.
    if (ownsFile && own != target) {
        std::error_code ec;
        fs::remove(fs::path(own), ec);
    }
    item.update(KRLib::FS::Filename(target), item.name);
}

// A missing folder gives an empty list, and so does an error during the walk, even if some files
// were already found.
std::vector<KRLib::FS::Filename> scan(KRLib::FS::Filename const& folder) {
    std::vector<KRLib::FS::Filename> files;
    if (!KRLib::FS::isDir(folder.path())) return files;
    try {
        for (auto const& [category, file] : detail::scan(folder, Extension))
            if (endsWith(file.path(), Extension) && !KRLib::FS::file(file.path()).starts_with("."))
                files.push_back(file);
    } catch (std::exception const&) {
        return {};
    }
    // Sorting by path makes the order independent of how the directory happens to be read.
    std::sort(files.begin(), files.end(),
              [](KRLib::FS::Filename const& a, KRLib::FS::Filename const& b) { return a.path() < b.path(); });
    return files;
}

void skipped(KRLib::FS::Filename const& file, std::exception const& why) {
    static KRLib::Logger log("Presets");
    log.warn("The preset {} is left out: {}", file.path(), why.what());
}

} // namespace ZEZuvu::preset_files

namespace QX::Ui {

class Presets::Impl {
public:
    explicit Impl(KRLib::FS::Filename const& data)
        : modulation(folder(data, "modulation")), automapper(folder(data, "automapper")),
          modCurves(folder(data, "curves")), velCurves(folder(data, "velocity")), arp(folder(data, "arpeggiator")),
          sampler(folder(data, "sampler")) {
        auto const& types = ZEZuvu::FX::Unit::types();
        for (std::size_t i = 0; i < types.names.size(); ++i) {
            const auto type = ZEZuvu::FX::Unit::Type(types.values[i]);
            // Several names may share a type; the first one in the table decides its folder.
            if (type == ZEZuvu::FX::Unit::None || effects.count(type)) continue;
            std::string lower(types.names[i]);
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            effects.emplace(type, EffectPresets(KRLib::FS::Filename(data.path() + "/presets/fx/" + lower)));
        }
    }

    // The destructor cannot report a failed write: it is logged and the
    // other presets are still written.
    void save() {
        // Effect presets are missing here because they have no writer.
        saveKind(modulation);
        saveKind(automapper);
        saveKind(modCurves);
        saveKind(velCurves);
        saveKind(arp);
        saveKind(sampler);
    }

    ModulationPresets modulation;
    AutoMapperPresets automapper;
    ModCurvePresets modCurves;
    VelCurvePresets velCurves;
    ArpPresets arp;
    SamplerPresets sampler;
    // Keyed by the type's number. effectPresets hands out pointers into this map, which last as
    // long as Impl.
    std::unordered_map<int, EffectPresets> effects;
    KRLib::Logger logger{"Presets"};

private:
    static KRLib::FS::Filename folder(KRLib::FS::Filename const& data, const char* kind) {
        return KRLib::FS::Filename(data.path() + "/presets/" + kind);
    }

    template <class W>
    void saveKind(W& kind) {
        for (auto& p : kind.presets()) {
            // Unchanged presets are passed over, so their files are not rewritten.
            if (!p.changed()) continue;
            try {
                p.save();
            } catch (std::exception const& e) {
                logger.error("Could not save preset {}: {}", p.name, e.what());
            }
        }
    }
};

Presets::Presets(Quillo& plugin) : Presets(KRLib::FS::Filename(plugin.appDir.str())) {}

Presets::Presets(KRLib::FS::Filename const& dataFolder) : impl_(std::make_unique<Impl>(dataFolder)) {}

// Runs while the stores still exist, as impl_ is destroyed after this body.
Presets::~Presets() { impl_->save(); }

// This and the accessors below return references into Impl, which must not outlive this object.
Presets::ModulationPresets& Presets::modulationPresets() const { return impl_->modulation; }
Presets::AutoMapperPresets& Presets::automapperPresets() const { return impl_->automapper; }
Presets::ModCurvePresets& Presets::modCurvePresets() const { return impl_->modCurves; }
Presets::VelCurvePresets& Presets::velCurvePresets() const { return impl_->velCurves; }
Presets::ArpPresets& Presets::arpPresets() const { return impl_->arp; }
Presets::SamplerPresets& Presets::samplerPresets() const { return impl_->sampler; }

// Null for None and for a type the table does not name, so callers must check.
Presets::EffectPresets const* Presets::effectPresets(ZEZuvu::FX::Unit::Type type) const {
    auto it = impl_->effects.find(int(type));
    return it == impl_->effects.end() ? nullptr : &it->second;
}

Presets& presets(Editor const& editor) { return editor.presets(); }

// Sets the store on the parent editor. The helpers are fetched, changed in one field and put back,
// so the other helpers stay as they were.
void presets(Editor const& editor, Presets* store) {
    Editor& top = editor.parent();
    Editor::Helpers h = top.helpers();
    h.presets = store;
    top.helpers(h);
}

} // namespace QX::Ui
