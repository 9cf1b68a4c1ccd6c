/*
 * Answers the questions a load or save raises and shows how far it has come. The filter dialogs
 * decide whether an item is kept, loaded again, overwritten or saved elsewhere, and pass the URLs
 * they are told of to a Process, which logs them, tells the editor's progress listeners and puts
 * up a screen once the work has run long enough. That screen handles its window messages only
 * while texts reach it, so pressing abort surfaces as an AbortLoading thrown from a later report.
 * Questions take the window registered for the editor as their parent, or null when there is none.
 */
#include "editor/transfer/loaddialogs.h"

#include "editor/core/editor.h"
#include "editor/core/progress.h"
#include "foundation/filename.h"
#include "foundation/vfs.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "ui/skin/skin.h"
#include "sampler/formats/filetypes.h"
#include "sampler/quillo.h"
#include "ui/button.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/modalsession.h"
#include "ui/panel.h"

#include <filesystem>
#include <map>
#include <stdexcept>

namespace QX::Ui {

namespace {

// One window per editor; the editor forgets it when its instance goes.
struct WindowEntry {
    // The reference keeps the frame object alive after its window has closed, so a lookup has to
    // test isOpen() as well.
    KRLib::Ref<KRUi::Frame> frame;
    KRLib::notification_registration closing;
};
// Built on first use, so it does not depend on the order in which static objects are initialised.
std::map<Editor const*, WindowEntry>& windows() {
    static std::map<Editor const*, WindowEntry> map;
    return map;
}

// Entries are keyed by the parent, so editors that share a parent share one window entry.
Editor const* key(Editor const& editor) { return &editor.parent(); }

} // namespace

KRUi::Frame* editor_window(Editor const& editor) {
    auto& map = windows();
    auto it = map.find(key(editor));
    if (it == map.end() || !it->second.frame || !it->second.frame->isOpen()) return nullptr;
    return it->second.frame.get();
}

void editor_window(Editor const& editor, KRUi::Frame* frame) {
    auto& map = windows();
    Editor const* k = key(editor);
    if (!frame) {
        map.erase(k);
        return;
    }
    WindowEntry& entry = map[k];
    entry.frame = KRLib::Ref<KRUi::Frame>(frame);
    // One closing registration per entry is enough: a second frame for the same key replaces only
    // the frame. Erasing the entry drops the frame reference and the registration together.
    if (!entry.closing)
        entry.closing = editor.qx().closing.add([k] { windows().erase(k); });
}

// Null when the plugin has no editor or one of another type; callers then go on without a parent
// window or progress listeners.
Editor* editor_of(QX::Quillo const& plugin) { return dynamic_cast<Editor*>(plugin.editor()); }

namespace {

QX::Settings& settings_of(QX::Quillo const& plugin) { return *plugin.settings; }

KRUi::Frame* window_of(QX::Quillo const& plugin) {
    Editor* editor = editor_of(plugin);
    return editor ? editor_window(*editor) : nullptr;
}

KRLib::Logger& logger_of(QX::Quillo const& plugin) { return const_cast<QX::Quillo&>(plugin).logger; }

} // namespace

namespace {
// Does not own the screen. The constructor sets it, and close() clears it only while it still
// names the closing screen, so closing an older screen leaves a newer one registered.
Process::LoadSaveScreen* current_screen = nullptr;
}

Process::LoadSaveScreen* Process::LoadSaveScreen::current() noexcept { return current_screen; }

Process::LoadSaveScreen::LoadSaveScreen(QX::Quillo const& plugin, Mode mode)
    : owner_(window_of(plugin)), enabled_(bool(settings_of(plugin).useLoadStoreProgress)) {
    current_screen = this;
    frame_ = KRLib::make_ref<KRUi::Frame>(owner_);
    panel_ = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::StackLayout>(
        KRUi::SimpleLayoutBase::DefaultAlign, 5.0, KRUi::Point(5, 5)));
    panel_->styleid("progress-screen");
    frame_->addChild(panel_);
    if (owner_) owner_->mouseCursor(KRUi::Cursor::Arrow);
    // With progress switched off, the frame and panel exist but label_ and abort_ stay null and
    // open() does nothing. Code that touches the label must therefore test it first.
    if (!enabled_) return;
    label_ = KRLib::make_ref<KRUi::Label>(std::string(), 100);
    label_->styleclass(mode == Mode::Load ? "load-label" : "save-label");
    panel_->addChild(label_);
    abort_ = KRLib::make_ref<KRUi::Button>(mode == Mode::Load ? "Abort loading" : "Abort saving", 20, 0);
    abort_->addActionListener([this] {
        // Only stops the session. The work itself ends when text() next processes messages, sees
        // that the session no longer runs, and throws.
        if (session_.active()) session_.stop(KRUi::ModalSession::Cancelled);
    });
    panel_->addChild(abort_);
    frame_->caption(mode == Mode::Load ? "Loading content" : "Saving content");
    if (owner_ && owner_->skin()) frame_->skin(owner_->skin());
}

Process::LoadSaveScreen::~LoadSaveScreen() { close(); }

void Process::LoadSaveScreen::open() {
    if (!enabled_) return;
    KRUi::Point const size = panel_->minimalSize();
    frame_->open(KRUi::Rect({0, 0}, size), nullptr, KRUi::OpenMode::Dialog, KRUi::CenterRelative::None);
    panel_->area(KRUi::Rect({0, 0}, size), true, true);
    // The session needs the open frame, and no loop is run here: control returns to the loading or
    // saving code, and text() handles the messages in between.
    session_ = KRUi::ModalSession(*frame_);
    refreshed_ = now();
}

// Both refreshes the label and lets the user abort. Calls within RefreshInterval of the last
// refresh, or of open(), return at once, without new text, message handling or an abort check, so
// that many small items do not slow the work.
void Process::LoadSaveScreen::text(std::string const& text, bool abortAllowed) {
    TimePoint const t = now();
    if (refreshed_ && t - *refreshed_ < RefreshInterval) return;
    if (label_) label_->text(text);
    refreshed_ = t;
    if (session_.active() && session_.processMessages(KRUi::ModalSession::NoWait) != KRUi::ModalSession::Running)
        aborted_ = true;
    // aborted_ is never reset here: a stop that comes while aborting is not allowed takes effect
    // at the next unthrottled call that allows it.
    if (aborted_ && abortAllowed) throw QX::AbortLoading();
}

void Process::LoadSaveScreen::close() {
    if (current_screen == this) current_screen = nullptr;
    if (closed_) return;
    closed_ = true;
    // Read before the frame closes, since closing may end the session. If one was active, a last
    // pass without waiting handles what the closing left behind. Its exceptions are swallowed
    // because close() also runs from the destructor.
    bool const ran = session_.active();
    frame_->close();
    if (ran) {
        try {
            session_.processMessages(KRUi::ModalSession::NoWait);
        } catch (...) {
        }
    }
    if (owner_) owner_->mouseCursor(KRUi::Cursor::None);
    session_ = KRUi::ModalSession();
}

// The two clocks count from different origins, so only the difference between two readings of the
// same clock means anything.
Process::TimePoint Process::now() {
    if (cf::virtualClockInstalled()) return TimePoint(CFAbsoluteTimeGetCurrent());
    return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now().time_since_epoch());
}

Process::Process(QX::Quillo const& plugin, Mode mode) : plugin_(plugin), start_(now()), mode_(mode) {}

// Sends the closing report only if an item was reported before. Exceptions must not leave a
// destructor, least of all while AbortLoading is already unwinding the stack.
Process::~Process() {
    if (!reported_) return;
    try {
        report({}, true);
    } catch (...) {
        // The work has ended already; a listener's failure changes nothing.
    }
}

void Process::report(std::string const& item, bool done) {
    // An item loaded for a document is announced twice, for itself and for
    // the document: it is reported once.
    if (!done && reported_ && item == last_) return;
    // Recorded before the listeners run: one of them may throw AbortLoading through the screen,
    // and the destructor must still announce the end.
    reported_ = true;
    last_ = item;
    Editor* const editor = editor_of(plugin_);
    if (!editor) {
        // Without an editor there is no listener list, so the screen is fed directly.
        if (screen_ && !done) screen_->text(item, true);
        return;
    }
    Progress::Value const v{mode_ == Mode::Load ? Progress::Mode::Load : Progress::Mode::Save, item, done, !done, this};
    editor->progress().notify(v);
}

void Process::process(KRLib::URL const& url) {
    KRLib::Logger& log = logger_of(plugin_);
    // Announced again for its document, the item is logged once, as it is
    // reported once.
    bool const again = reported_ && url.str() == last_;
    if (!again && log.enabled(KRLib::Logger::INFO))
        log.info("{} {}", mode_ == Mode::Load ? "Loading" : "Saving", url.str());
    // The delay is checked only when an item is announced, so short work never shows a screen. It
    // is created before the report so that this item can already reach it, and the listener is
    // added just once, as screen_ is then set.
    if (!screen_ && now() - start_ >= ScreenDelay) {
        screen_ = std::make_unique<LoadSaveScreen>(plugin_, mode_);
        screen_->open();
        if (Editor* editor = editor_of(plugin_))
            shown_ = editor->progress().add([this](Progress::Value const& v) {
                // Other processes may report through the same editor; the source check keeps their
                // items off this screen.
                if (v.source == this && !v.done && screen_) screen_->text(v.item, v.abortable);
            });
    }
    report(url.str(), false);
}

void Process::process(KRLib::URL const&, KRLib::URL const& url) { process(url); }

// Loading.

namespace {

// Returns a reference, so that the answer to a question can be written back into the setting it
// came from.
QX::SettingsBase::LoadExisting& load_existing(QX::Settings& s, QX::Bank::Item kind) {
    switch (kind) {
    case QX::Bank::Item::Performance: return s.loadExistingPerformances;
    case QX::Bank::Item::Program: return s.loadExistingPrograms;
    case QX::Bank::Item::WaveMatrix: return s.loadExistingWaveMatrices;
    case QX::Bank::Item::Wave: break;
    }
    return s.loadExistingWaves;
}

// Compared with the stored LoadExisting settings and written back to them, so the numbers must
// match that type's values. They also serve as the save policies: Yes means load again in one case
// and overwrite in the other. Ask is whatever is neither Yes nor No.
constexpr int Ask = 0, Yes = 1, No = 2;

} // namespace

LoadFilterDialog::LoadFilterDialog(QX::Quillo const& plugin, Mode mode, QX::LoadFilter const* chained)
    : process_(plugin, Process::Mode::Load), mode_(mode), chained_(chained) {}

LoadFilterDialog::LoadFilterDialog(Editor& editor, Mode mode, QX::LoadFilter const* chained)
    : LoadFilterDialog(editor.qx(), mode, chained) {}

LoadFilterDialog::~LoadFilterDialog() = default;

void LoadFilterDialog::process(KRLib::URL const& url) { process_.process(url); }
void LoadFilterDialog::process(KRLib::URL const& base, KRLib::URL const& url) { process_.process(base, url); }
void LoadFilterDialog::finish() { process_.finish(); }

// The change runs under the plugin's processLock, so it must not wait for a thread that needs that
// lock.
void LoadFilterDialog::alter(std::function<void()> const& change) const {
    QX::Quillo& plugin = const_cast<QX::Quillo&>(process_.plugin());
    std::lock_guard lock(plugin.processLock);
    // The filter it hands on to may give items of its own.
    if (chained_) chained_->alter(change);
    else change();
}

// Offers the item the edited bank already holds for this URL, or an empty result when there is
// none to reuse. The chained filter is asked only when nothing was found or the found item is to
// be loaded again.
QX::Bank::Loaded LoadFilterDialog::loaded(QX::Bank::Item kind, KRLib::URL const& url) const {
    // A kind without a case in load_existing() would otherwise be judged by the wave setting.
    if (int(kind) > 3) throw std::invalid_argument("mode");
    QX::Quillo& plugin = const_cast<QX::Quillo&>(process_.plugin());
    QX::Bank::Loaded const found = plugin.editedBank().find(kind, url);
    if (!std::holds_alternative<std::monostate>(found)) {
        auto& setting = load_existing(*plugin.settings, kind);
        int const value = int(setting.value());
        bool reuse = false;
        // Loading again for all wins over a setting that keeps what is
        // loaded: a bank that replaces the content (or a "Yes to All")
        // must not keep an item of the content that goes, whose programs
        // and waves the new bank would not list.
        if (mode_ == Mode::LoadAgain) {
            reuse = false;
        } else if (value == No || mode_ == Mode::KeepLoaded) {
            // Tested before Yes, so "No to All" also wins over a stored setting of Yes: value 1
            // with KeepLoaded still reuses the item.
            reuse = true;
        } else if (value == Yes) {
            reuse = false;
        } else {
            enum Answer { Closed, Again, Keep };
            Answer answer = Closed;
            bool dontAsk = false;
            KRUi::Dialogs::Builder box;
            box.title("Item already loaded")
                .body(url.str() + " is already loaded. Really load new version? (this can cause problems when saving)",
                      KRUi::Dialogs::Icon::Information)
                .button(KRUi::Dialogs::Button::Yes, KRUi::Dialogs::Builder::Action([&] { answer = Again; }))
                .button(KRUi::Dialogs::Button::No, KRUi::Dialogs::Builder::Action([&] { answer = Keep; }))
                .button("Yes to &All", 0,
                        [&] {
                            // The mode lasts as long as this dialog object, while the checkbox
                            // below changes the stored setting.
                            mode_ = Mode::LoadAgain;
                            answer = Again;
                        })
                .button("N&o to All", 0,
                        [&] {
                            mode_ = Mode::KeepLoaded;
                            answer = Keep;
                        })
                .checkbox("Do not ask this again", &dontAsk);
            Editor* editor = editor_of(plugin);
            box.show(editor ? editor_window(*editor) : nullptr, nullptr);
            // Closing the box without an answer keeps the loaded item this once, but is not stored
            // as a choice.
            if (dontAsk && answer != Closed) setting.value(answer == Again ? Yes : No);
            reuse = answer != Again;
        }
        if (reuse) return found;
    }
    if (chained_) return chained_->loaded(kind, url);
    return {};
}

FindMissingDialog::FindMissingDialog(QX::Quillo const& plugin) : plugin_(plugin) {}

FindMissingDialog::FindMissingDialog(Editor& editor) : plugin_(editor.qx()) {}

namespace {

// Compares addresses, not contents: a copy of a row would not count as a wave type.
bool is_wave_type(QX::FileType const* row) {
    for (QX::FileType const* w : QX::Formats::Waves.rows())
        if (w == row) return true;
    return false;
}

KRUi::FileType chooser_type(QX::FileType const& row) {
    KRUi::FileType t;
    t.name = row.name();
    t.patterns = row.patterns();
    return t;
}

std::string folder_of(std::string const& path) { return std::filesystem::path(path).parent_path().string(); }
std::string name_of(std::string const& path) { return std::filesystem::path(path).filename().string(); }

// The name as the file system spells it: a file URL's path is encoded.
std::string shown_path(KRLib::URL const& url) {
    if (url.scheme().empty() || url.scheme() == "file") {
        try {
            // The conversion may throw for a malformed URL; the path is then shown as the URL
            // spells it.
            return KRLib::FS::Filename(url).path();
        } catch (std::exception const&) {
        }
    }
    return std::string(url.path());
}

bool folder_exists(std::string const& folder) {
    // The error code overload makes a folder that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

} // namespace

// Lets the user point to a missing file. None means not found, be it through cancelling, an
// exception, or an earlier choice not to be prompted again.
std::optional<KRLib::URL> FindMissingDialog::findMissing(std::optional<KRLib::URL> const& base, KRLib::URL const& url) {
    if (ignore_) return std::nullopt;
    try {
        std::string const path = shown_path(url);
        KRUi::FileSelector chooser;
        chooser.mode = KRUi::FileSelector::Open;
        chooser.title = "Cannot locate file: " + path;
        QX::FileType const* row = QX::Formats::Loadable.find(name_of(path));
        // Declared outside the condition because the chooser holds pointers to it until run() has
        // returned.
        KRUi::FileType type;
        if (row) {
            type = chooser_type(*row);
            chooser.type = &type;
            chooser.types = {&type};
        }
        std::string const folder = folder_of(path);
        // For /b/snare.wav named by /a/song, the chooser starts in /b if that folder exists, else
        // in /a. A bare file name has an empty folder and so also starts beside the document.
        if (folder_exists(folder)) chooser.path = folder;
        else if (base) chooser.path = folder_of(shown_path(*base));
        chooser.name = name_of(path);
        chooser.extensions = KRUi::FileSelector::Search;
        if (row && is_wave_type(row)) chooser.extensions |= KRUi::FileSelector::Play;
        Editor* editor = editor_of(plugin_);
        std::optional<PlaybackCallbacks> playback;
        if (editor) playback.emplace(*editor);
        if (!chooser.run(playback ? &*playback : nullptr) || chooser.files.empty()) return std::nullopt;
        return KRLib::URL(chooser.files.back());
    } catch (...) {
        return std::nullopt;
    }
}

// Call it inside a catch block: the message comes from the exception being handled. True means
// carry on without the file; choosing abort throws, and later calls then return false without
// asking.
bool FindMissingDialog::failIgnore(KRLib::URL const& url) {
    if (ignore_) return true;
    if (abort_) return false;
    std::string message = "Error: ";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (std::exception const& e) {
            message += e.what();
        } catch (...) {
            message += "Unknown exception";
        }
    } else {
        message += "Unknown problem";
    }
    bool dontPrompt = false;
    KRUi::Dialogs::Builder box;
    box.title(url.str())
        .body(message, KRUi::Dialogs::Icon::Critical)
        .button("&Abort", 0, [this] { abort_ = true; })
        .button("&Continue loading", 0, [this] { abort_ = false; })
        .checkbox("Don't prompt for any more files", &dontPrompt);
    Editor* editor = editor_of(plugin_);
    box.show(editor ? editor_window(*editor) : nullptr, nullptr);
    if (abort_) throw QX::AbortLoading();
    // Also silences findMissing(), which tests the same flag.
    if (dontPrompt) ignore_ = true;
    return true;
}

// Saving.

SaveFilterDialog::SaveFilterDialog(QX::Quillo const& plugin, int policy)
    : process_(plugin, Process::Mode::Save), policy_{{What::Exists, policy}, {What::ModifiedOnDisk, policy}} {}

SaveFilterDialog::SaveFilterDialog(Editor& editor, int policy) : SaveFilterDialog(editor.qx(), policy) {}

SaveFilterDialog::~SaveFilterDialog() = default;

void SaveFilterDialog::process(KRLib::URL const& url) { process_.process(url); }
void SaveFilterDialog::process(KRLib::URL const& base, KRLib::URL const& url) { process_.process(base, url); }
void SaveFilterDialog::finish() { process_.finish(); }

// Decides whether a file may be written, and where: an empty path in a positive answer means the
// name asked about. The two reasons for asking have separate policies, so "Yes to All" for
// existing files still asks about those modified on disk.
QX::SaveFilter::Answer SaveFilterDialog::overwrite(std::string const& file, What what) const {
    int const policy = policy_.at(what);
    if (policy == No) return Answer{false, {}};
    if (policy == Yes) return Answer{true, {}};
    bool overwrite = false;
    KRUi::Dialogs::Builder box;
    box.title("Overwrite item?")
        .body(file + " " + (what == What::Exists ? "already exists" : "modified on disk") +
                  " . Do you want to overwrite it?",
              KRUi::Dialogs::Icon::Question)
        .button(KRUi::Dialogs::Button::Yes, KRUi::Dialogs::Builder::Action([&] { overwrite = true; }))
        .button(KRUi::Dialogs::Button::No, KRUi::Dialogs::Builder::Action([] {}))
        .button("Yes to &All", 0,
                [&] {
                    policy_[what] = Yes;
                    overwrite = true;
                })
        .button("N&o to All", 0, [&] { policy_[what] = No; });
    QX::Quillo const& plugin = process_.plugin();
    Editor* editor = editor_of(plugin);
    box.show(editor ? editor_window(*editor) : nullptr, nullptr);
    if (overwrite) return Answer{true, {}};
    // Refusing, or closing the box, leads to a choice of another name; cancelling that skips the
    // item. After "No to All" this still happens for the current file, and later ones are skipped
    // at once.
    KRUi::FileSelector chooser;
    chooser.mode = KRUi::FileSelector::Save;
    chooser.title = "Save As";
    KRUi::FileType type;
    if (QX::FileType const* row = QX::Formats::Loadable.find(name_of(file))) {
        type = chooser_type(*row);
        chooser.type = &type;
        chooser.types = {&type};
    }
    chooser.path = folder_of(file);
    chooser.name = name_of(file);
    if (!chooser.run(nullptr) || chooser.files.empty()) return Answer{false, {}};
    return Answer{true, chooser.files.back().path()};
}

// Audition.

PlaybackCallbacks::PlaybackCallbacks(Editor& editor) : editor_(editor) {}

PlaybackCallbacks::~PlaybackCallbacks() = default;

// The chooser auditions whatever is selected, a folder or a text among
// them: what does not read as a sound plays nothing, and the chooser goes
// on, where a throw would have ended it as if cancelled.
int PlaybackCallbacks::beginPlay(KRUi::FileSelector&, std::string const& path) {
    try {
        wave_ = KRLib::make_ref<QX::Wave>(KRLib::URL(KRLib::FS::Filename(path)), editor_.waveContext());
        editor_.plugin().begin_preview(wave_, {}, std::nullopt, ~0ul);
        return 1;
    } catch (std::exception const& e) {
        // Stops the preceding sound too, so that a selection that cannot be played does not leave
        // it running.
        wave_ = {};
        editor_.plugin().kill_preview();
        editor_.qx().logger.info("Cannot play {}: {}", path, e.what());
        return -1;
    }
}

void PlaybackCallbacks::endPlay(KRUi::FileSelector&, int) { editor_.plugin().kill_preview(); }

// The position as a fraction of the length: frame 22050 of 44100 gives 0.5. It is -1 when nothing
// is playing or the wave has no frames, which also avoids dividing by zero.
double PlaybackCallbacks::playPosition(KRUi::FileSelector&, int) {
    KRLib::Ref<QX::Wave> const w = editor_.plugin().preview_wave();
    if (!w || !w->active()) return -1;
    double const frames = double(w->info().frames);
    if (frames <= 0) return -1;
    return double(editor_.plugin().preview_position()) / frames;
}

} // namespace QX::Ui
