#pragma once
// What the tests of the editor's panels share: a data folder of their own
// for the instance's settings and presets (the instance writes them back
// when it goes), and a window driven one gesture at a time, with the idle
// tick turned after each so that polled views follow the model.
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace panelrig {

inline KRUi::Point middle(KRUi::Component const& c) {
    KRUi::Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct FreshHome {
    qxtest::TempDir dataFolder;
    FreshHome() { ::setenv("XDG_DATA_HOME", dataFolder.path().c_str(), 1); }
};

struct PanelWindow {
    WidgetWindow win;
    explicit PanelWindow(KRUi::Point size) : win(size) {}

    void settle() {
        win.run();
        KRUi::IdleUpdater::shared().tick();
        win.run();
    }
    void click(KRUi::Component const& c) {
        win.click(middle(c));
        settle();
    }
    // Opens a menu and picks the entry the path names.
    void choose(KRUi::Component const& menu, std::vector<std::string> path) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        click(menu);
    }
};

} // namespace panelrig
