#pragma once
// An effect slot editor of the active performance in a window, over an
// instance whose first slot also sends everything to effect bus 0, so that
// what the effect buses render reaches the first output.
#include "editor/effects/fxeditor.h"

#include "sampler/performance.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/panelrig.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace fxfixture {

using QX::Ui::FXEditor;
using ZEZuvu::MidiEvent;
namespace Midi = ZEZuvu::Midi;

using panelrig::FreshHome;
using panelrig::middle;

// Two letters, "00" and a parameter index, as the controls are tagged.
constexpr KRUi::Tag tag(char a, char b, std::size_t index) {
    return KRUi::Tag((std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
                      std::uint32_t('0') << 8 | std::uint32_t('0')) +
                     std::uint32_t(index));
}

struct FxRig : FreshHome, editorfixture::EditorRig, panelrig::PanelWindow {
    QX::Ui::Ui& ui = editor();
    FXEditor* panel = nullptr;

    explicit FxRig(int index = 0) : PanelWindow({1000, 200}) {
        {
            std::lock_guard lock(q->processLock);
            QX::ProgramSlot& slot = *bank().current->slots.front();
            slot.sends[0].dest = q->num_busses(ZEZuvu::AudioPlugin::BusScope::Output);
            slot.sends[0].level = 1;
        }
        panel = &win.put(KRLib::make_ref<FXEditor>(ui, index), KRUi::Rect(0, 0, 1000, 200));
        win.open();
        settle();
    }
    QX::Effect& effect() const { return panel->effect(); }
    KRUi::Component* control(KRUi::Tag t) const { return panel->control(t); }
    template <class W>
    W& as(KRUi::Tag t) const {
        KRUi::Component* c = control(t);
        EXPECT_NE(c, nullptr) << std::hex << t;
        return dynamic_cast<W&>(*c);
    }
    // A fresh note of the first slot, rendered for a while.
    std::vector<float> play() {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(8);
        left.clear();
        send({MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 69, 127), 0)});
        render(8);
        return left;
    }
};

inline double difference(std::vector<float> const& a, std::vector<float> const& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

} // namespace fxfixture
