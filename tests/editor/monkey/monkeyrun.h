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
#include "foundation/stream.h"
#include "sampler/formats/valuetext.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/monkey/monkey.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

// An instance with the editor installed, as a host holds one, and the probe
// of its sound that the state check compares.
struct Instance : enginefixture::Rig {
    Instance() : Rig((editorfixture::installEditor(), 512)) {}
    editorfixture::InstalledEditor& editor() const { return dynamic_cast<editorfixture::InstalledEditor&>(*q->editor()); }
    // The instance's output stays finite whatever the editor did.
    bool finite() const {
        for (auto const& channel : data)
            for (float v : channel)
                if (!std::isfinite(v)) return false;
        return true;
    }
    // Whether the last block sounds on any output.
    bool lastBlockHeard() const {
        for (auto const& channel : data)
            for (float v : channel)
                if (v != 0) return true;
        return false;
    }
    void silence() {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
            // A restored instance has heard no note yet, and a glide over
            // all notes goes from the last one its channel heard.
            for (int c = 0; c <= ZEZuvu::Midi::Omni; ++c) q->channel(ZEZuvu::Midi::Channel(c)).killNotes();
        }
        // What the editor auditions is no part of the instrument.
        q->kill_preview();
        freshEffects();
        render(8);
    }
    // Send effects whose state moves with time (a flanger's sweep, a delay's
    // echoes) start again as a restored instance starts them.
    void freshEffects() {
        QX::Bank const& b = q->bank();
        if (!b.current || !b.current->active()) return;
        for (std::size_t k = 0; k < b.current->effects.size(); ++k) {
            QX::Effect const& e = b.current->effects[k];
            if (e.empty()) continue;
            QX::UnitProcessor fresh = e.newUnitProcessor(q->context());
            std::lock_guard lock(q->processLock);
            fresh = q->setFx(std::move(fresh), int(k));
        }
    }
    // The velocity curve and quality are the user's settings, not the
    // state's: a restored instance plays with the ones in force.
    void playWithSettingsOf(Instance const& other) {
        std::lock_guard lock(q->processLock);
        q->velocityCurve = other.q->velocityCurve;
        q->quality = other.q->quality;
    }
    // How waves are stored and read is the user's setting too, and the
    // instance's may differ from the file a new instance reads (an undo
    // takes a setting back in memory only).
    void storeWithSettingsOf(Instance const& other) {
        QX::Settings& mine = *q->settings;
        QX::Settings const& theirs = *other.q->settings;
        mine.saveAllWavesInFXB = bool(theirs.saveAllWavesInFXB);
        mine.saveWavesInProject = bool(theirs.saveWavesInProject);
        mine.ignoreWavefileLoopRepeats = bool(theirs.ignoreWavefileLoopRepeats);
    }
    std::vector<unsigned char> state() const {
        KRLib::IO::ByteStream out;
        EXPECT_TRUE(q->storeBank(out, {}));
        out.flush();
        return out.data();
    }
    // The same notes on the first four channels, rendered from silence.
    std::vector<float> probe() {
        // Each reverb made seeds its noise from the C library's generator,
        // which runs on through the process: both probes make theirs from
        // the same seeds, or the reverbs' drift alone tells them apart.
        std::srand(1);
        // The "Random" source draws from the engine's one generator of the
        // process, which no two probes find at the same point: a row from it
        // is off while the probe plays, and one through it plays its first
        // depth.
        std::vector<std::pair<QX::Modulation::Entry*, QX::Modulation::Entry>> random;
        {
            std::lock_guard lock(q->processLock);
            for (QX::ProgramRef const& program : q->bank().programs)
                for (QX::SoundParamsRef const& sound : program->sounds)
                    for (QX::Modulation::Entry& e : sound->entries) {
                        bool const from = e.source == QX::Modulation::Source::Random;
                        if (!from && e.via != QX::Modulation::Source::Random) continue;
                        random.emplace_back(&e, e);
                        if (from) e.enabled = false;
                        else e.via = QX::Modulation::Source::None;
                    }
        }
        silence();
        left.clear();
        for (int ch = 0; ch < 4; ++ch) send({enginefixture::on(48 + 7 * ch, 100, 0, ch)});
        render(12);
        for (int ch = 0; ch < 4; ++ch) send({enginefixture::off(48 + 7 * ch, 0, ch)});
        render(6);
        std::lock_guard lock(q->processLock);
        for (auto const& [e, own] : random) *e = own;
        return left;
    }
    // The probe with the send effects' parameters and the sounds' times as
    // a document gives them back, by their texts, and their own values
    // again afterwards. A wave folder that feeds its output back turns the
    // rounding of a threshold to tenths of a decibel into differences far
    // louder than the rounding; an attack of 1.56 ms, kept as 2 ms, starts
    // a loud note a few percent of its peak apart.
    std::vector<float> probeAsStored() {
        std::vector<std::pair<ZEZuvu::VParam*, ZEZuvu::ValueVariant>> kept;
        std::vector<std::function<void()>> times;
        {
            std::lock_guard lock(q->processLock);
            if (QX::PerformanceRef const& current = q->bank().current)
                for (QX::Effect& e : current->effects)
                    for (ZEZuvu::VParam& p : e) {
                        kept.emplace_back(&p, p.value());
                        QX::read_param(p, QX::text_param(p));
                    }
            for (QX::ProgramRef const& program : q->bank().programs)
                for (QX::SoundParamsRef const& sound : program->sounds) timesAsStored(*sound, times);
        }
        std::vector<float> played = probe();
        std::lock_guard lock(q->processLock);
        for (auto const& [p, v] : kept) p->value(v);
        for (auto it = times.rbegin(); it != times.rend(); ++it) (*it)();
        return played;
    }
    // Sets each time to what its text reads back as; kept gives each its
    // own value back.
    static void timesAsStored(QX::SoundParamsBase& s, std::vector<std::function<void()>>& kept) {
        using Time = QX::Forms::Time;
        auto asStored = [&](auto& ms) {
            kept.push_back([&ms, own = float(ms)] { ms = own; });
            ms = QX::read<Time>(QX::text<Time>(ms));
        };
        for (auto& t : s.aeg.times) asStored(t);
        for (auto& env : s.env)
            for (auto& t : env.times) asStored(t);
        asStored(s.glide);
        asStored(s.start);
        asStored(s.delay);
    }
};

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
