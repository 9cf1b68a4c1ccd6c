#pragma once
// The editor window's "Settings" page: a toolbar that reloads the user
// settings from "settings.ini" or writes them to it, over nine tabs: the
// settings rows, the output buses, the bank's performances and programs,
// the places, the external controls, the automation offsets, the log and
// the about text. The page owns no data: each tab edits the bank or the
// settings through the editor's commands and transactions. The log tab
// reads the editor's log only while it is shown. Main thread only.
#include "editor/core/editor.h"
#include "foundation/log.h"
#include "foundation/ref.h"
#include "ui/panel.h"

#include <functional>

namespace ZEZuvu::Uix {
class SkinnedUi;
}

namespace KRUi {
class TabbedPane;
}

namespace QX::Ui {

class SetupPanel : public KRUi::Panel {
public:
    class SettingsPanel;
    class XControlList;
    class AutoList;
    class PlacesList;
    template <class T>
    class ProgramList;
    class LogView;
    class AboutView;

    // The tabs, by position.
    enum Tab : std::size_t {
        SettingsTab = 0, OutputsTab, PerformancesTab, ProgramsTab, PlacesTab, XControlsTab, AutomationTab, LogTab,
        AboutTab, Tabs
    };

    // `skins` is the skinned view that shows the editor's window: the
    // settings rows choose its skin.
    SetupPanel(Editor& editor, ZEZuvu::Uix::SkinnedUi& skins);
    ~SetupPanel() override;

    KRUi::TabbedPane& tabs() const { return *tabs_; }
    KRUi::Button& reloadButton() const { return *reload_; }
    KRUi::Button& saveButton() const { return *save_; }
    // The content of a tab as the pane holds it (a scroll pane where the
    // tab has one).
    KRUi::Component& page(Tab tab) const;
    LogView& logView() const { return *log_; }

    // "Settings": the setup page's own log, which its lists' edit timers
    // write. Its records never reach the log tab.
    static KRLib::Logger& logger();

private:
    void reload();

    Editor& editor_;
    KRUi::TabbedPane* tabs_ = nullptr;
    KRUi::Button* reload_ = nullptr;
    KRUi::Button* save_ = nullptr;
    LogView* log_ = nullptr;
    KRLib::notification_registration tabListener_;
};

// Makes the editor window's "Settings" area a setup page from now on;
// `skins` gives the skinned view of an editor.
using SkinsOf = std::function<ZEZuvu::Uix::SkinnedUi&(Editor&)>;
void install_setup_page(SkinsOf skins);

} // namespace QX::Ui
