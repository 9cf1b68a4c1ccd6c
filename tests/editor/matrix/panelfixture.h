#pragma once
// The wave matrix editor panel over the matrix rig, with a second, empty
// matrix in the bank, in a window of the built-in look; what the user does
// with its list, menus and fields.
#include "editor/matrix/matrixeditor.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/matrix/matrixfixture.h"
#include "ui/dropdown.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <functional>
#include <string>
#include <vector>

namespace panelfixture {

using namespace matrixfixture;
using QX::Ui::MatrixEditor;

inline constexpr double PanelWidth = 340, PanelHeight = 620;

struct PanelSetup : MatrixRig {
    // The cell controls in order of creation.
    enum Control : std::size_t { XThreshold, YThreshold, Wave, Loop, Release, Root, Fine, Attenuation, Shift, Tune, Pan, Mode, Reverse };

    WidgetWindow win{Point(PanelWidth, PanelHeight)};
    MatrixEditor* panel = nullptr;
    KRLib::Ref<QX::WaveMatrix> second = KRLib::make_ref<QX::WaveMatrix>();

    PanelSetup() {
        second->name = "Second";
        {
            std::lock_guard lock(rig.q->processLock);
            bank().add(second);
        }
        slot.matrices.reset(bank().matrices);
        slot.matrices.insert(matrix, true);
        panel = &win.put(KRLib::make_ref<MatrixEditor>(slot), Rect(0, 0, PanelWidth, PanelHeight));
        win.open();
        idle(win);
    }
    ~PanelSetup() { qxpanels::clearScript(); }

    KRUi::List& list() const { return static_cast<KRUi::List&>(panel->list()); }
    KRUi::Menu& menu(std::size_t axisControl) const { return static_cast<KRUi::Menu&>(*panel->axisControls().at(axisControl)); }
    std::string shown(std::size_t axisControl) const { return menu(axisControl).model()->value().text(); }
    Point centre(KRUi::Component const& c) const { return c.localToFrame(c.area().center()); }
    Point row(KRUi::Row r) const {
        Rect const rr = list().rowRect(r);
        return list().localToFrame(Point(rr.left + 20, rr.center().y) + list().area().topLeft());
    }
    // Picks a menu entry by its titles, as the pop-up shows them.
    void choose(std::size_t axisControl, std::vector<std::string> path) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        win.click(centre(menu(axisControl)));
        idle(win);
    }
    KRUi::Component& control(Control c) const { return *panel->cellControls().at(c); }
    KRUi::TextSlider& field(Control c) const { return static_cast<KRUi::TextSlider&>(control(c)); }
    std::string text(Control c) const { return field(c).shownText(); }
    // Clicks into a field, selects its text, types over it and commits.
    void typeInto(Control c, std::string const& text) {
        win.click(centre(control(c)));
        idle(win);
        win.driver.keyDown(win.window, u"a", u"a", 0, NSEventModifierFlagCommand);
        win.driver.keyUp(win.window, u"a", u"a", 0, NSEventModifierFlagCommand);
        if (text.empty())
            win.key(0x7F, 51);
        else
            win.driver.type(win.window, text);
        win.key(13, 36);
        idle(win);
    }
    // Picks the entry of a cell menu.
    void chooseCell(Control c, std::string title) {
        qxpanels::script(qxpanels::MenuAnswer{{std::move(title)}, {}});
        win.click(centre(control(c)));
        idle(win);
    }
    // Opens a drop-down and picks a row of its pop-up list.
    void pick(Control c, KRUi::Row r) {
        auto& dropdown = static_cast<KRUi::Dropdown&>(control(c));
        win.click(centre(dropdown));
        idle(win);
        KRUi::List& list = dropdown.list();
        Rect const rr = list.rowRect(r);
        Point const p = list.localToFrame(Point(rr.left + 10, rr.center().y) + list.area().topLeft());
        id const popup = objc::msg<id>(static_cast<id>(dropdown.popup().windowHandle()), "window");
        win.driver.moveTo(popup, NSMakePoint(p.x, p.y));
        win.driver.press(popup, NSMakePoint(p.x, p.y));
        win.driver.release(popup, NSMakePoint(p.x, p.y));
        win.driver.moveTo(win.window, NSMakePoint(2, 2));
        idle(win);
    }
    std::vector<std::string> rows(Control c) const {
        auto& dropdown = static_cast<KRUi::Dropdown&>(control(c));
        std::vector<std::string> out;
        auto const& model = *dropdown.list().model();
        for (KRUi::Row r = 0; r < model.rows(); ++r) out.push_back(model.value(r).text());
        return out;
    }
    void select(std::vector<Cell> const& cells) {
        slot.cells.clear();
        for (Cell const& c : cells) slot.cells.insert_at(c, false);
        idle(win);
    }
    std::vector<bool> enabled(std::vector<KRUi::Component*> const& controls) const {
        std::vector<bool> out;
        for (auto* c : controls) out.push_back(c->enabled());
        return out;
    }
};


} // namespace panelfixture
