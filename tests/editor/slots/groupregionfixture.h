#pragma once
// A slot sub-panel (the group panel or the region panel) over the editor
// rig's first slot, in a window of the built-in look, tagged and saveable
// as a slot view keeps it, driven as a user drives it through the headless
// driver: buttons, pop-up menus, keys and typed values. The slot's notes
// render through the instance, so a test hears what a command changed.
#include "editor/transfer/loaddialogs.h"
#include "editor/widgets/valuemenus.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/group.h"
#include "sampler/program.h"
#include "sampler/region.h"
#include "sampler/settings.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/mapping/regionlistfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/menu.h"
#include "ui/skin/lookandfeel.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace groupregionfixture {

using KRUi::Point;
using KRUi::Rect;
using editorfixture::BankImage;
using paneldriver::middle;
using paneldriver::styled;
using Entries = std::map<std::string, bool>;

// What the slot view gives the panel it folds.
constexpr KRUi::Tag FoldTag = KRUi::Tag(KRLib::make_fourcc("FOLD"));

// The entries of a pop-up in order, "-" for a separator, each submenu's
// entries by path right after it.
inline void order(NSMenu const& m, std::string const& prefix, std::vector<std::string>& out) {
    for (NSMenuItem const* item : m.items) {
        out.push_back(item->separator ? "-" : prefix + item->title);
        if (item->submenu) order(*item->submenu, prefix + item->title + "/", out);
    }
}

// The entries of a pop-up by path ("Bake/Pitch") with their enabled state.
inline void collect(NSMenu const& m, std::string const& prefix, Entries& out) {
    for (NSMenuItem const* item : m.items) {
        if (item->separator) continue;
        out[prefix + item->title] = item->enabled;
        if (item->submenu) collect(*item->submenu, prefix + item->title + "/", out);
    }
}

template <class Panel>
struct PanelRig : editorfixture::EditorRig, paneldriver::PanelDriver {
    QX::Ui::SlotEditor slot;
    WidgetWindow win;
    Panel* panel = nullptr;
    // Where a click on a row of the panel's table lands.
    unsigned long column;

    // Without a program the slot plays the empty program.
    PanelRig(Point size, bool withProgram, unsigned long rowColumn)
        : slot(editor(), firstSlot(withProgram)), win(size), column(rowColumn) {
        // The settings file outlives an instance: start from the defaults.
        QX::Settings& settings = editor().settings();
        settings.autoRemapOnDrop = true;
        settings.forceFixedKeyMapping = false;
        settings.autoMapUseRoot = false;
        win.put(make(), Rect(Point(), size));
        QX::Ui::editor_window(editor(), win.frame.get());
        win.open();
        win.run();
        drive(win, *panel, queue());
    }
    ~PanelRig() {
        QX::Ui::editor_window(editor(), nullptr);
        qxpanels::clearScript();
    }

    KRLib::Ref<Panel> make() {
        auto p = KRLib::make_ref<Panel>(slot);
        KRUi::Component& fold = *p;
        fold.tag(FoldTag);
        fold.saveable(true);
        panel = p.get();
        return p;
    }
    // The panel closed and built anew, as a reopened editor window does.
    void rebuild() {
        win.frame->removeChild(panel);
        auto p = make();
        KRUi::LookAndFeel::apply(*p);
        win.put(p, Rect(Point(), win.size));
        drive(win, *panel, queue());
        win.run();
        idle();
    }

    QX::ProgramSlotRef firstSlot(bool withProgram) {
        QX::ProgramSlotRef s = bank().current->slots.front();
        if (!withProgram) s->program = QX::Program::none();
        return s;
    }
    KRUi::Undo::Queue& queue() const { return editor().queue(); }
    std::vector<QX::GroupRef>& groups() const { return slot.program().groups; }
    bool enabled(char const* id) { return control<KRUi::Button>(id).enabled(); }

    regionlistfixture::TableDriver driver() { return {win, panel->table().table()}; }

    // Clicks rows of the panel's table in the column as a user does: the
    // first alone, the others added with Command.
    void selectRows(std::vector<KRUi::Row> const& rows) {
        regionlistfixture::TableDriver const d = driver();
        bool first = true;
        for (KRUi::Row r : rows)
            win.click(d.at(column, r),
                      std::exchange(first, false) ? NSUInteger(0) : NSUInteger(NSEventModifierFlagCommand));
        win.run();
    }

    // The menu a secondary press at the point opens; nothing when none opened.
    Entries popupAt(Point at) {
        Entries entries;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { collect(m, "", entries); }});
        win.click(at, 0, appkit::Driver::Right);
        win.run();
        qxpanels::clearScript();
        return entries;
    }
    // The menu of the toolbar's menu button.
    Entries menuEntries() {
        Entries entries;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { collect(m, "", entries); }});
        click(panel->menu());
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
        return entries;
    }
    std::vector<std::string> menuOrder() {
        std::vector<std::string> titles;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { order(m, "", titles); }});
        click(panel->menu());
        qxpanels::clearScript();
        return titles;
    }
    // Style id (or class) and tooltip of every toolbar child that has a tooltip, in order.
    std::vector<std::pair<std::string, std::string>> tooltips() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto const& c : panel->first_child()->children())
            if (!c->tooltip().empty()) out.emplace_back(c->styleid(), c->tooltip());
        return out;
    }
    void choose(std::vector<std::string> path) {
        PanelDriver::choose(panel->menu(), std::move(path));
        idle();
    }
    void press(char const* id) {
        click(control<KRUi::Button>(id));
        idle();
    }

    // The loudest sample of a fresh note of the key on the slot's channel.
    float play(int key, int velocity = 100) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(2);
        left.clear();
        send({enginefixture::on(key, velocity)});
        render(16);
        send({enginefixture::off(key)});
        render(2);
        return enginefixture::peak(left, 0, left.size());
    }
};

} // namespace groupregionfixture
