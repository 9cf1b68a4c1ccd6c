#pragma once
// The user's side of loads and saves: every item a load or save reaches
// reported to the editor's progress, and a progress screen, fed from there,
// that shows itself only when a load or save lasts, and whose abort button
// ends it; the
// question whether an item already in the bank is loaded again; the search
// for files that are not where a document says; the question before a file
// is overwritten; and the audition of audio files inside a file chooser.
// Everything runs on the main thread inside the load or save that asks.
#include "foundation/notifications.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/saver.h"
#include "sampler/settings.h"
#include "ui/fileselector.h"
#include "ui/modalsession.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace KRUi {
class Button;
class Frame;
class Label;
class Panel;
}

namespace QX {
class Quillo;
}

namespace QX::Ui {

class Editor;

// The editor's window while it is open, else null.
KRUi::Frame* editor_window(Editor const& editor);
// Set by whoever builds the window (null when it goes).
void editor_window(Editor const& editor, KRUi::Frame* frame);
// The editor object of an instance, or null.
Editor* editor_of(QX::Quillo const& plugin);

class Process : public QX::ProcessCallbacks {
public:
    enum class Mode { Load = 0, Save = 1 };
    class LoadSaveScreen;

    // A load or save that ends sooner shows no screen.
    static constexpr std::chrono::nanoseconds ScreenDelay{801'000'000};
    // The label changes at most this often.
    static constexpr std::chrono::nanoseconds RefreshInterval{30'000'000};

    // The clock of the progress screen: the run loop's, so that a virtual
    // clock of the tests drives it.
    using TimePoint = std::chrono::duration<double>;
    static TimePoint now();

    Process(QX::Quillo const& plugin, Mode mode);
    ~Process() override;
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;

    // May throw AbortLoading once the screen's abort button was pressed.
    void process(KRLib::URL const& url) override;
    void process(KRLib::URL const& base, KRLib::URL const& url) override;
    void finish() override {}

    Mode mode() const noexcept { return mode_; }
    QX::Quillo const& plugin() const noexcept { return plugin_; }
    LoadSaveScreen* screen() const noexcept { return screen_.get(); }

private:
    // Tells the editor's progress (the screen listens there), or the screen
    // itself when the instance has no editor.
    void report(std::string const& item, bool done);

    QX::Quillo const& plugin_;
    TimePoint start_;
    Mode mode_;
    bool reported_ = false;
    std::string last_;
    std::unique_ptr<LoadSaveScreen> screen_;
    KRLib::notification_registration shown_;
};

// The progress window: a line naming the item at hand and an abort button,
// run as a modal session that the load turns at every refresh. With the
// progress setting off it opens nothing and cannot abort.
class Process::LoadSaveScreen {
public:
    LoadSaveScreen(QX::Quillo const& plugin, Mode mode);
    ~LoadSaveScreen();
    LoadSaveScreen(LoadSaveScreen const&) = delete;
    LoadSaveScreen& operator=(LoadSaveScreen const&) = delete;

    void open();
    // Shows the text unless the last refresh is too recent; throws
    // AbortLoading after the abort button stopped the session.
    void text(std::string const& text, bool abortAllowed);
    void close();

    // The screen of the load or save under way, or null.
    static LoadSaveScreen* current() noexcept;

    bool enabled() const noexcept { return enabled_; }
    bool aborted() const noexcept { return aborted_; }
    KRUi::Frame& frame() const noexcept { return *frame_; }
    KRUi::Label* label() const noexcept { return label_.get(); }
    KRUi::Button* abortButton() const noexcept { return abort_.get(); }

private:
    KRUi::Frame* owner_;
    bool enabled_;
    bool aborted_ = false;
    bool closed_ = false;
    KRLib::Ref<KRUi::Frame> frame_;
    KRLib::Ref<KRUi::Panel> panel_;
    KRLib::Ref<KRUi::Label> label_;
    KRLib::Ref<KRUi::Button> abort_;
    KRUi::ModalSession session_;
    std::optional<TimePoint> refreshed_;
};

class LoadFilterDialog : public QX::LoadFilter {
public:
    enum class Mode { BySettings = 0, LoadAgain = 1, KeepLoaded = 2 };

    LoadFilterDialog(QX::Quillo const& plugin, Mode mode, QX::LoadFilter const* chained = nullptr);
    LoadFilterDialog(Editor& editor, Mode mode, QX::LoadFilter const* chained = nullptr);
    ~LoadFilterDialog() override;

    void process(KRLib::URL const& url) override;
    void process(KRLib::URL const& base, KRLib::URL const& url) override;
    void finish() override;
    // The bank's item of that kind and URL to reuse, or nothing: load it.
    QX::Bank::Loaded loaded(QX::Bank::Item kind, KRLib::URL const& url) const override;
    using QX::LoadFilter::loaded;
    // The items it gives may be playing: their changes wait for the block that renders.
    void alter(std::function<void()> const& change) const override;

    Mode mode() const noexcept { return mode_; }
    Process& progress() noexcept { return process_; }

private:
    mutable Process process_;
    mutable Mode mode_;
    QX::LoadFilter const* chained_;
};

class FindMissingDialog : public QX::FindMissing {
public:
    explicit FindMissingDialog(QX::Quillo const& plugin);
    explicit FindMissingDialog(Editor& editor);

    std::optional<KRLib::URL> findMissing(std::optional<KRLib::URL> const& base, KRLib::URL const& url) override;
    // True to go on; throws AbortLoading when the user aborts.
    bool failIgnore(KRLib::URL const& url) override;

    bool ignoring() const noexcept { return ignore_; }

private:
    QX::Quillo const& plugin_;
    bool ignore_ = false;
    bool abort_ = false;
};

class SaveFilterDialog : public QX::SaveFilter {
public:
    using Policy = QX::SettingsBase::LoadExisting;
    // The policy: 0 ask, 1 overwrite, 2 skip.
    SaveFilterDialog(QX::Quillo const& plugin, int policy);
    SaveFilterDialog(Editor& editor, int policy);
    ~SaveFilterDialog() override;

    void process(KRLib::URL const& url) override;
    void process(KRLib::URL const& base, KRLib::URL const& url) override;
    void finish() override;
    Answer overwrite(std::string const& file, What what) const override;

    int policy(What what) const { return policy_.at(what); }

private:
    mutable Process process_;
    mutable std::map<What, int> policy_;
};

// Auditions the file a chooser selects through the instance's previewer.
class PlaybackCallbacks : public KRUi::FileSelectCallbacks {
public:
    explicit PlaybackCallbacks(Editor& editor);
    ~PlaybackCallbacks() override;

    int beginPlay(KRUi::FileSelector& selector, std::string const& path) override;
    void endPlay(KRUi::FileSelector& selector, int token) override;
    // 0 to 1 through the previewed wave; -1 when none plays.
    double playPosition(KRUi::FileSelector& selector, int token) override;

private:
    Editor& editor_;
    KRLib::Ref<QX::Wave> wave_;
};

} // namespace QX::Ui
