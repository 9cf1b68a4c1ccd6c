#include "tests/editor/monkey/monkeyrun.h"

#include "editor/editorview.h"
#include "editor/sampling/samplereditor.h"
#include "editor/transfer/loaddialogs.h"
#include "foundation/stream.h"
#include "foundation/vfs.h"
#include "platform/objc/objc.h"
#include "platform/pasteboard/pasteboard.h"
#include "plugin/uikit/asynctasks.h"
#include "plugin/uikit/filebrowser.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/quillostate.h"
#include "sampler/formats/valuetext.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QX_MONKEY_DEATH_CALLBACK 1
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace monkey {

namespace {

// Thrown by a failed check: the run ends there, since later checks would
// only repeat what the first one found.
struct Stop {};

std::string env(char const* name) {
    char const* v = std::getenv(name);
    return v ? v : "";
}

void sox(std::vector<std::string> args) {
    args.insert(args.begin(), {"sox", "-q", "-n"});
    ASSERT_EQ(qxtest::runCommand(args), 0) << "sox could not make " << args[3];
}

// Two presets over a looped tone and a stereo pair, in the published layout.
std::string smallFont() {
    using namespace sf2fixture;
    FontSpec f;
    f.samples = {SampleSpec{"Tone", sine(4000, 100.0), 22050, 69, 0, 400, 3600, 1, 0},
                 SampleSpec{"PadL", sine(3000, 50.0), 44100, 60, 0, 0, 0, 4, 2},
                 SampleSpec{"PadR", sine(3000, 25.0), 44100, 60, 0, 0, 0, 2, 1}};
    f.instruments = {{"Lead", {Zone{{range(43, 0, 127), Gen{54, 1}, Gen{53, 0}}}}},
                     {"Pad", {Zone{{Gen{53, 1}}}, Zone{{Gen{53, 2}}}}}};
    f.presets = {{"Lead", 0, 0, {Zone{{Gen{41, 0}}}}}, {"Pad", 1, 0, {Zone{{range(43, 36, 96), Gen{41, 1}}}}}};
    return build(f);
}

char const* const kitSfz = "<group> ampeg_release=0.2\n"
                           "<region> sample=Tone C4.wav lokey=36 hikey=71 pitch_keycenter=60\n"
                           "<region> sample=Loop.wav lokey=72 hikey=96 pitch_keycenter=84\n";

bool inside(std::string const& path, std::filesystem::path const& folder) {
    std::string const f = folder.string();
    return path.size() >= f.size() && path.compare(0, f.size(), f) == 0 &&
           (path.size() == f.size() || path[f.size()] == '/');
}

std::string text(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

#if QX_MONKEY_DEATH_CALLBACK
// Where the running monkey's log is, for the sanitizers' last word.
std::string* dyingLog = nullptr;
std::uint64_t dyingSeed = 0;
void onDeath() {
    if (!dyingLog) return;
    std::fprintf(stderr, "\nThe editor monkey died at seed %llu; replay it with MONKEY_SEEDS=%llu. Its steps:\n%s\n",
                 static_cast<unsigned long long>(dyingSeed), static_cast<unsigned long long>(dyingSeed),
                 dyingLog->c_str());
}
#endif

} // namespace

// ---- the history

History::History(KRUi::Undo::Queue& queue) {
    registration_ = queue.listeners().add([this, &queue](KRUi::Undo::QueueEvent const& e) {
        ++moves_;
        if (e.code == KRUi::Undo::Queue::Added) {
            // A new step after undos drops the steps that redo would give.
            if (depth_ < 0) reachable_ = false;
            if (++depth_ >= std::ptrdiff_t(queue.limit())) reachable_ = false;
        } else if (e.code == KRUi::Undo::Queue::Undone) {
            --depth_;
        } else if (e.code == KRUi::Undo::Queue::Redone) {
            ++depth_;
        } else if (e.code == KRUi::Undo::Queue::Cleared) {
            reachable_ = false;
        }
    });
}

void History::begin() {
    depth_ = 0;
    reachable_ = true;
}

// ---- the home folder

Home::Home() {
    std::filesystem::path const home = dir_.path();
    for (char const* sub : {"Samples", "Fonts", "Saved", "bin", ".local/share"})
        std::filesystem::create_directories(home / sub);
    sox({"-r", "44100", "-b", "16", "-c", "1", wave("Tone C4.wav"), "synth", "0.3", "sine", "261.63"});
    sox({"-r", "44100", "-b", "16", "-c", "2", wave("Loop.wav"), "synth", "0.4", "sine", "220", "sine", "330"});
    sox({"-r", "22050", "-b", "16", "-c", "1", wave("Pluck.aiff"), "synth", "0.2", "pluck", "440"});
    qxtest::writeFile(sfz(), kitSfz);
    qxtest::writeFile(font(), smallFont());
    qxtest::writeFile(home / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
    ::chmod((home / "bin/xdg-open").c_str(), 0755);
    files_.saveFolder = (home / "Saved").string();
    files_.open = {wave("Tone C4.wav"), wave("Loop.wav"), wave("Pluck.aiff"), sfz(), font(),
                   (home / "Samples").string(), (home / "Fonts").string(), files_.saveFolder};

    std::string const path = (home / "bin").string() + ":" + env("PATH");
    std::pair<char const*, std::string> const vars[] = {{"HOME", home.string()},
                                                         {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                         {"TMPDIR", home.string()},
                                                         {"PATH", path}};
    for (auto const& [name, value] : vars) {
        char const* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
}

Home::~Home() {
    for (auto const& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

// ---- listings

std::string listing(QX::Bank const& bank) {
    std::ostringstream out;
    auto position = [](auto const& list, void const* item) -> std::string {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == item) return "#" + std::to_string(i);
        return "not listed";
    };
    out << "quality " << int(bank.quality) << " program change " << int(bank.programChangeMode) << " bank select "
        << bank.useBankSelect << "\n";
    for (std::size_t i = 0; i < bank.xctrl.size(); ++i)
        if (!(bank.xctrl[i] == QX::XControl{})) out << "control " << i << " " << int(bank.xctrl[i].ctrl) << " " << int(bank.xctrl[i].offset) << "\n";
    out << "current " << position(bank.performances, bank.current.get()) << "\n";
    for (QX::PerformanceRef const& p : bank.performances) {
        out << "performance \"" << p->name << "\"\n";
        for (QX::ProgramSlotRef const& s : p->slots)
            out << "  slot \"" << s->name << "\" channel " << int(s->channel) << " output " << s->output
                << " transpose " << int(s->transpose) << " detune "
                << int(s->detune) << " poly " << s->poly << " quality " << int(s->quality) << " arp "
                << s->arps.on << " program " << position(bank.programs, s->program.get()) << "\n";
        // An empty effect slot's destination means nothing: choosing a type
        // starts it on the first output.
        for (QX::Effect const& e : p->effects)
            if (e.type() != QX::Effect::Type::None)
                out << "  effect " << int(e.type()) << " bypass " << e.bypass << " mute " << e.mute << " output "
                    << e.output << "\n";
    }
    for (QX::ProgramRef const& p : bank.programs) {
        out << "program \"" << p->name << "\" sounds " << p->sounds.size() << "\n";
        for (QX::GroupRef const& g : p->groups) {
            out << "  group \"" << g->name << "\" coarse "
                << int(g->coarse) << " fine " << int(g->fine) << " output " << g->output << "\n";
            for (QX::RegionRef const& r : g->regions) {
                // The pitch a root and fine tune give: a fine tune of half a
                // semitone up reads back as the next root half a semitone down.
                std::string const pitch = r->root() < 0 ? "none" : std::to_string(r->root() * 100 + r->fine());
                out << "    region " << int(r->bounds.lowKey) << "-" << int(r->bounds.highKey) << " vel "
                    << int(r->bounds.lowVel) << "-" << int(r->bounds.highVel) << " pitch " << pitch << " mode "
                    << int(r->mode()) << " mute " << r->mute << " ";
                if (r->type() == QX::Mapping::WaveType)
                    out << "wave " << (r->wave()->active() ? position(bank.waves, r->wave().get()) : "none");
                else
                    out << "matrix " << position(bank.matrices, r->matrix().get());
                out << "\n";
            }
        }
    }
    for (auto const& m : bank.matrices) out << "matrix \"" << m->name << "\" " << m->columns() << "x" << m->rows() << "\n";
    for (auto const& w : bank.waves) {
        auto const& info = w->info();
        out << "wave \"" << w->name << "\" " << w->url.str() << " rate " << info.rate << " frames " << info.frames
            << " channels " << int(info.channels) << " root " << int(info.root);
        for (auto const& loop : info.loops) out << " loop " << loop.start << "-" << loop.end << " mode " << int(loop.mode);
        out << "\n";
    }
    return out.str();
}

std::string strays(QX::Bank const& bank) {
    std::string out;
    auto listed = [](auto const& list, void const* item) {
        return std::any_of(list.begin(), list.end(), [&](auto const& i) { return i.get() == item; });
    };
    for (QX::PerformanceRef const& p : bank.performances)
        for (QX::ProgramSlotRef const& s : p->slots)
            if (s->program && s->program->active() && !listed(bank.programs, s->program.get()))
                out += "performance \"" + p->name + "\" has a slot playing program \"" + s->program->name +
                       "\", which the bank does not list\n";
    for (QX::ProgramRef const& p : bank.programs)
        for (QX::GroupRef const& g : p->groups)
            if (g->soundParams && g->soundParams->active() && !listed(p->sounds, g->soundParams.get()))
                out += "program \"" + p->name + "\" has group \"" + g->name + "\" on sound \"" + g->soundParams->name +
                       "\", which the program does not list\n";
    for (QX::ProgramRef const& p : bank.programs)
        for (QX::GroupRef const& g : p->groups)
            for (QX::RegionRef const& r : g->regions) {
                if (r->type() == QX::Mapping::WaveType && r->wave()->active() && !listed(bank.waves, r->wave().get()))
                    out += "program \"" + p->name + "\" has a region on wave \"" + r->wave()->name +
                           "\", which the bank does not list\n";
                if (r->type() == QX::Mapping::MatrixType && r->matrix() && !listed(bank.matrices, r->matrix().get()))
                    out += "program \"" + p->name + "\" has a region on a wave matrix the bank does not list\n";
            }
    if (bank.current && bank.current->active() && !listed(bank.performances, bank.current.get()))
        out += "the current performance is not listed\n";
    return out;
}

std::string savedFiles(QX::Bank const& bank) {
    std::ostringstream out;
    auto item = [&](ZEZuvu::SoundItem const& i) {
        out << i.url.str() << " " << i.timestamp().time_since_epoch().count() << " " << i.size() << "\n";
    };
    for (auto const& p : bank.performances) item(*p);
    for (auto const& p : bank.programs) item(*p);
    for (auto const& m : bank.matrices) item(*m);
    for (auto const& w : bank.waves) item(*w);
    return out.str();
}

namespace {

std::string effectDifference(QX::Effect const& a, QX::Effect const& b) {
    std::string d;
    auto field = [&](std::string const& name, auto x, auto y) {
        if (x != y) d += (d.empty() ? "" : ", ") + name + " " + std::to_string(x) + " against " + std::to_string(y);
    };
    field("type", int(a.type()), int(b.type()));
    field("output", a.output, b.output);
    field("bypass", int(a.bypass), int(b.bypass));
    field("mute", int(a.mute), int(b.mute));
    if (a.uuid != b.uuid) d += (d.empty() ? "" : ", ") + std::string("its identity");
    if (a.type() == b.type())
        for (std::uint64_t i = 0; i < a.num_params(); ++i) {
            std::ostringstream x, y;
            a.param(i).print(x);
            b.param(i).print(y);
            if (x.str() != y.str())
                d += (d.empty() ? "" : ", ") + std::string(a.param(i).name()) + " " + x.str() + " against " + y.str();
        }
    return d.empty() ? "its settings (type " + std::to_string(int(a.type())) + ")" : d;
}

std::string regionDifference(QX::Region const& x, QX::Region const& y) {
    std::string what;
    auto field = [&](std::string const& name, bool same) {
        if (!same) what += (what.empty() ? "" : ", ") + name;
    };
    field("bounds", x.bounds == y.bounds);
    field("fade", x.fade == y.fade);
    field("mute", x.mute == y.mute);
    field("mode", x.mode() == y.mode());
    field("loop", x.loop() == y.loop() && x.release() == y.release());
    field("item \"" + x.name() + "\" against \"" + y.name() + "\"", x.item() == y.item());
    field("root", x.rootOverride().has_value() == y.rootOverride().has_value() && x.root() == y.root() &&
                      x.fine() == y.fine());
    field("level, pan or tuning",
          x.attenuation == y.attenuation && x.pan == y.pan && x.shift == y.shift && x.tune == y.tune);
    field("loaded buffer", x.buffer() == y.buffer());
    return what;
}

} // namespace

std::string undoDifference(editorfixture::BankImage const& expected, QX::Bank const& bank, bool saved) {
    editorfixture::BankImage a = expected, b(bank);
    for (auto* image : {&a, &b}) {
        // A slot's mute and solo switches change the slot at once, without
        // an undo step; which performance is active is no edit of the bank.
        image->current = nullptr;
        // Choosing an arpeggiator pattern neither.
        for (auto& [key, slot] : image->slotValues) {
            auto copy = std::make_shared<QX::ProgramSlot>(*slot);
            static_cast<QX::Soloable&>(*copy) = QX::Soloable{};
            copy->arps.pattern = 0;
            slot = copy;
        }
        // Where an item was last saved is no edit either, and an item
        // saved takes its file's name.
        // An effect slot's bypass, mute and destination switch at once,
        // without an undo step, too.
        for (auto& [key, performance] : image->performanceValues) {
            auto copy = std::make_shared<QX::Performance>(*performance);
            copy->url = {};
            copy->info.reset();
            if (saved) copy->name.clear();
            for (QX::Effect& e : copy->effects) {
                e.bypass = e.mute = false;
                e.output = 0;
            }
            performance = copy;
        }
        for (auto& [key, program] : image->programValues) {
            auto copy = std::make_shared<QX::Program>(*program);
            copy->url = {};
            copy->info.reset();
            if (saved) copy->name.clear();
            program = copy;
        }
        if (saved)
            for (auto& [key, name] : image->waveNames) name.clear();
    }
    // Which buffer a region plays its loaded range from is the engine's
    // business: undo may hand back a region with a fresh buffer of the
    // same range, and the sound checks catch one that plays otherwise.
    for (auto& [key, region] : b.regionValues)
        if (auto it = a.regionValues.find(key);
            it != a.regionValues.end() && regionDifference(*it->second, *region) == "loaded buffer")
            region = it->second;
    std::string d = a.difference(b);
    if (d == "a program slot")
        for (auto const& [key, x] : a.slotValues) {
            auto it = b.slotValues.find(key);
            if (it == b.slotValues.end() || *x == *it->second) continue;
            QX::ProgramSlot const& y = *it->second;
            std::string what;
            auto field = [&](char const* name, bool same) {
                if (!same) what += std::string(what.empty() ? "" : ", ") + name;
            };
            field("channel", x->channel == y.channel);
            field("output", x->output == y.output);
            field("volume", x->volume == y.volume);
            field("pan", x->pan == y.pan);
            field("program", x->program == y.program);
            field("transpose", x->transpose == y.transpose);
            field("detune", x->detune == y.detune);
            field("quality", x->quality == y.quality);
            field("name", x->name == y.name);
            field("sends", x->sends == y.sends);
            field("arpeggiator pattern", x->arps.pattern == y.arps.pattern);
            field("arpeggiator switch", x->arps.on == y.arps.on);
            field("arpeggiator patterns", x->arps.patterns == y.arps.patterns);
            field("colour", x->color == y.color);
            field("polyphony", x->poly == y.poly);
            if (what.empty()) what = "velocity curve or identity";
            d += " (\"" + x->name + "\": " + what + ")";
        }
    if (d == "a region")
        for (auto const& [key, x] : a.regionValues) {
            auto it = b.regionValues.find(key);
            if (it != b.regionValues.end() && !(*x == *it->second)) d += " (" + regionDifference(*x, *it->second) + ")";
        }
    if (d == "a performance")
        for (auto const& [key, p] : a.performanceValues) {
            auto it = b.performanceValues.find(key);
            if (it == b.performanceValues.end() || *p == *it->second) continue;
            QX::Performance const& q = *it->second;
            d += " (\"" + p->name + "\": ";
            if (!(static_cast<ZEZuvu::SoundItem const&>(*p) == q)) d += "its name \"" + q.name + "\"";
            else if (p->slots != q.slots) d += "its slot list";
            else if (p->effects != q.effects) {
                for (std::size_t i = 0; i < p->effects.size(); ++i)
                    if (!(p->effects[i] == q.effects[i]))
                        d += "effect " + std::to_string(i + 1) + ", " + effectDifference(p->effects[i], q.effects[i]) + "; ";
            } else if (!(p->automation == q.automation)) d += "its host automation table";
            else d += "its MIDI controller table";
            d += ")";
        }
    return d;
}

// ---- the run

namespace {

// A wave read from a file that has been written since, by a save of
// another wave loaded again from the same file (the load warns that this
// can cause problems when saving): the state refers to the file, and a
// restored instance reads it as it is now.
std::string rewrittenFile(QX::Bank const& bank) {
    for (KRLib::Ref<QX::Wave> const& w : bank.waves) {
        auto const& read = static_cast<ZEZuvu::SoundItem const&>(*w).info;
        if (w->active() && w->isFile() && read && w->can_reconstruct() && KRLib::FS::FileInfo(w->file().path()) != *read)
            return w->name;
    }
    return {};
}

bool playsBackwards(QX::Bank const& bank) {
    for (QX::ProgramRef const& p : bank.programs)
        for (QX::GroupRef const& g : p->groups)
            for (QX::RegionRef const& r : g->regions)
                if (r->reverse()) return true;
    for (auto const& m : bank.matrices)
        for (QX::Mapping const& cell : m->cells())
            if (cell.reverse()) return true;
    return false;
}

} // namespace

Run::Run(std::uint64_t seed) : seed_(seed) {
    static bool const codec = (QX::install_quillo_state(), true);
    (void)codec;
    // The clipboard is the process's: what an earlier seed copied would
    // change what this one's pastes do, and a seed would play otherwise
    // alone than after others.
    {
        objc::AutoreleasePool pool;
        objc::msg<NSInteger>(objc::msg<id>(NSPasteboardClass(), "generalPasteboard"), "clearContents");
    }
    instance_ = std::make_unique<Instance>();
    QX::Ui::Ui& ed = ui();
    QX::Settings& settings = ed.settings();
    settings.useLoadStoreProgress = false;

    // The start: the SoundFont's presets, the SFZ program on a slot of its
    // own, and a wave that no region plays.
    QX::Bank start;
    {
        QX::Loader loader(std::nullopt, start, KRLib::FS::Paths(), ed.waveContext());
        auto const font = loader.load(QX::Bank::Item::Performance, KRLib::URL(KRLib::FS::Filename(home_.font())));
        if (auto const* p = std::get_if<QX::PerformanceRef>(&font)) start.current = *p;
        auto const kit = loader.load(QX::Bank::Item::Program, KRLib::URL(KRLib::FS::Filename(home_.sfz())));
        loader.load(QX::Bank::Item::Wave, KRLib::URL(KRLib::FS::Filename(home_.wave("Pluck.aiff"))));
        if (auto const* p = std::get_if<QX::ProgramRef>(&kit); p && start.current && start.current->active())
            start.current->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(2), *p, 0));
    }
    ed.load(start, true, false);
    ed.queue().clear();

    KRUi::Point const size = ed.view().implSize();
    win_ = std::make_unique<WidgetWindow>(size);
    win_->frame = std::exchange(ed.view().frame, {});
    frame_ = dynamic_cast<QX::Ui::QXFrame*>(win_->frame.get());
    win_->open();
    win_->run();

    frame_->enumerate([this](KRUi::Component& c) {
        auto* browser = dynamic_cast<ZEZuvu::Uix::FileBrowser*>(&c);
        if (!browser) return false;
        browsed_ = browser->add([this](ZEZuvu::Uix::FileBrowserEvent const& e) {
            if (e.code == ZEZuvu::Uix::FileBrowserEvent::Listed && e.item) browsedFolder_ = e.item->path();
        });
        browser->open(KRLib::VFS::open(home_.path().string()));
        return true;
    });

    logPath_ = "monkey-seed-" + std::to_string(seed) + ".log";
    logFile_.open(logPath_, std::ios::trunc);
    monkey_ = std::make_unique<Monkey>(win_->driver, win_->window, home_.files(), seed);
    verbose_ = !env("MONKEY_VERBOSE").empty();
    monkey_->written = [this](std::string const& line) { write(line); };
    monkey_->stuck = [this](std::string const& why) {
        std::fprintf(stderr, "The editor monkey is stuck at seed %llu (%s). Its steps:\n%s\n",
                     static_cast<unsigned long long>(seed_), why.c_str(), monkey_->logText().c_str());
        std::abort();
    };
    monkey_->afterGesture = [this] { afterGesture(); };
    monkey_->note("seed " + std::to_string(seed));
    refuseKnownFaults();
#if QX_MONKEY_DEATH_CALLBACK
    dyingSeed = seed;
    __sanitizer_set_death_callback(onDeath);
#endif
}

Run::~Run() {
#if QX_MONKEY_DEATH_CALLBACK
    dyingLog = nullptr;
#endif
    monkey_.reset();
    QX::Ui::editor_window(ui(), nullptr);
    win_.reset();
    instance_.reset();
}

void Run::write(std::string const& line) {
    logFile_ << line << "\n" << std::flush;
    if (verbose_) std::fprintf(stderr, "%s\n", line.c_str());
}

QX::Ui::Ui& Run::ui() { return instance_->editor(); }

// Paths into faults that are known and being mended apart: the run does
// not take them, so that it goes on to find others. Each names its fault
// and is lifted once the mend has landed; none is open now. One looks like
//   monkey_->refuse({"what the fault does", [this](std::string const& gesture,
//                                                   KRUi::Component const* target) { return ...; }});
// where the gesture is "click", "double click", "key forward delete", "menu "
// followed by an entry's title, and so on, as the log names them.
void Run::refuseKnownFaults() {}

QX::Bank& Run::bank() { return instance_->q->editedBank(); }

bool Run::previewPlaced() { return ui().preview().placed(); }

void Run::endPreview() {
    if (!previewPlaced()) return;
    // Preview loading switched off and on again takes the placement back,
    // as the user's next edit would.
    monkey_->note("   (the browsed item placed for its preview is taken back)");
    QX::Ui::Preview& preview = ui().preview();
    preview.preload(false);
    preview.preload(true);
    afterGesture();
}

std::string Run::lastSteps(std::size_t n) const {
    auto const& log = monkey_->log();
    std::string out;
    for (std::size_t i = log.size() > n ? log.size() - n : 0; i < log.size(); ++i) out += log[i] + "\n";
    return out;
}

void Run::fail(std::string const& what) {
    ADD_FAILURE() << what << "\nseed " << seed_ << " (replay with MONKEY_SEEDS=" << seed_ << " MONKEY_STEPS="
                  << monkey_->steps() << "); every step is in " << logPath_ << "; the last ones:\n"
                  << lastSteps(60);
    throw Stop{};
}

void Run::render(int blocks) {
    instance_->render(blocks);
    if (!instance_->finite()) fail("The instance renders samples that are not finite numbers");
    instance_->left.clear();
    instance_->right.clear();
}

// A take that has ended is cut into waves on a worker of its own, and the
// sampling panel adds them at an idle tick once they are ready.
bool Run::takeOnItsWay() {
    bool coming = false;
    frame_->enumerate([&coming](KRUi::Component& c) {
        auto* sampling = dynamic_cast<QX::Ui::SamplerEditor*>(&c);
        if (sampling) coming = sampling->takeOnItsWay();
        return sampling != nullptr;
    });
    return coming;
}

bool Run::recorderPlays() {
    bool plays = false;
    frame_->enumerate([&plays](KRUi::Component& c) {
        if (auto* sampling = dynamic_cast<QX::Ui::SamplerEditor*>(&c)) {
            QX::Sampler::State const& s = sampling->sampler().switches();
            plays = plays || s.thres || s.trigg || s.sample || s.ctrl || s.note || s.test;
        }
        return false;
    });
    return plays;
}

void Run::settleWork() {
    QX::Ui::Ui& ed = ui();
    auto const busy = [&] { return ed.tasks().pending() != 0 || takeOnItsWay(); };
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        KRUi::IdleUpdater::shared().tick();
        win_->driver.flush();
        if (!busy()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    if (busy()) fail("Work the editor started off the main thread does not end");
}

void Run::afterGesture() {
    // What the gesture started off the main thread comes back at idle
    // ticks; the next gesture meets the editor as the user would, after it,
    // however long the work took.
    settleWork();
    if (!frame_->isOpen()) fail("The editor window closed");
    if (std::string const s = strays(bank()); !s.empty()) fail("The bank refers to items it does not list:\n" + s);

    // The user plays now and then while editing.
    Random& r = monkey_->random();
    if (r.chance(0.15)) {
        int const key = 36 + int(r.below(48)), ch = int(r.below(4));
        instance_->send({enginefixture::on(key, 30 + int(r.below(97)), 0, ch)});
        render(2);
        instance_->send({enginefixture::off(key, 0, ch)});
    }
    render(1);
    // A take those blocks ended comes with this gesture, not with whichever
    // one runs when its worker is done.
    if (takeOnItsWay()) settleWork();

    // The browser stays in the user's home: what lies outside (devices,
    // the system's files) is no file a user loads into a sampler.
    if (!homing_ && !browsedFolder_.empty() && !inside(browsedFolder_, home_.path())) {
        homing_ = true;
        monkey_->note("   (the browser goes back home from " + browsedFolder_ + ")");
        frame_->enumerate([this](KRUi::Component& c) {
            auto* browser = dynamic_cast<ZEZuvu::Uix::FileBrowser*>(&c);
            if (browser) browser->open(KRLib::VFS::open(home_.path().string()));
            return browser != nullptr;
        });
        homing_ = false;
        afterGesture();
    }
}

void Run::checkUndo(editorfixture::BankImage const& start, std::ptrdiff_t depth, bool saved) {
    KRUi::Undo::Queue& queue = ui().queue();
    editorfixture::BankImage const end(bank());
    monkey_->note("   check: " + std::to_string(depth) + " steps back to the segment's start and on again");
    for (std::ptrdiff_t i = 0; i < depth; ++i) queue.undo();
    for (std::ptrdiff_t i = 0; i > depth; --i) queue.redo();
    afterGesture();
    if (std::string const d = undoDifference(start, bank(), saved); !d.empty())
        fail("Undo back to the segment's start leaves " + d + " changed");
    for (std::ptrdiff_t i = 0; i < depth; ++i) queue.redo();
    for (std::ptrdiff_t i = 0; i > depth; --i) queue.undo();
    afterGesture();
    if (std::string const d = undoDifference(end, bank(), saved); !d.empty())
        fail("Redo to the segment's end leaves " + d + " changed");
}

void Run::checkState() {
    monkey_->note("   check: the state stores and restores");
    std::vector<unsigned char> const stored = instance_->state();
    Instance restored;
    restored.storeWithSettingsOf(*instance_);
    KRLib::IO::ByteInStream in(stored.data(), stored.size());
    if (!restored.q->loadBank(in, {})) fail("The stored state does not restore");
    // A bank without programs or performances restores with the defaults
    // added, as every bank installed with automatic creation on.
    if (bank().programs.empty() || bank().performances.empty()) {
        monkey_->note("   (a bank without programs or performances: no comparison)");
        return;
    }
    if (std::string const wave = rewrittenFile(bank()); !wave.empty()) {
        monkey_->note("   (the file of wave \"" + wave + "\" was written since it was read: no comparison)");
        return;
    }
    std::string const before = listing(bank()), after = listing(restored.q->editedBank());
    if (before != after) {
        std::string const name = "monkey-seed-" + std::to_string(seed_) + "-state-stored.bin";
        qxtest::writeFile(name, std::string(stored.begin(), stored.end()));
        fail("The restored state lists\n" + after + "where the instance listed\n" + before + "(the state is in " + name + ")");
    }
    if (std::vector<unsigned char> const again = restored.state(); again != stored) {
        std::string const name = "monkey-seed-" + std::to_string(seed_) + "-state";
        qxtest::writeFile(name + "-stored.bin", std::string(stored.begin(), stored.end()));
        qxtest::writeFile(name + "-restored.bin", std::string(again.begin(), again.end()));
        fail("The restored state stores other bytes than it was restored from (both are in " + name + "-*.bin)");
    }
    // An auto-sampling sequence plays its notes into the instance while it
    // records: that is the take's, not the instrument's.
    if (recorderPlays()) {
        monkey_->note("   (a sampling page records: no comparison of the sound)");
        return;
    }
    if (playsBackwards(bank())) {
        monkey_->note("   (a region or cell plays backwards, which documents do not keep: no comparison of the sound)");
        return;
    }
    restored.playWithSettingsOf(*instance_);
    std::vector<float> const played = instance_->probeAsStored(), replayed = restored.probe();
    // Documents write values in their text forms (whole milliseconds, three
    // digits, whole percent), so a restored note may differ a little at its
    // edges and in its level; a lost wave, loop, root or program does not.
    float most = 0, peak = 0;
    for (std::size_t i = 0; i < std::min(played.size(), replayed.size()); ++i) {
        most = std::max(most, std::fabs(played[i] - replayed[i]));
        peak = std::max(peak, std::fabs(played[i]));
    }
    if (played.size() != replayed.size() || most > 0.003f + 0.03f * peak) {
        std::string const name = "monkey-seed-" + std::to_string(seed_);
        auto bytes = [](std::vector<float> const& v) { return std::string(reinterpret_cast<char const*>(v.data()), v.size() * sizeof(float)); };
        qxtest::writeFile(name + "-state-stored.bin", std::string(stored.begin(), stored.end()));
        qxtest::writeFile(name + "-played.f32", bytes(played));
        qxtest::writeFile(name + "-replayed.f32", bytes(replayed));
        fail("The restored state plays otherwise: samples differ by up to " + text(most) + " at a peak of " + text(peak) + " (the state and both takes are in " + name + "-*)");
    }
}

namespace {

// A sound that starts its notes later than its wave lasts plays each of them
// to the wave's end at once, and no voice stays.
bool startsBeforeTheEnd(QX::Group const& g, QX::Wave const& w) {
    float const ms = g.soundParams ? g.soundParams->start : 0.0f;
    auto const& info = w.info();
    return double(ms) / 1000 * info.rate < double(info.end) - info.start;
}

// Filter 1 as a notch at resonance 0 is a notch as wide as the spectrum: it
// takes out the whole signal, so the sound's voices play unheard.
bool notchesAll(QX::Group const& g) {
    if (!g.soundParams) return false;
    auto const& f = g.soundParams->filter1;
    return f.type.value() == ZEZuvu::Filters::Biquad::Notch && float(f.resonance) == 0.0f;
}

} // namespace

std::vector<PlayedNote> notesThatSound(QX::Bank const& b) {
    std::vector<PlayedNote> notes;
    if (!b.current || !b.current->active()) return notes;
    for (QX::ProgramSlotRef const& s : b.current->slots) {
        if (s->mute() || !s->program || s->arps.on) continue;
        for (QX::GroupRef const& g : s->program->groups) {
            // A muted group, one that plays on release or waits for a key
            // switch is silent on a note by design.
            if (g->keySwitch || g->mute() || g->playMode == QX::GroupParams::PlayMode::Release) continue;
            for (QX::RegionRef const& r : g->regions) {
                // The slot transposes what it hears before the regions see it.
                int const key = (r->bounds.lowKey + r->bounds.highKey) / 2 - s->transpose;
                if (key < 0 || key > 127) continue;
                // No note-on has the velocity 0 a region of velocities 0 to 0 asks for.
                if (r->bounds.highVel < 1) continue;
                // A region in slice mode plays its slice of the wave: one
                // whose wave has no such slice is silent by design.
                if (r->slice() && !r->waveInfo().loop(r->loop()).slice()) continue;
                // A slot at no volume, and a sound whose filter takes out the
                // whole signal, start their voices unheard.
                if (!r->mute && r->type() == QX::Mapping::WaveType && r->wave()->active() && r->wave()->info().frames > 0 &&
                    startsBeforeTheEnd(*g, *r->wave()))
                    notes.push_back({int(s->channel) & 15, key, std::max(1, (r->bounds.lowVel + r->bounds.highVel) / 2),
                                     s->volume > 0 && !notchesAll(*g)});
            }
        }
    }
    return notes;
}

void Run::checkPlays() {
    // A note on a region of a slot that can sound starts a voice.
    std::vector<PlayedNote> const notes = notesThatSound(bank());
    if (notes.empty()) return;
    instance_->silence();
    bool told = false;
    for (std::size_t i = 0; i < std::min<std::size_t>(notes.size(), 6); ++i) {
        PlayedNote const& n = notes[i];
        instance_->send({enginefixture::on(n.key, n.velocity, 0, n.channel)});
        // A note pitched far above its root can play its wave to the end
        // within these blocks: heard, though no voice is left.
        bool heard = false;
        for (int block = 0; block < 2; ++block) {
            render(1);
            heard = heard || instance_->lastBlockHeard();
        }
        int const sounding = instance_->sounding();
        instance_->send({enginefixture::off(n.key, 0, n.channel)});
        render(1);
        if (sounding > 0 || heard) return;
        told = told || n.audible;
    }
    if (told)
        fail("No note on a region of the active performance starts a voice (key " + std::to_string(notes[0].key) +
             " on channel " + std::to_string(notes[0].channel + 1) + " among others)");
}

void Run::play(int steps, int segment, int stateEvery) {
#if QX_MONKEY_DEATH_CALLBACK
    std::string logCopy;
    dyingLog = &logCopy;
    monkey_->written = [this, &logCopy](std::string const& line) {
        write(line);
        logCopy += line + "\n";
    };
#endif
    History history(ui().queue());
    try {
        afterGesture();
        int segments = 0;
        for (int done = 0; done < steps;) {
            editorfixture::BankImage const start(bank());
            history.begin();
            std::string const files = savedFiles(bank());
            // The segment's items, held so that a save of one deleted
            // later in the segment still counts as a save.
            QX::Bank const held = bank();
            // A save in the segment counts even where a later step put the
            // saved item's file back: the redo of a rename made before the
            // save hands back the item as it was, file and all.
            bool savedInSegment = false;
            for (int i = 0; i < segment && done < steps; ++i, ++done) {
                // A step that leaves no undo step (and takes none back)
                // leaves the bank as it was.
                editorfixture::BankImage const before(bank());
                std::size_t const movesBefore = history.moves();
                bool const reachableBefore = history.reachable();
                std::string const filesBefore = savedFiles(bank());
                // A browsed item placed for its preview is no edit: while
                // one comes or goes, the bank changes without a step.
                bool placing = previewPlaced();
                monkey_->step();
                placing = placing || previewPlaced();
                bool const saved = savedFiles(bank()) != filesBefore;
                savedInSegment = savedInSegment || saved;
                if (!placing && history.moves() == movesBefore && history.reachable() && reachableBefore)
                    if (std::string const d = undoDifference(before, bank(), saved); !d.empty())
                        fail("The step changed " + d + " without an undo step");
            }
            monkey_->quiet();
            endPreview();
            // A recorder that runs adds its takes as steps of their own
            // whenever a block ends one, the blocks of the check's own
            // moves too.
            if (recorderPlays())
                monkey_->note("   (a sampling page records: no undo check)");
            else if (history.reachable())
                checkUndo(start, history.depth(),
                          savedInSegment || savedFiles(bank()) != files || savedFiles(held) != files);
            else monkey_->note("   (the history was cut: no undo check)");
            if (++segments % stateEvery == 0 || done >= steps) {
                checkState();
                checkPlays();
            }
        }
    } catch (Stop const&) {
    }
}

} // namespace monkey
