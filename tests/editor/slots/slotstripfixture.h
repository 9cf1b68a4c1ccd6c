#pragma once
// The program slot strip of the editor rig's first slot in a window of the
// built-in look, driven as a user drives it: clicks, drags, typed values,
// menu and colour choices and file drops through the headless driver. The
// slot's notes render through the instance, so a test hears what an edit
// changed.
#include "editor/slots/slotstrip.h"
#include "editor/slots/slotstripmodels.h"
#include "editor/transfer/loaddialogs.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "ui/widget.h"
#include "sampler/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace slotstripfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::SlotEditor2;

using paneldriver::middle;
using paneldriver::styled;

struct StripRig : transferfixture::TransferRig, paneldriver::PanelDriver {
    static constexpr double Width = 1500, Height = 150;
    QX::Ui::SlotEditor slot;
    WidgetWindow win{Point(Width, Height)};
    SlotEditor2* strip = nullptr;
    KRUi::Panel* extra = nullptr;

    // Without a program the slot plays the empty program.
    explicit StripRig(bool withProgram = true) : slot(editor(), firstSlot(withProgram)) {
        editor().settings().useLoadStoreProgress = false;
        editor().settings().showProgramNumbers = false;
        auto panel = KRLib::make_ref<KRUi::Panel>();
        extra = panel.get();
        auto s = KRLib::make_ref<SlotEditor2>(slot, panel, KRLib::Ref<KRUi::TransferHandler>(), &editor().preview());
        strip = s.get();
        win.put(s, Rect(0, 0, Width, Height));
        QX::Ui::editor_window(editor(), win.frame.get());
        win.open();
        win.run();
        drive(win, *strip, queue());
    }
    ~StripRig() {
        QX::Ui::editor_window(editor(), nullptr);
        qxpanels::clearScript();
    }

    QX::ProgramSlotRef firstSlot(bool withProgram) {
        QX::ProgramSlotRef s = bank().current->slots.front();
        if (!withProgram) s->program = QX::Program::none();
        return s;
    }
    QX::ProgramSlot& programSlot() const { return *slot.slot(); }

    // A fresh note on the slot's channel, held for `seconds`; the left
    // output of that render.
    std::vector<float> play(int key = 60, double seconds = 0.3) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(4);
        left.clear();
        right.clear();
        int const channel = programSlot().channel & 0x0F;
        send({enginefixture::on(key, 127, 0, channel)});
        renderSeconds(seconds);
        send({enginefixture::off(key, 0, channel)});
        render(1);
        return left;
    }
};

inline double rms(std::vector<float> const& x) {
    double s = 0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

} // namespace slotstripfixture
