// Banks that hold several waves of one SoundFont sample, stored through the
// instance and restored into another: every wave comes back in its place,
// so each program plays what it played before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "foundation/stream.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/quillostate.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;

// Loads every item anew, as the editor does when told to load an item
// already in the bank again.
class LoadAgain final : public QX::LoadFilter {
public:
    Bank::Loaded loaded(Bank::Item, const KRLib::URL&) const override { return {}; }
    Bank::Loaded loaded(Bank::Item kind, const Bank&, const KRLib::URL& url) const override { return loaded(kind, url); }
};

// A looped bell and a plain tone, each the sample of a preset.
sf2fixture::FontSpec twoPresets() {
    using namespace sf2fixture;
    FontSpec f;
    f.samples = {SampleSpec{"Bell", sine(6000, 40.0), 44100, 72, 0, 4000, 5600, 1, 0},
                 SampleSpec{"Tone", sine(9000, 150.0, 9000.0), 44100, 48, 0, 0, 0, 1, 0}};
    f.instruments = {{"Bell", {Zone{{Gen{53, 0}}}}}, {"Tone", {Zone{{Gen{53, 1}}}}}};
    f.presets = {{"Bell", 0, 0, {Zone{{Gen{41, 0}}}}}, {"Tone", 1, 0, {Zone{{Gen{41, 1}}}}}};
    return f;
}

// What a person sees of the bank and what each region plays.
std::string listing(const Bank& bank) {
    std::ostringstream out;
    auto waveIndex = [&](const KRLib::Ref<QX::Wave>& w) -> long {
        for (std::size_t i = 0; i < bank.waves.size(); ++i)
            if (bank.waves[i] == w) return long(i);
        return -1;
    };
    for (const QX::ProgramRef& p : bank.programs) {
        out << "program \"" << p->name << "\"\n";
        for (const QX::GroupRef& g : p->groups)
            for (const QX::RegionRef& r : g->regions)
                out << "  region keys " << int(r->bounds.lowKey) << "-" << int(r->bounds.highKey) << " wave #"
                    << waveIndex(r->wave()) << " \"" << r->wave()->name << "\"\n";
    }
    for (const KRLib::Ref<QX::Wave>& w : bank.waves) {
        const auto& info = w->info();
        out << "wave \"" << w->name << "\" " << w->url.str() << " frames " << info.frames << " root " << int(info.root);
        for (const auto& l : info.loops) out << " loop " << l.start << "-" << l.end;
        out << "\n";
    }
    for (const QX::PerformanceRef& p : bank.performances)
        for (const QX::ProgramSlotRef& s : p->slots)
            out << "slot channel " << int(s->channel) + 1 << " program \"" << s->program->name << "\"\n";
    return out.str();
}

// Each slot's channel in turn plays one note, held and released; the
// first output's left channel.
std::vector<float> render(QX::Quillo& q) {
    using enginefixture::Scope;
    constexpr int block = 512;
    q.diskWait = -1;
    q.blocksize(block);
    q.samplerate(44100);
    for (auto& bus : q.busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
    std::vector<std::vector<float>> data(std::size_t(q.num_pins(Scope::Output)), std::vector<float>(block));
    std::vector<float*> pins;
    for (auto& d : data) pins.push_back(d.data());
    q.attach(Scope::Output, pins.data(), 0, -1);
    std::vector<float> left;
    auto play = [&](ZEZuvu::MidiEvent event, int blocks) {
        q.processMidiEvents(&event, 1);
        for (int b = 0; b < blocks; ++b) {
            std::lock_guard lock(q.processLock);
            q.doProcess(block, false);
            left.insert(left.end(), data[0].begin(), data[0].end());
        }
    };
    for (const QX::ProgramSlotRef& s : q.bank().current->slots) {
        play(enginefixture::on(60, 100, 0, s->channel), 12);
        play(enginefixture::off(60, 0, s->channel), 8);
    }
    return left;
}

// The instance a state stored by `from` restores; null when it fails.
KRLib::Ref<QX::Quillo> restored(QX::Quillo const& from) {
    KRLib::IO::ByteStream out;
    if (!from.storePreset(out, {})) return {};
    out.flush();
    const std::vector<unsigned char> bytes = out.data();
    auto to = KRLib::make_ref<QX::Quillo>();
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    if (!to->loadPreset(in, {})) return {};
    return to;
}

// Whether two instances sound, and sound alike: the documents keep
// envelope times to a few digits, so a note's attack may differ by a few
// hundredths of a percent, no more.
bool playsAlike(QX::Quillo& a, QX::Quillo& b) {
    const std::vector<float> x = render(a), y = render(b);
    if (x.size() != y.size() || enginefixture::peak(x) <= 0.01f) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i] - y[i]) > 2e-3f) return false;
    return true;
}

// The wave's audio back to front, as the editor's reverse gives it.
std::shared_ptr<ZEZuvu::Wave::Source> reversed(const QX::Wave& wave) {
    ZEZuvu::Wave::Data data = wave.load(0, wave.info().frames);
    for (unsigned c = 0; c < data.channels; ++c) std::reverse(data.channel(c), data.channel(c) + data.frames);
    return std::make_shared<ZEZuvu::Wave::RamSource>(wave.info(), std::move(data));
}

// Where two states part, with a little of each from there; empty when
// they are the same.
std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b) return {};
    const auto at = std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    const std::size_t from = at < 24 ? 0 : at - 24;
    return "from byte " + std::to_string(at) + ": \"" + a.substr(from, 64) + "\" against \"" + b.substr(from, 64) + "\"";
}

std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class StateRestoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
        QX::install_quillo_state();
    }
    StateRestoreTest() {
        qxtest::writeFile(dir / "font.sf2", sf2fixture::build(twoPresets()));
        qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "2", (dir / "DrumLoop.wav").string(),
                            "synth", "0.5", "noise", "fade", "0", "0.5", "0.45"});
        const QX::SoundFont font(fontUrl());
        for (const QX::SoundFont::Preset& p : font.presets()) presets.push_back(font.presetURL(p.index));
    }
    KRLib::URL fontUrl() const { return KRLib::URL(KRLib::FS::Filename((dir / "font.sf2").string())); }

    // An edited bell is the bell preset whose sample the editor processed
    // in place; a made wave has audio of its own and no file. A marked wave's
    // file marks a start and an end, which the user moved out to the wave's
    // edges; a timed loop's file holds a loop and a tempo; a rewritten wave's
    // file was written again after it was loaded, with markers, a loop and a
    // tempo, as a save of another copy of it writes it. No root, no loops and
    // no tempo take those away from the last wave loaded; a matched root
    // gives the last program's first region a root of its own, then its wave
    // the same root. A faint shuffle and a step past the size edit an
    // arpeggiator pattern of the last slot, where its document cannot tell;
    // faint pans, envelopes, filters and an amount move those of the
    // last program's first group, region and sound by less than their texts
    // show.
    enum class Step { Bell, Tone, WholeFont, DroppedWave, StreamedWave, ProcessedStream, ShortenedStream, EditedBell, MadeWave, MarkedWave, RewrittenWave,
                      TimedLoop, NoRoot, NoLoops, NoTempo, MatchedRoot, FaintShuffle, StepPastSize,
                      FaintPans, FaintEnvelopes, FaintFilters, FaintAmount };
    // Each step is a load of its own, as the editor makes one per drop.
    void apply(Bank& bank, Step step) {
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context, again);
        switch (step) {
        case Step::Bell: loader.load(Bank::Item::Program, presets.at(0)); break;
        case Step::EditedBell: {
            const auto program = std::get<QX::ProgramRef>(loader.load(Bank::Item::Program, presets.at(0)));
            const KRLib::Ref<QX::Wave>& wave = program->groups.at(0)->regions.at(0)->wave();
            wave->source(reversed(*wave));
            break;
        }
        case Step::Tone: loader.load(Bank::Item::Program, presets.at(1)); break;
        case Step::NoRoot: bank.waves.back()->info().root = -1; break;
        case Step::NoLoops: bank.waves.back()->info().loops.clear(); break;
        case Step::NoTempo: bank.waves.back()->info().tempo = 0; break;
        case Step::MatchedRoot: {
            QX::Region& region = *bank.programs.back()->groups.at(0)->regions.at(0);
            region.root(67);
            region.wave()->info().root = 67;
            break;
        }
        case Step::FaintPans:
        case Step::FaintEnvelopes:
        case Step::FaintFilters:
        case Step::FaintAmount: faint(*bank.programs.back(), step); break;
        case Step::FaintShuffle:
        case Step::StepPastSize: break; // edits of a slot, which make() makes
        case Step::WholeFont: loader.load(Bank::Item::Performance, fontUrl()); break;
        case Step::DroppedWave:
        case Step::StreamedWave:
        case Step::ProcessedStream:
        case Step::ShortenedStream:
        case Step::MadeWave:
        case Step::MarkedWave:
        case Step::RewrittenWave:
        case Step::TimedLoop: {
            const auto file = [&](const char* name) { return KRLib::URL(KRLib::FS::Filename((dir / name).string())); };
            Bank::Loaded loaded;
            if (step == Step::MadeWave) {
                loaded = made(bank);
            } else if (step == Step::MarkedWave) {
                writeWave(dir / "Marked.wav", *noise(201, 30000));
                loaded = loader.load(Bank::Item::Wave, file("Marked.wav"));
                ZEZuvu::Wave::DataInfo& info = std::get<KRLib::Ref<QX::Wave>>(loaded)->info();
                info.start = 0;
                info.end = info.frames;
            } else if (step == Step::TimedLoop) {
                writeWave(dir / "Timed.wav", *timed(0, 44100));
                loaded = loader.load(Bank::Item::Wave, file("Timed.wav"));
            } else if (step == Step::RewrittenWave) {
                writeWave(dir / "Rewritten.wav", *noise());
                loaded = loader.load(Bank::Item::Wave, file("Rewritten.wav"));
                writeWave(dir / "Rewritten.wav", *timed(201, 30000));
            } else {
                loaded = loader.load(Bank::Item::Wave, file("DrumLoop.wav"));
            }
            const bool streamed =
                step == Step::StreamedWave || step == Step::ProcessedStream || step == Step::ShortenedStream;
            const auto mode = streamed ? QX::Mapping::Mode::DFD : QX::Mapping::Mode::RAM;
            auto program = KRLib::make_ref<QX::Program>(ZEZuvu::SoundItem(KRLib::URL(), "Drums"));
            auto sound = KRLib::make_ref<QX::SoundParams>("Drums");
            auto group = KRLib::make_ref<QX::Group>(sound);
            group->regions.push_back(KRLib::make_ref<QX::Region>(
                QX::Mapping::Mapped(std::in_place_index<0>, std::get<KRLib::Ref<QX::Wave>>(loaded)), mode,
                std::nullopt, ZEZuvu::Midi::Bounds{0, 0, 127, 127}));
            program->sounds.push_back(sound);
            program->groups.push_back(group);
            bank.add(program);
            // Its audio processed into memory, as the editor's wave commands
            // do: the region keeps its mode and plays the wave whole.
            // Or its end set short of the head, which an undo may take back.
            if (step == Step::ProcessedStream || step == Step::ShortenedStream) {
                const KRLib::Ref<QX::Wave>& wave = std::get<KRLib::Ref<QX::Wave>>(loaded);
                if (step == Step::ProcessedStream) wave->source(reversed(*wave));
                else wave->info().end = wave->info().start + 100;
                group->regions.front()->initBuffer();
            }
            break;
        }
        }
    }
    // A second of noise in memory, its start and end marked as given.
    static std::shared_ptr<ZEZuvu::Wave::RamSource> noise(std::uint32_t start = 0, std::uint32_t end = 44100) {
        ZEZuvu::Wave::DataInfo info;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        info.bits = 16;
        info.channels = 1;
        info.rate = 44100;
        info.frames = 44100;
        info.start = start;
        info.end = end;
        ZEZuvu::Wave::Data data(info.frames, 1);
        for (std::uint32_t i = 0; i < info.frames; ++i) data.channel(0)[i] = float((i * 7919u) % 200u) / 100.0f - 1.0f;
        return std::make_shared<ZEZuvu::Wave::RamSource>(info, std::move(data));
    }
    // The same with a loop and a tempo.
    static std::shared_ptr<ZEZuvu::Wave::RamSource> timed(std::uint32_t start, std::uint32_t end) {
        const auto plain = noise(start, end);
        ZEZuvu::Wave::DataInfo info = plain->info();
        info.loops = {ZEZuvu::Wave::Loop("Held", 1000, 20000, ZEZuvu::Wave::LoopBase::Forward)};
        info.tempo = 120;
        return std::make_shared<ZEZuvu::Wave::RamSource>(info, plain->load(0, info.frames));
    }
    static void writeWave(const std::filesystem::path& path, const ZEZuvu::Wave::Source& source) {
        KRLib::IO::ByteStream bytes;
        KRLib::IO::EWriter<KRLib::IO::LE> writer(bytes);
        ZEZuvu::Wave::WavSink sink(writer);
        sink.put(source);
        sink.close();
        bytes.flush();
        qxtest::writeFile(path, std::string(bytes.data().begin(), bytes.data().end()));
    }
    // A wave of a second of noise in memory, as the editor makes one.
    KRLib::Ref<QX::Wave> made(Bank& bank) {
        auto wave = KRLib::make_ref<QX::Wave>(KRLib::URL(), ZEZuvu::Wave::File(noise()), *context);
        wave->name = "Made";
        bank.add(wave);
        return wave;
    }
    static void faint(QX::Program& program, Step step) {
        QX::Group& group = *program.groups.at(0);
        QX::SoundParams& sound = *program.sounds.at(0);
        constexpr float hair = 1e-5f;
        switch (step) {
        case Step::FaintPans:
            group.pan = hair;
            group.regions.at(0)->pan = -hair;
            sound.pan = hair;
            break;
        case Step::FaintEnvelopes:
            sound.aeg.times[0] = sound.aeg.times[0] + hair;
            sound.env[0].times[1] = hair;
            sound.lfo[1].amp = hair;
            break;
        case Step::FaintFilters:
            sound.filter1.resonance = hair;
            sound.filter2.drive = hair;
            break;
        case Step::FaintAmount:
            sound.entries[0].source = QX::Modulation::Source::LFO1;
            sound.entries[0].destination = QX::Modulation::Dest::Filter1Res;
            sound.entries[0].amount = hair;
            break;
        default: break;
        }
    }
    static void arrange(QX::ProgramSlot& slot, Step step) {
        ZEZuvu::FX::Arpeggiator::Params& pattern = slot.arps.patterns.at(1);
        if (step == Step::FaintShuffle) pattern.shuffle = 0.002f;
        if (step == Step::StepPastSize) pattern.steps.at(20).semi = 5; // of 16 steps
    }
    // The bank the steps make, with a performance playing each program on
    // a channel of its own.
    Bank make(std::initializer_list<Step> steps) {
        Bank bank;
        auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "All"));
        for (Step s : steps) {
            apply(bank, s);
            for (std::size_t i = performance->slots.size(); i < bank.programs.size(); ++i)
                performance->slots.push_back(
                    KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(i), bank.programs[i], 0));
            if (!performance->slots.empty()) arrange(*performance->slots.back(), s);
        }
        bank.performances.clear();
        bank.add(performance);
        bank.current = performance;
        return bank;
    }

    qxtest::TempDir dir;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    LoadAgain again;
    std::vector<KRLib::URL> presets;
};

TEST_F(StateRestoreTest, EveryWaveOfASampleLoadedTwiceComesBackInItsPlace) {
    struct Case {
        const char* what;
        std::initializer_list<Step> steps;
        std::size_t waves;
    } cases[] = {
        {"a preset loaded twice, then a dropped wave", {Step::Bell, Step::Bell, Step::DroppedWave}, 3},
        {"a whole font after one of its presets, then a dropped wave", {Step::Tone, Step::WholeFont, Step::DroppedWave}, 4},
        {"a dropped wave between two loads of a preset", {Step::Bell, Step::DroppedWave, Step::Bell, Step::Tone}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = KRLib::make_ref<QX::Quillo>();
        first->load(make(c.steps), true, false);
        ASSERT_EQ(first->bank().waves.size(), c.waves) << listing(first->bank());
        auto second = restored(*first);
        ASSERT_TRUE(second);
        EXPECT_EQ(listing(second->bank()), listing(first->bank()));
        EXPECT_TRUE(playsAlike(*first, *second)) << "the restored instance plays what the stored one played";
    }
}

// A restored SoundFont plays its samples from memory, as a SoundFont player
// holds them, even those long enough to stream (the tone's 9,000 frames),
// and its regions keep the mode they were stored with; a wave file marked
// to stream still streams from its head.
TEST_F(StateRestoreTest, ASoundFontsSamplesComeBackInMemoryAndAStreamedWaveStillStreams) {
    auto first = KRLib::make_ref<QX::Quillo>();
    first->load(make({Step::Tone, Step::StreamedWave}), true, false);
    auto second = restored(*first);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->bank().programs.size(), 2u);

    auto region = [&](std::size_t program) -> QX::Region const& {
        return *second->bank().programs.at(program)->groups.at(0)->regions.at(0);
    };
    QX::Region const& tone = region(0);
    ASSERT_EQ(tone.wave()->name, "Tone");
    EXPECT_EQ(tone.mode(), QX::Mapping::Mode::DFD);
    EXPECT_FALSE(tone.dfd()) << "held whole, it never streams";
    ASSERT_TRUE(tone.buffer());
    EXPECT_EQ(tone.buffer()->range().start, 0u);
    EXPECT_EQ(tone.buffer()->range().end, tone.wave()->info().frames);
    QX::Region const& drums = region(1);
    EXPECT_EQ(drums.mode(), QX::Mapping::Mode::DFD);
    EXPECT_TRUE(drums.dfd());
    ASSERT_TRUE(drums.buffer());
    EXPECT_LT(drums.buffer()->range().end - drums.buffer()->range().start, drums.wave()->info().frames);

    EXPECT_TRUE(playsAlike(*first, *second)) << "the restored tone sounds as the stored one did";
}

// What a restore gives back is what was stored: a state saved right after
// it, with no edit between, is the state restored, each wave referred to
// or carried with its audio as the first save chose. The font stays open
// all along, as the file browser showing it keeps it, and each state is
// restored twice, as the editor's checks and a host's reload do.
TEST_F(StateRestoreTest, AStateStoredRightAfterARestoreIsTheStateRestored) {
    const auto stored = [](QX::Quillo const& q) {
        KRLib::IO::ByteStream out;
        EXPECT_TRUE(q.storePreset(out, {}));
        out.flush();
        const std::vector<unsigned char> bytes = out.data();
        return std::string(bytes.begin(), bytes.end());
    };
    const QX::SFVFSItem browsed(fontUrl());
    struct Case {
        const char* what;
        std::initializer_list<Step> steps;
        std::size_t audio; // waves stored with their audio
    } cases[] = {
        {"waves from files in memory and streamed", {Step::DroppedWave, Step::StreamedWave}, 0},
        {"a streamed wave whose audio was processed into memory", {Step::ProcessedStream}, 1},
        {"a streamed wave whose end was set short of its head", {Step::ShortenedStream}, 0},
        {"a font's presets in memory and streamed", {Step::Bell, Step::Tone}, 0},
        {"a whole font beside a streamed wave", {Step::WholeFont, Step::StreamedWave}, 0},
        {"a preset loaded twice", {Step::Bell, Step::Bell}, 0},
        {"a font's sample edited, and its preset loaded again", {Step::EditedBell, Step::Bell, Step::Tone}, 1},
        {"a wave made in the editor beside a font", {Step::MadeWave, Step::Tone}, 1},
        {"a wave whose markers were moved off its file's to its edges", {Step::MarkedWave}, 0},
        {"a wave whose file was written again after it was loaded", {Step::RewrittenWave}, 0},
        {"a font's sample edited, then its root taken away", {Step::EditedBell, Step::NoRoot}, 1},
        {"a wave whose file's loop was taken away", {Step::TimedLoop, Step::NoLoops}, 0},
        {"pans off the centre by less than their texts show", {Step::DroppedWave, Step::FaintPans}, 0},
        {"envelopes and an LFO changed by less than their texts show", {Step::DroppedWave, Step::FaintEnvelopes}, 0},
        {"filters changed by less than their texts show", {Step::DroppedWave, Step::FaintFilters}, 0},
        {"a modulation amount changed by less than its text shows", {Step::DroppedWave, Step::FaintAmount}, 0},
        {"a wave whose file's tempo was taken away", {Step::TimedLoop, Step::NoTempo}, 0},
        {"a region's own root that its wave's root came to match", {Step::DroppedWave, Step::MatchedRoot}, 0},
        {"an arpeggiator pattern shuffled less than its text shows", {Step::Tone, Step::FaintShuffle}, 0},
        {"an arpeggiator pattern's step edited past its size", {Step::Tone, Step::StepPastSize}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = KRLib::make_ref<QX::Quillo>();
        first->load(make(c.steps), true, false);
        const std::string state = stored(*first);
        EXPECT_EQ(count(state, "RIFF"), c.audio) << "the waves stored with their audio";
        for (int again = 0; again < 2; ++again) {
            KRLib::Ref<QX::Quillo> second = restored(*first);
            ASSERT_TRUE(second);
            EXPECT_EQ(listing(second->bank()), listing(first->bank()));
            EXPECT_EQ(firstDifference(stored(*second), state), "") << "restored " << again + 1 << " times";
        }
    }
}

} // namespace

namespace {

// Every item of the bank that reads as modified, down to regions and effects.
std::vector<std::string> everythingModified(const Bank& bank) {
    std::vector<std::string> out;
    if (bank.modified()) out.push_back("bank \"" + bank.name + "\"");
    for (const QX::PerformanceRef& p : bank.performances) {
        if (p->modified()) out.push_back("performance \"" + p->name + "\"");
        for (const QX::ProgramSlotRef& s : p->slots)
            if (s->modified()) out.push_back("slot of \"" + s->program->name + "\"");
        for (const QX::Effect& e : p->effects)
            if (e.modified()) out.push_back("an effect of \"" + p->name + "\"");
    }
    for (const QX::ProgramRef& p : bank.programs) {
        if (p->modified()) out.push_back("program \"" + p->name + "\"");
        for (const QX::SoundParamsRef& s : p->sounds)
            if (s->modified()) out.push_back("sound \"" + s->name + "\"");
        for (const QX::GroupRef& g : p->groups) {
            if (g->modified()) out.push_back("a group of \"" + p->name + "\"");
            for (const QX::RegionRef& r : g->regions)
                if (r->modified()) out.push_back("a region of \"" + p->name + "\"");
        }
    }
    for (const KRLib::Ref<QX::Wave>& w : bank.waves)
        if (w->modified()) out.push_back("wave \"" + w->name + "\"");
    for (const KRLib::Ref<QX::WaveMatrix>& m : bank.matrices)
        if (m->modified()) out.push_back("matrix \"" + m->name + "\"");
    return out;
}

} // namespace

// A restored state is what the host's project holds: nothing in it reads
// as modified, also when no file stands behind it (a SoundFont's preset, a
// performance made for the state), until the user changes something.
TEST_F(StateRestoreTest, NothingRestoredIsModifiedUntilItIsEdited) {
    using Items = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<Bank()> bank;
    } const cases[] = {
        {"a SoundFont preset in a slot", [this] { return make({Step::Tone}); }},
        {"a whole font and a wave file", [this] { return make({Step::WholeFont, Step::StreamedWave}); }},
        {"a whole font's own performance",
         [this] {
             Bank bank;
             apply(bank, Step::WholeFont);
             return bank;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = KRLib::make_ref<QX::Quillo>();
        first->load(c.bank(), true, false);
        EXPECT_EQ(everythingModified(first->bank()), Items{}) << "loaded";
        auto second = restored(*first);
        ASSERT_TRUE(second);
        const Bank& bank = second->bank();
        EXPECT_EQ(everythingModified(bank), Items{}) << "restored";
        const QX::ProgramRef& edited = bank.current->slots.at(0)->program;
        edited->groups.at(0)->touch();
        EXPECT_EQ(everythingModified(bank),
                  (Items{"bank \"" + bank.name + "\"", "performance \"" + bank.current->name + "\"",
                         "slot of \"" + edited->name + "\"", "program \"" + edited->name + "\"",
                         "a group of \"" + edited->name + "\""}))
            << "edited";
    }
}

// Instances restored while the font stays open (the file browser showing it
// keeps it) each have waves of their own: a loop the user gives a sample in
// one reaches no other instance restored from the same state, while that
// instance plays or after it is gone.
TEST_F(StateRestoreTest, InstancesRestoredWhileTheFontIsOpenShareNoWave) {
    const QX::SFVFSItem browsed(fontUrl());
    auto first = KRLib::make_ref<QX::Quillo>();
    first->load(make({Step::Tone}), true, false);
    auto edited = restored(*first);
    ASSERT_TRUE(edited);
    edited->bank().waves.at(0)->info().loops.push_back(
        ZEZuvu::Wave::Loop("New Loop", 0, 3000, ZEZuvu::Wave::LoopBase::Forward));
    for (const char* when : {"while the edited one plays", "after it is gone"}) {
        SCOPED_TRACE(when);
        auto other = restored(*first);
        ASSERT_TRUE(other);
        EXPECT_EQ(listing(other->bank()), listing(first->bank()));
        if (edited) EXPECT_NE(other->bank().waves.at(0).get(), edited->bank().waves.at(0).get());
        edited = {};
    }
}
