#pragma once
// The whole editor window over a real bank: three waves written by sox (a
// mono one, a stereo one and a short one), a program that maps them in two
// groups, and a SoundFont preset the test writes, each played by a slot of
// the bank's performance. The window opens at a size of the "Dimensions"
// choice with every pane of every slot open.
#include "editor/editorview.h"
#include "editor/slots/slotpanel.h"
#include "editor/window/models.h"
#include "editor/window/mainwindow.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "tests/editor/editorfixture.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wholewindow {

// A sine of sox: 16-bit, 44.1 kHz.
inline std::string soxSine(qxtest::TempDir const& dir, std::string const& name, int channels, double seconds,
                           int frequency) {
    std::string const path = (dir / name).string();
    int const rc = qxtest::runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", std::to_string(channels), path,
                                       "synth", std::to_string(seconds), "sine", std::to_string(frequency)});
    EXPECT_EQ(rc, 0) << "sox could not make " << path;
    return path;
}

inline KRLib::URL fileUrl(std::string const& path) { return KRLib::URL(KRLib::FS::Filename(path)); }

struct BankRig : enginefixture::Rig {
    qxtest::TempDir dir;

    BankRig() : Rig((editorfixture::installEditor(), 512)) {
        QX::Bank bank;
        KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
        {
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
            for (auto const& [name, channels, seconds, frequency] :
                 {std::tuple{"Keys_C3.wav", 1, 1.0, 131}, std::tuple{"Pad_C4.wav", 2, 1.5, 262},
                  std::tuple{"Hit_C5.wav", 1, 0.25, 523}})
                loader.load(QX::Bank::Item::Wave, fileUrl(soxSine(dir, name, channels, seconds, frequency)));
        }
        EXPECT_EQ(bank.waves.size(), 3u);
        sf2fixture::FontSpec font;
        font.samples.push_back({"Sine", sf2fixture::sine(4000, 100.0), 44100, 69});
        font.instruments.push_back({"Sine", {sf2fixture::Zone{{sf2fixture::Gen{53, 0}}}}});
        font.presets.push_back({"Soft Sine", 0, 0, {sf2fixture::Zone{{sf2fixture::Gen{41, 0}}}}});
        std::string const fontPath = (dir / "font.sf2").string();
        qxtest::writeFile(dir / "font.sf2", sf2fixture::build(font));
        std::size_t const before = bank.programs.size();
        {
            KRLib::URL const url = fileUrl(fontPath);
            auto const kind = QX::URLFilter::is_loadable(url);
            EXPECT_TRUE(kind.has_value());
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
            if (kind) loader.load(*kind, url);
        }
        EXPECT_EQ(bank.programs.size(), before + 1) << "the SoundFont gave no program";
        QX::ProgramRef const preset = bank.programs.empty() ? QX::ProgramRef() : bank.programs.back();

        // The waves' program: the two notes in one group, the hit in another.
        auto program = KRLib::make_ref<QX::Program>();
        program->name = "Keys";
        auto group = [&](std::string const& name) {
            auto sound = KRLib::make_ref<QX::SoundParams>(name);
            auto g = KRLib::make_ref<QX::Group>(sound);
            g->name = name;
            program->sounds.push_back(sound);
            program->groups.push_back(g);
            return g;
        };
        auto region = [&](QX::Group& g, std::size_t wave, ZEZuvu::Midi::Bounds b) {
            g.regions.push_back(KRLib::make_ref<QX::Region>(
                QX::Mapping::Mapped(std::in_place_index<0>, bank.waves.at(wave)), QX::Mapping::Mode::RAM, std::nullopt,
                b));
        };
        auto keys = group("Keys");
        region(*keys, 0, ZEZuvu::Midi::Bounds{0, 0, 59, 127});
        region(*keys, 1, ZEZuvu::Midi::Bounds{60, 0, 83, 127});
        auto hits = group("Hits");
        region(*hits, 2, ZEZuvu::Midi::Bounds{84, 0, 127, 127});
        bank.add(program);

        auto performance = KRLib::make_ref<QX::Performance>();
        performance->name = "Whole";
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        if (preset)
            performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(1), preset, 0));
        bank.add(performance);
        bank.current = performance;
        editor().load(bank, true, false);
    }

    QX::Ui::Ui& editor() const { return dynamic_cast<QX::Ui::Ui&>(*q->editor()); }
    QX::Bank& bank() const { return q->editedBank(); }
};

// The default skin as the build installs it into the bundle, read once;
// none when it cannot be read.
inline KRLib::Ref<KRUi::Skin> bundledSkin() {
    static KRLib::Ref<KRUi::Skin> const skin = []() -> KRLib::Ref<KRUi::Skin> {
        std::filesystem::path const file = std::filesystem::path(QX_BUNDLE_DIR) / "Contents/Resources/default.skin";
        if (!std::filesystem::exists(file)) return {};
        try {
            return KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(file.string())));
        } catch (std::exception const& e) {
            ADD_FAILURE() << "default.skin: " << e.what();
            return {};
        }
    }();
    return skin;
}

// The window of one size choice, open, every slot's panes shown.
struct WindowRig : BankRig {
    QX::Ui::Ui& ui = editor();
    KRUi::Point size;
    std::unique_ptr<WidgetWindow> win;
    QX::Ui::QXFrame* frame = nullptr;

    explicit WindowRig(int uiSize, KRUi::Point forced = {}) {
        ui.dimensions().value(uiSize);
        size = ui.view().implSize();
        if (forced.x > 0) size = forced;
        win = std::make_unique<WidgetWindow>(size);
        // The window wears the default skin already: a second picture in it
        // would only repeat the first.
        win->skinnedShots = false;
        // The editor keeps its frame, as while a host shows it: its size
        // choices resize the window's view.
        win->frame = ui.view().frame;
        frame = dynamic_cast<QX::Ui::QXFrame*>(win->frame.get());
        win->open();
        // The size the host gave the editor's window.
        ui.view().resize(size);
        // The product's own look: the default skin the build puts into the
        // bundle, over the built-in look the test window gives.
        if (KRLib::Ref<KRUi::Skin> const skin = bundledSkin()) frame->skin(skin);
        win->run();
        for (QX::Ui::SlotPanel::SlotView* v : slotPanel().views()) v->toggler().value(KRUi::Value(true));
        // The first slot shows the stereo wave in its wave editor.
        QX::Ui::SlotPanel::SlotView& first = *slotPanel().views().front();
        first.waves.reset(bank().waves);
        first.waves.insert(bank().waves.at(1), true);
        win->run();
        // As while a host shows it: at its least size the window grows to
        // what the open panes need.
        ui.view().onIdle();
        win->run();
        size = frame->area().size();
        win->size = size;
    }
    ~WindowRig() { win.reset(); }

    template <class C = KRUi::Component>
    C& tagged(char const* tag) const {
        return dynamic_cast<C&>(*frame->descendantTagged(QX::Ui::four_cc(tag)));
    }
    QX::Ui::SlotPanel& slotPanel() const { return tagged<QX::Ui::SlotPanel>("SLPA"); }
    void click(KRUi::Component const& c) {
        KRUi::Rect const r = c.localToFrame(c.area());
        win->click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        win->run();
    }
};

} // namespace wholewindow
