#pragma once
// The user's presets of the editor: one list per kind, each backed by a
// folder of ".preset" files under the application-data folder. A preset
// reaches its file only when it was changed, saved or renamed, through a
// temporary file renamed over the old one, so two instances over one folder
// never overwrite each other's presets with stale copies. Display names are
// the user's text: the file name is made safe from it (no folder parts, no
// control characters) and the display name is kept inside the file when
// the two differ. Main thread only.
#include "editor/presets/presetfiles.h"
#include "foundation/filename.h"
#include "foundation/ini.h"
#include "foundation/url.h"
#include "plugin/sounditem.h"
#include "ui/listmodel.h"
#include "ui/value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace QX {
class Quillo;
namespace Ui {
class Editor;
}
} // namespace QX

namespace ZEZuvu {

namespace preset_files {
inline constexpr char Extension[] = ".preset";
inline constexpr char NewPresetName[] = "New Preset";

// A file name (without extension) for a display name: folder separators,
// control characters and a leading dot become "_", and an empty name
// becomes the new preset's name. Never names a file outside its folder.
std::string safe_stem(std::string_view name);
// Reads a preset table; the display name becomes the item's name.
KRLib::IniFile read(SoundItem& item);
// Writes the table for a preset of `folder` named item.name: into a
// temporary file of that folder renamed onto the target. The target is
// the preset's own file when its safe name still matches, else a file of
// that safe name that no other file holds; the old file is removed after.
// `owner`: the item's file was read or written by this preset (a new
// preset's file name may belong to a preset someone else wrote).
void write(KRLib::IniFile const& table, SoundItem& item, KRLib::FS::Filename const& folder, bool owner);
// Every ".preset" file at any depth below the folder, in scan order.
std::vector<KRLib::FS::Filename> scan(KRLib::FS::Filename const& folder);
// Tells why a file of the folder is not listed.
void skipped(KRLib::FS::Filename const& file, std::exception const& why);
// A number no other preset of this process was given.
inline std::uint64_t next_identity() {
    static std::uint64_t last = 0;
    return ++last;
}
} // namespace preset_files

template <class T>
class Preset : public SoundItem {
public:
    // Reads the file; throws when it does not parse.
    explicit Preset(KRLib::URL url) : SoundItem(std::move(url)), value(fresh_preset_value<T>()) {
        const KRLib::FS::Filename own = file();
        folder_ = KRLib::FS::Filename(std::string(own.dir()));
        name = std::string(own.name());
        load();
    }
    // A new preset of the folder that has no file yet: it counts as changed.
    Preset(KRLib::FS::Filename const& folder, T const& v, std::string name, std::string const& extension)
        : SoundItem(KRLib::URL(KRLib::FS::Filename(folder.path() + "/" +
                                                   preset_files::safe_stem(name.empty() ? preset_files::NewPresetName : name) +
                                                   extension)),
                    name.empty() ? std::string(preset_files::NewPresetName) : name),
          value(v), folder_(folder) {
        touch();
    }

    void load() {
        T fresh = fresh_preset_value<T>();
        KRLib::IniFile table = preset_files::read(*this);
        ZEZuvu::assign(fresh, table);
        value = std::move(fresh);
        stored_ = name;
        written_ = true;
        reset();
    }

    void save() {
        if constexpr (requires(KRLib::IniFile & ini, T const& t) { ZEZuvu::assign(ini, t); }) {
            KRLib::IniFile table;
            ZEZuvu::assign(table, value);
            preset_files::write(table, *this, folder_, written_);
            stored_ = name;
            written_ = true;
            reset();
        } else {
            throw std::logic_error("Presets of this kind are only read");
        }
    }

    // Whether the file lags behind: never written, its value changed since,
    // or its display name changed. A file that another instance rewrote is
    // not a change of this one.
    bool changed() const { return !written_ || ModCounted::modified() || name != stored_; }

    bool operator==(Preset const& o) const { return SoundItem::operator==(o) && value == o.value; }

    // Which preset this is, kept through renames, saves and moves in the
    // list, and shared by its copies: names and files may change or repeat.
    std::uint64_t identity() const noexcept { return identity_; }

    T value;

private:
    std::uint64_t identity_ = preset_files::next_identity();
    KRLib::FS::Filename folder_;
    std::string stored_;
    bool written_ = false;
};

template <class T>
class SimplePresets {
public:
    SimplePresets(KRLib::FS::Filename folder, std::string extension)
        : folder_(std::move(folder)), extension_(std::move(extension)) {
        for (auto const& file : preset_files::scan(folder_)) {
            try {
                presets_.emplace_back(KRLib::URL(file));
            } catch (std::exception const& e) {
                // A file that does not parse is left out; it stays on disk untouched.
                preset_files::skipped(file, e);
            }
        }
    }

    Preset<T> emplace(KRLib::FS::Filename const& folder, T const& value, std::string const& name,
                      std::string const& extension) {
        presets_.emplace_back(folder, value, name, extension);
        return presets_.back();
    }
    void erase(std::size_t position) { presets_.erase(presets_.begin() + std::ptrdiff_t(position)); }

    KRLib::FS::Filename const& folder() const { return folder_; }
    std::string const& extension() const { return extension_; }
    std::vector<Preset<T>>& presets() { return presets_; }
    std::vector<Preset<T>> const& presets() const { return presets_; }

protected:
    KRLib::FS::Filename folder_;
    std::string extension_;
    std::vector<Preset<T>> presets_;
};

} // namespace ZEZuvu

namespace QX::Ui {

// A list of presets that tells which preset a row holds, so that a view of
// it can find the preset it shows again after the list changed.
class PresetIdentities {
public:
    virtual std::uint64_t identity(KRUi::Row row) const = 0;

protected:
    ~PresetIdentities() = default;
};

// One kind's presets with the list model a preset browser shows: a row per
// preset, whose value holds a copy of the preset and prints its name.
template <class T>
class PresetsWrapper : public ZEZuvu::SimplePresets<T> {
    using Base = ZEZuvu::SimplePresets<T>;

public:
    using Preset = ZEZuvu::Preset<T>;

    explicit PresetsWrapper(KRLib::FS::Filename const& folder)
        : Base(folder, ZEZuvu::preset_files::Extension), model_(std::make_shared<Model>(*this)) {}
    PresetsWrapper(PresetsWrapper&& o) : Base(std::move(o)), model_(std::make_shared<Model>(*this)) {}
    PresetsWrapper(PresetsWrapper const&) = delete;
    PresetsWrapper& operator=(PresetsWrapper const&) = delete;

    std::shared_ptr<KRUi::ListModel> model() const { return model_; }
    std::size_t size() const { return this->presets_.size(); }
    Preset const& at(std::size_t index) const { return this->presets_.at(index); }

    // A new preset under a name no preset of the kind carries; it has no
    // file until it is saved.
    Preset newPreset(T const& value) {
        std::string name = ZEZuvu::preset_files::NewPresetName;
        for (;;) {
            bool taken = false;
            for (auto const& p : this->presets_) taken = taken || p.name == name;
            if (!taken) break;
            name = next(name);
        }
        Preset made = this->emplace(this->folder_, value, name, this->extension_);
        model_->structureChanged();
        return made;
    }

    void savePreset(T const& value, std::size_t index) {
        Preset& p = this->presets_.at(index);
        p.value = value;
        p.touch();
        p.save();
        model_->structureChanged();
    }

    void removePreset(std::size_t index) {
        this->erase(index);
        model_->structureChanged();
    }

    // A rename reaches the file at once: it moves to the new name's file.
    void renamePreset(std::size_t index, std::string const& name) {
        Preset& p = this->presets_.at(index);
        p.name = storable(name);
        p.save();
        model_->structureChanged();
    }

    // Writes what lags behind its file; unchanged presets are left alone.
    void save() {
        for (auto& p : this->presets_)
            if (p.changed()) p.save();
        model_->structureChanged();
    }

    // The list model's cell setter.
    void assign(Preset& preset, KRUi::Value const& value) {
        preset.name = value.empty() ? std::string() : storable(value.text());
        preset.save();
    }

private:
    // A preset file holds the display name on one line.
    static std::string storable(std::string name) {
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return name;
    }
    static std::string next(std::string const& name) {
        std::string const base = ZEZuvu::preset_files::NewPresetName;
        if (name == base) return base + " (1)";
        const int n = std::stoi(name.substr(base.size() + 2));
        return base + " (" + std::to_string(n + 1) + ")";
    }

    class Model final : public KRUi::ListModel, public PresetIdentities {
    public:
        explicit Model(PresetsWrapper& owner) : owner_(owner) {}
        std::uint64_t identity(KRUi::Row row) const override { return owner_.at(std::size_t(row)).identity(); }
        KRUi::Value value(KRUi::Row row) const override { return KRUi::Value(owner_.at(std::size_t(row))); }
        KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
        KRUi::Row rows() const override { return KRUi::Row(owner_.size()); }
        bool editable(KRUi::Row row) const override { return row != KRUi::NoRow; }
        // The missing row holds no preset: a name typed with none shown is
        // the preset bar's to make.
        void value0(KRUi::Value const& v, KRUi::Row row) override {
            if (row == KRUi::NoRow) return;
            owner_.assign(owner_.presets_.at(std::size_t(row)), v);
        }
        using KRUi::ListModel::value;

    private:
        PresetsWrapper& owner_;
    };

    std::shared_ptr<Model> model_;
};

class Editor;

class Presets {
public:
    using ModulationPresets = PresetsWrapper<ZEZuvu::ModulationPreset>;
    using AutoMapperPresets = PresetsWrapper<AutoMapperOptions>;
    using ModCurvePresets = PresetsWrapper<ZEZuvu::ModCurvePreset>;
    using VelCurvePresets = PresetsWrapper<ZEZuvu::VelCurvePreset>;
    using ArpPresets = PresetsWrapper<ZEZuvu::FX::Arpeggiator::Params>;
    using SamplerPresets = PresetsWrapper<SamplerPreset>;
    using EffectPresets = PresetsWrapper<ZEZuvu::FX::Unit::Preset>;

    // Over the instance's application-data folder.
    explicit Presets(Quillo& plugin);
    // Over a data folder: its "presets" folder holds one folder per kind.
    explicit Presets(KRLib::FS::Filename const& dataFolder);
    Presets(Presets const&) = delete;
    Presets& operator=(Presets const&) = delete;
    // Writes the presets that were created or changed and not yet written.
    ~Presets();

    ModulationPresets& modulationPresets() const;
    AutoMapperPresets& automapperPresets() const;
    ModCurvePresets& modCurvePresets() const;
    VelCurvePresets& velCurvePresets() const;
    ArpPresets& arpPresets() const;
    SamplerPresets& samplerPresets() const;
    // Read when the store is built; never written.
    EffectPresets const* effectPresets(ZEZuvu::FX::Unit::Type type) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The store of the instance an editor (or slot editor) belongs to. The
// instance's editor object registers its own store for its whole life, so
// every panel reaches the one store of its instance; std::logic_error
// "No preset store" for an editor without one.
Presets& presets(Editor const& editor);
// Registers the store of a top-level editor; none takes it away.
void presets(Editor const& editor, Presets* store);

} // namespace QX::Ui
