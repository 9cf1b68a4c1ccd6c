// The editor window at its largest size ("L") over a General MIDI bank of
// 16 slots, each a preset of Debian's TimGM6mb SoundFont (skipped when the
// font is not installed), as a user sees it in a host:
// - opening the window (16 slots, and one slot for comparison): the editor
//   built, skinned, laid out and painted once;
// - one wheel step of the slot column with the repaint that follows it;
// - a switch of page ("Main" to "Settings" and back) with its repaints;
// - a tick of the idle updater, which an idle window runs 30 times a second.
// Every step runs the events and the paint as the host's loop does, on a
// virtual clock, so no timer of the window fires in the middle.
#include "editor/editorview.h"
#include "editor/slots/slotpanel.h"
#include "editor/ui.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/quillo.h"
#include "ui/idletask.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The bank of the font's presets and a performance of `slots` of them, one
// per MIDI channel.
QX::Bank gmBank(int slots) {
    QX::Bank bank;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    {
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
        KRLib::URL const url{KRLib::FS::Filename(kFont)};
        if (auto const kind = QX::URLFilter::is_loadable(url)) loader.load(*kind, url);
    }
    auto performance = KRLib::make_ref<QX::Performance>();
    performance->name = "General MIDI";
    for (int i = 0; i < slots && std::size_t(i) < bank.programs.size(); ++i)
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(
            ZEZuvu::Midi::Channel(i), bank.programs[std::size_t(i * 7) % bank.programs.size()], 0));
    bank.add(performance);
    bank.current = performance;
    return bank;
}

KRLib::Ref<KRUi::Skin> bundledSkin() {
    static KRLib::Ref<KRUi::Skin> const skin = KRLib::make_ref<KRUi::Skin>(
        KRLib::URL(KRLib::FS::Filename(std::string(QX_BUNDLE_DIR) + "/Contents/Resources/default.skin")));
    return skin;
}

bool fontMissing(benchmark::State& state) {
    if (std::filesystem::exists(kFont)) return false;
    state.SkipWithError("TimGM6mb is not installed (Debian package timgm6mb-soundfont)");
    return true;
}

// The instance, its editor and the editor's window open at "L".
struct EditorWindow {
    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<QX::Quillo> q;
    QX::Ui::Ui* ui = nullptr;
    KRLib::Ref<KRUi::Frame> frame;
    id window = nullptr;

    explicit EditorWindow(int slots) {
        static bool const installed = (QX::Ui::install_editor(), true);
        (void)installed;
        q = KRLib::make_ref<QX::Quillo>();
        q->blocksize(512);
        q->samplerate(48000);
        ui = &dynamic_cast<QX::Ui::Ui&>(*q->editor());
        ui->load(gmBank(slots), true, false);
        open();
    }
    ~EditorWindow() {
        if (frame->isOpen()) frame->close();
        frame = {};
        q = {};
    }

    void open() {
        ui->dimensions().value(QX::Ui::Dimensions::Large);
        KRUi::Point const size = ui->view().implSize();
        frame = ui->view().frame;
        KRUi::LookAndFeel::apply(*frame);
        frame->open(KRUi::Rect(KRUi::Point(100, 100), size), nullptr, KRUi::OpenMode::Titled,
                    KRUi::CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        ui->view().resize(size);
        frame->skin(bundledSkin());
        run();
    }
    void run() { driver.run(0.02); }

    KRUi::Component& tagged(char const* tag) const { return *frame->descendantTagged(QX::Ui::four_cc(tag)); }
    // The middle of the part of the component the window shows.
    NSPoint centre(KRUi::Component const& c) const {
        KRUi::Rect const r = c.localToFrame(c.visibleArea());
        return NSMakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void click(char const* tag) {
        driver.click(window, centre(tagged(tag)));
        run();
    }
};

void BM_EditorOpen(benchmark::State& state) {
    if (fontMissing(state)) return;
    for (auto _ : state) {
        EditorWindow w(int(state.range(0)));
        benchmark::DoNotOptimize(w.frame.get());
    }
}
BENCHMARK(BM_EditorOpen)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);

// A wheel step down the column (a fifth of the view, as the pane's wheel
// moves it), back to the top at the end.
void BM_SlotColumnScrollStep(benchmark::State& state) {
    if (fontMissing(state)) return;
    EditorWindow w(16);
    KRUi::ScrollPane* pane = nullptr;
    for (KRUi::Component* c = &w.tagged("SLPA"); c && !pane; c = c->parent())
        pane = dynamic_cast<KRUi::ScrollPane*>(c);
    if (!pane) {
        state.SkipWithError("The slot column is in no scroll pane");
        return;
    }
    auto& v = *pane->viewport().vertical();
    KRUi::Rect const view = pane->viewport().area();
    long long const step = std::max<long long>(1, (long long)((view.bottom - view.top) / 5));
    for (auto _ : state) {
        long long const next = v.typeValue() + step;
        v.typeValue(next > v.maxValue() ? v.minValue() : next);
        w.run();
    }
    state.counters["column"] = double(v.maxValue() - v.minValue());
    state.counters["step"] = double(step);
}
BENCHMARK(BM_SlotColumnScrollStep)->Unit(benchmark::kMillisecond);

// Each iteration is one switch: to "Settings", then back to "Main".
void BM_PageSwitch(benchmark::State& state) {
    if (fontMissing(state)) return;
    EditorWindow w(16);
    bool settings = false;
    for (auto _ : state) {
        settings = !settings;
        w.click(settings ? "SETB" : "MAIB");
    }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMillisecond);

// One tick of the idle updater over the window left alone (the instance
// renders nothing): what an idle window costs 30 times a second.
void BM_IdleTick(benchmark::State& state) {
    if (fontMissing(state)) return;
    EditorWindow w(16);
    for (auto _ : state) {
        KRUi::IdleUpdater::shared().tick();
        w.driver.flush();
    }
    state.counters["tasks"] = double(KRUi::IdleUpdater::shared().size());
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
