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

inline Point middle(KRUi::Component const& c) {
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Every descendant of a type with the style id (or class), depth first.
template <class W = KRUi::Component>
std::vector<W*> styled(KRUi::Component& root, std::string const& name) {
    std::vector<W*> found;
    root.enumerate([&](KRUi::Component& c) {
        auto* w = dynamic_cast<W*>(&c);
        if (!w) return;
        auto const classes = c.styleclass();
        if (c.styleid() == name || std::find(classes.begin(), classes.end(), name) != classes.end())
            found.push_back(w);
    });
    return found;
}

struct StripRig : transferfixture::TransferRig {
    static constexpr double Width = 1500, Height = 150;
    QX::Ui::SlotEditor slot;
    WidgetWindow win{Point(Width, Height)};
    SlotEditor2* strip = nullptr;
    KRUi::Panel* extra = nullptr;
    std::size_t added = 0;
    KRLib::notification_registration pushes;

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
        pushes = queue().listeners().add([this](KRUi::Undo::QueueEvent const& e) {
            if (e.code == KRUi::Undo::Queue::Added) ++added;
        });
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

    template <class W = KRUi::Component>
    W& control(std::string const& name, std::size_t index = 0) const {
        auto found = styled<W>(*strip, name);
        if (found.size() <= index) throw std::runtime_error("no control " + name);
        return *found[index];
    }

    void idle() {
        KRUi::IdleUpdater::shared().tick();
        win.run();
    }
    void click(KRUi::Component const& c, appkit::Driver::Button b = appkit::Driver::Left, NSUInteger mods = 0) {
        win.click(middle(c), mods, b);
        win.run();
    }
    // Presses, moves up by dy pixels in steps and lets go.
    void dragUp(KRUi::Component const& c, double dy) {
        Point const at = middle(c);
        win.press(at);
        for (int i = 1; i <= 4; ++i) win.drag(Point(at.x, at.y - dy * i / 4));
        win.release(Point(at.x, at.y - dy));
        win.run();
    }
    // Types a value into a text slider or field and commits it with Return.
    void type(KRUi::Component const& field, std::string const& text, bool slider = true) {
        if (slider) {
            win.click(middle(field), 0, appkit::Driver::Left, 1);
            win.click(middle(field), 0, appkit::Driver::Left, 2);
        } else {
            win.click(middle(field));
        }
        win.run();
        win.key(u'a', 0, NSEventModifierFlagCommand);
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    // Opens a menu with a click and chooses the entry along the path.
    void choose(KRUi::Component const& menu, std::vector<std::string> path,
                appkit::Driver::Button b = appkit::Driver::Left) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        click(menu, b);
    }
    // Undo steps pushed since the strip was built.
    std::size_t steps() const { return added; }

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
