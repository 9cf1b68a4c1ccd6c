#include "editor/commands/bankcommands.h"

#include "editor/core/editing.h"
#include "editor/core/wavesnapshots.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/loaddialogs.h"
#include "foundation/file.h"
#include "foundation/filename.h"
#include "foundation/url.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/safename.h"
#include "sampler/formats/saver.h"
#include "sampler/instanceeditor.h"
#include "sampler/quillo.h"
#include "ui/dialogs.h"
#include "ui/fileselector.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace QX::Ui {

namespace bankcommands_detail {

// The chooser's view of one of the sampler's file types.
KRUi::FileType chooser_type(FileType const& type) { return KRUi::FileType{type.name(), type.patterns(), {}, 0}; }

struct ChooserTypes {
    explicit ChooserTypes(FileTypes const& group) {
        owned.reserve(group.rows().size());
        for (FileType const* row : group.rows()) owned.push_back(chooser_type(*row));
        for (KRUi::FileType const& t : owned) pointers.push_back(&t);
    }
    std::vector<KRUi::FileType> owned;
    std::vector<KRUi::FileType const*> pointers;
};

// Asks before the saver writes over a file; "to all" answers hold for the
// rest of the save, and a file asked about once (an item that several
// documents of the save refer to) is not asked about again.
class OverwriteQuestion final : public SaveFilter {
public:
    // Every file written is reported to the editor's progress: a save that
    // lasts shows the progress screen, whose abort button ends it.
    explicit OverwriteQuestion(Editor& editor) : progress_(editor.qx(), Process::Mode::Save) {}

    void process(KRLib::URL const& url) override { progress_.process(url); }
    void process(KRLib::URL const& base, KRLib::URL const& url) override { progress_.process(base, url); }
    void finish() override { progress_.finish(); }

    Answer overwrite(const std::string& file, What what) const override {
        if (all_) return Answer{*all_, {}};
        if (auto known = answered_.find(file); known != answered_.end()) return Answer{known->second, {}};
        const bool yes = ask(file, what);
        answered_[file] = yes;
        return Answer{yes, {}};
    }

private:
    bool ask(const std::string& file, What what) const {
        const std::string text = file + " " + (what == What::Exists ? "already exists" : "modified on disk") +
                                 " . Do you want to overwrite it?";
        enum : int { YesToAll = 1, NoToAll = 2 };
        KRUi::Dialogs::Builder box;
        box.title("Overwrite item?")
            .body(text, KRUi::Dialogs::Icon::Question)
            .button(KRUi::Dialogs::Button::Yes, true)
            .button(KRUi::Dialogs::Button::No)
            .button("Yes to &All", YesToAll)
            .button("No to A&ll", NoToAll);
        const KRUi::Dialogs::Result r = box.show(nullptr, nullptr);
        if (r == KRUi::Dialogs::Result(YesToAll)) all_ = true;
        if (r == KRUi::Dialogs::Result(NoToAll)) all_ = false;
        if (all_) return *all_;
        return r == KRUi::Dialogs::Button::Yes;
    }

    Process progress_;
    mutable std::optional<bool> all_;
    mutable std::map<std::string, bool> answered_;
};

SaverSettings saver_settings(Editor& editor) {
    Settings const& s = editor.settings();
    SaverSettings out;
    out.usePlaces = bool(s.usePlaces);
    out.sampleFolder = s.sampleFolder.value();
    out.places = s.paths();
    Plugin& plugin = editor.plugin();
    // A saved wave plays from its new file: its voices stop first, and the
    // regions and cells that play it load their buffers from the file. Audio
    // processed in memory had them hold the whole wave; once the wave
    // streams again, that buffer played the file from its first frame.
    out.replaceSource = [&plugin](Wave& wave, const KRLib::FS::Filename& file) {
        const Wave* target = &wave;
        const CollectedMappings playing =
            collect_mappings(plugin, [target](const Mapping& m) { return m.wave().get() == target; });
        std::lock_guard lock(plugin.processLock);
        plugin.killVoices(wave);
        wave.reset(ZEZuvu::Wave::File(file));
        for_each(playing, [](Mapping& m) { m.initBuffer(); });
    };
    return out;
}

// Whether the item's file is still as the item last read or wrote it.
bool unchanged_on_disk(ZEZuvu::SoundItem const& item, std::string const& path) {
    const KRLib::FS::FileInfo recorded = item.info.value_or(KRLib::FS::FileInfo{});
    return recorded == KRLib::FS::FileInfo(path);
}

// Whether the file is a document of the item's own kind. An item read from
// another format (a performance or program imported from a SoundFont, an
// SFZ, EXS or Akai program, a wave; a wave from AIFF, FLAC, ...) has no
// file of its own to save into: writing there would replace what it was
// imported from with a document of another kind.
template <class T>
bool own_document(T const& item, FileType const& type, std::string const& path) {
    if (!type.matches(extension_of(path))) return false;
    if constexpr (std::is_same_v<T, Wave>) return item.info().type == ZEZuvu::Wave::Wav::Type;
    return true;
}

template <class T>
void save_item(Editor& editor, FileType const& type, T& item, bool saveAs, CopyContentFlag& copyContent) {
    try {
        if (!saveAs) {
            const std::string path = item.isFile() ? item.file().path() : std::string();
            if (!path.empty() && own_document(item, type, path) && KRLib::FS::isFile(path) &&
                unchanged_on_disk(item, path)) {
                OverwriteQuestion filter(editor);
                Saver(editor.bank(), filter, false, saver_settings(editor)).save(item, KRLib::FS::Filename(path));
                editor.notify();
                return;
            }
        }
        const KRUi::FileType offered = chooser_type(type);
        KRUi::FileSelector chooser;
        chooser.mode = KRUi::FileSelector::Save;
        chooser.types = {&offered};
        chooser.type = &offered;
        // The name may hold separators or control characters: the
        // suggestion is a plain name inside the folder the chooser shows.
        chooser.name = safe_file_name(item.name);
        chooser.extensions = KRUi::FileSelector::CopyContent;
        chooser.copyContent = bool(copyContent);
        if (chooser.run() && !chooser.files.empty()) {
            OverwriteQuestion filter(editor);
            Saver(editor.bank(), filter, chooser.copyContent, saver_settings(editor)).save(item, chooser.files.front());
            copyContent = chooser.copyContent;
        }
    } catch (AbortLoading const&) {
        // The user stopped the save on the progress screen.
    } catch (...) {
        editor.plugin().onException();
    }
    editor.notify();
}

std::vector<KRLib::FS::Filename> choose_to_load(FileTypes const& group) {
    const ChooserTypes types(group);
    KRUi::FileSelector chooser;
    chooser.mode = KRUi::FileSelector::Open;
    chooser.types = types.pointers;
    chooser.extensions = KRUi::FileSelector::Search;
    chooser.multiple = false;
    if (!chooser.run()) return {};
    return chooser.files;
}

} // namespace bankcommands_detail

using namespace bankcommands_detail;

// The chosen file goes the road of every file from outside the bank (the
// global transfer handler's load): a bank asks before it replaces the
// content, files a document names but that are not where it says are
// looked for, and items already in the bank are reused or loaded again as
// the settings or the user say.
void loadBank(Editor& editor) {
    try {
        const std::vector<KRLib::FS::Filename> files = choose_to_load(Formats::Banks);
        if (files.empty()) return;
        GlobalTransferHandler::load(editor, files, URLFilter(), {});
    } catch (...) {
        editor.plugin().onException();
    }
}

void loadPerformance(Editor& editor) {
    try {
        const std::vector<KRLib::FS::Filename> files = choose_to_load(Formats::Performances);
        if (files.empty()) return;
        GlobalTransferHandler::load(editor, files, URLFilter({Bank::Item::Performance}), [&editor](Bank& loaded) {
            if (!loaded.performances.empty()) editor.perfs().insert(loaded.performances.front(), true);
        });
    } catch (...) {
        editor.plugin().onException();
    }
}

void saveBank(Editor& editor, bool saveAs) {
    save(editor, Formats::Bank, editor.bank(), saveAs, editor.settings().bankSaveCopyContent);
}

void savePerformance(Editor& editor, bool saveAs) {
    save(editor, Formats::Perf, editor.performance(), saveAs, editor.settings().performanceSaveCopyContent);
}

void save(Editor& editor, FileType const& type, Bank& item, bool saveAs, CopyContentFlag& copyContent) {
    save_item(editor, type, item, saveAs, copyContent);
}
void save(Editor& editor, FileType const& type, Performance& item, bool saveAs, CopyContentFlag& copyContent) {
    save_item(editor, type, item, saveAs, copyContent);
}
void save(Editor& editor, FileType const& type, Program& item, bool saveAs, CopyContentFlag& copyContent) {
    save_item(editor, type, item, saveAs, copyContent);
}
void save(Editor& editor, FileType const& type, WaveMatrix& item, bool saveAs, CopyContentFlag& copyContent) {
    save_item(editor, type, item, saveAs, copyContent);
}
void save(Editor& editor, FileType const& type, Wave& item, bool saveAs, CopyContentFlag& copyContent) {
    save_item(editor, type, item, saveAs, copyContent);
}

} // namespace QX::Ui
