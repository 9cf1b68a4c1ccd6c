#pragma once
// One seeded run of the monkey over the whole editor window of an instance
// with a real bank (waves made by sox, a small SoundFont, an SFZ program),
// in a home folder of its own, and its checks: after every step, that a
// step which left no undo step left the bank as it was, and that every
// slot, group and region refers to what the bank lists; between runs of
// steps, that undo back to the start gives the start's bank and redo the
// end's, that the state stores and restores to an equal listing and render,
// and that the instance still plays.
#include "editor/ui.h"
#include "ui/undo.h"
#include "editor/window/mainwindow.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/monkey/monkey.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace monkey {

// A home folder with the files the user has: HOME, XDG_DATA_HOME and
// TMPDIR point into it while it lives, and an "xdg-open" that opens
// nothing stands first on PATH.
class Home {
public:
    Home();
    ~Home();
    Home(Home const&) = delete;
    Home& operator=(Home const&) = delete;

    std::filesystem::path const& path() const { return dir_.path(); }
    Files const& files() const { return files_; }
    std::string font() const { return (dir_ / "Fonts/Small.sf2").string(); }
    std::string sfz() const { return (dir_ / "Samples/Kit.sfz").string(); }
    std::string wave(std::string const& name) const { return (dir_ / ("Samples/" + name)).string(); }

private:
    qxtest::TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    Files files_;
};

// What a bank holds, without identities: items by position, references as
// positions in the bank's lists (or "not listed"). Levels and pans stay
// out: documents write them rounded, and the render compares them.
std::string listing(QX::Bank const& bank);
// References to items the bank does not list, one line each.
std::string strays(QX::Bank const& bank);

// A note the play check sends: the middle of a region of a slot of the
// active performance.
struct PlayedNote {
    int channel, key, velocity;
    // Whether its voice is heard while it plays: a short note that is not
    // tells nothing once its voice has ended.
    bool audible;
};
// The notes on the active performance's regions that start a voice, one a
// region; those silent by design are left out.
std::vector<PlayedNote> notesThatSound(QX::Bank const& bank);

// Where the bank's items were last read or written: a save changes it.
std::string savedFiles(QX::Bank const& bank);

// What differs between the picture and the bank that undo must give back:
// the picture's difference, less what changes without an undo step (the
// slots' mute, solo and arpeggiator pattern, the effects' bypass, mute and
// destination, the active performance, where items were saved, and, after a
// save, their names).
std::string undoDifference(editorfixture::BankImage const& expected, QX::Bank const& bank, bool saved);

// The undo history as the monkey reads it: how far it stands from where
// the segment began, whether undo can still go back there, and how often
// it moved. A gesture may take a step back and make a new one (an undo,
// then a take the sampler had just finished): the history is as deep as
// before, yet it moved, and the bank changed with it.
class History {
public:
    explicit History(KRUi::Undo::Queue& queue);
    // The segment begins where the history stands now.
    void begin();
    std::ptrdiff_t depth() const noexcept { return depth_; }
    bool reachable() const noexcept { return reachable_; }
    std::size_t moves() const noexcept { return moves_; }

private:
    std::ptrdiff_t depth_ = 0;
    bool reachable_ = true;
    std::size_t moves_ = 0;
    KRLib::notification_registration registration_;
};

struct Instance;

class Run {
public:
    explicit Run(std::uint64_t seed);
    ~Run();
    Run(Run const&) = delete;
    Run& operator=(Run const&) = delete;

    // Plays the steps in segments; after each, the checks. Failures are
    // test failures that carry the seed and the step list.
    void play(int steps, int segment, int stateEvery);

    Monkey& monkey() { return *monkey_; }
    QX::Ui::Ui& ui();
    QX::Bank& bank();

private:
    void refuseKnownFaults();
    bool previewPlaced();
    void endPreview();
    void afterGesture();
    // Turns the idle ticks until the work the editor started off the main
    // thread has come back; a failed check when it does not.
    void settleWork();
    bool takeOnItsWay();
    // A sampling page records, or plays its sequence, into the instance.
    bool recorderPlays();
    void checkUndo(editorfixture::BankImage const& start, std::ptrdiff_t depth, bool saved);
    void checkState();
    void checkPlays();
    void render(int blocks);
    void fail(std::string const& what);
    void write(std::string const& line);
    std::string lastSteps(std::size_t n) const;

    std::uint64_t seed_;
    Home home_;
    std::unique_ptr<Instance> instance_;
    std::unique_ptr<WidgetWindow> win_;
    QX::Ui::QXFrame* frame_ = nullptr;
    std::unique_ptr<Monkey> monkey_;
    std::ofstream logFile_;
    std::string logPath_;
    KRLib::notification_registration browsed_;
    std::string browsedFolder_;
    bool homing_ = false;
    bool verbose_ = false;
};

} // namespace monkey
