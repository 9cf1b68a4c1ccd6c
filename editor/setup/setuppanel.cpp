/*
 * Builds the setup page as a toolbar over a tabbed pane and hands it to the editor window through
 * a factory. The constructor makes every tab over the same editor and keeps plain pointers to the
 * parts it needs later. Saving goes straight to the settings object, while reloading asks first,
 * loads into that same object, copies two values to the plugin and then notifies the editor.
 * Changing tabs also switches the log's idle reading on or off.
 */
#include "editor/setup/setuppanel.h"

#include "editor/effects/outputeditor.h"
#include "editor/setup/autolist.h"
#include "editor/setup/logview.h"
#include "editor/setup/placeslist.h"
#include "editor/setup/programlist.h"
#include "editor/setup/settingspanel.h"
#include "editor/setup/xcontrollist.h"
#include "editor/window/mainwindow.h"
#include "sampler/plugin.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/scrollpane.h"
#include "ui/styledpanel.h"
#include "ui/tabbedpane.h"

namespace QX::Ui {

namespace {

KRLib::Logger setupLogger("Settings");

KRLib::Ref<KRUi::Layout> page_layout() {
    return KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5));
}

// The tabs pass their style flags on as they stand.
constexpr KRUi::StyleFlags TabFlags = 8;

KRLib::Ref<KRUi::Component> scrolled(KRLib::Ref<KRUi::Component> page) {
    return KRLib::make_ref<KRUi::ScrollPane>(std::move(page), KRUi::ScrollPane::VerticalFlag);
}

} // namespace

KRLib::Logger& SetupPanel::logger() { return setupLogger; }

SetupPanel::SetupPanel(Editor& editor, ZEZuvu::Uix::SkinnedUi& skins)
    : KRUi::Panel(page_layout(), KRUi::ResizeBoth), editor_(editor) {
    styleid("setup-panel");
    QX::Settings& settings = editor.settings();

    auto toolbar = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::FlowLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeHorizontal);
    auto reload = KRLib::make_ref<KRUi::Button>("Reload settings", 0u, KRUi::Button::Standard);
    reload->addActionListener([this] { this->reload(); });
    reload_ = reload.get();
    toolbar->addChild(reload)->tooltip("Reload settings from disk");
    auto save = KRLib::make_ref<KRUi::Button>("Save settings", 0u, KRUi::Button::Standard);
    // Holds the settings by reference rather than the page. Since reload() loads into the same
    // object, a later save writes the reloaded values.
    save->addActionListener([&settings] { settings.save(); });
    save_ = save.get();
    toolbar->addChild(save)->tooltip("Save settings to disk");
    toolbar->addChild(KRLib::make_ref<KRUi::HSpacer>(20));

    auto tabs = KRLib::make_ref<KRUi::TabbedPane>(TabFlags);
    tabs_ = tabs.get();
    auto add = [&tabs](KRLib::Ref<KRUi::Component> page, char const* title, char const* style) {
        // Must come before the move below, after which `page` can't be used. For a scrolled page
        // the id lands on the scroll pane, not on its content.
        if (style) page->styleid(style);
        tabs->addTab(std::move(page), std::string(title));
    };
    // The order of these calls must match the Tab enumeration, because page() uses its values as
    // positions.
    add(scrolled(KRLib::make_ref<SettingsPanel>(editor, skins)), "Settings", nullptr);
    add(scrolled(KRLib::make_ref<OutputEditor>(editor)), "Outputs", nullptr);
    add(KRLib::make_ref<ProgramList<QX::Performance>>(editor), "Performances", "performances");
    add(KRLib::make_ref<ProgramList<QX::Program>>(editor), "Programs", "programs");
    add(KRLib::make_ref<PlacesList>(editor), "Places", nullptr);
    add(KRLib::make_ref<XControlList>(editor), "Ext. Controls", nullptr);
    add(KRLib::make_ref<AutoList>(editor), "Automation", nullptr);

    // The log is read only while its tab shows, and at once when it opens.
    std::size_t const logTab = tabs->count();
    // Seven tabs stand before this one, so the log page gets position 7, the value of LogTab.
    auto log = KRLib::make_ref<LogView>(editor);
    log_ = log.get();
    // The registration is the last member declared and so the first destroyed, ahead of the
    // pointers its listener uses.
    tabListener_ = tabs->selection()->listeners().add([this, logTab](KRUi::ListSelectionEvent const&) {
        bool const shown = tabs_->selection()->lastSelected() == logTab;
        log_->wantsIdle(shown);
        if (shown) log_->onIdle();
    });
    auto logPage = scrolled(log);
    logPage->styleclass("setup-panel");
    add(std::move(logPage), "Log", "log");
    add(KRLib::make_ref<AboutView>(editor), "About", nullptr);

    addChild(toolbar);
    addChild(tabs);
}

SetupPanel::~SetupPanel() = default;

KRUi::Component& SetupPanel::page(Tab tab) const { return *tabs_->tabs().at(tab); }

// The file's settings replace those in memory, undo steps keep theirs;
// every view of the settings and of the places follows, and new notes
// play at the reloaded quality, previews at the reloaded volume.
void SetupPanel::reload() {
    if (!KRUi::Dialogs::okCancel("Reload settings", "Really reload settings? All changes will be lost.", nullptr))
        return;
    QX::Settings& settings = editor_.settings();
    settings.load();
    // The plugin keeps its own quality and preview volume, so both are copied after the load and
    // before the notices go out. A stored volume of 80 becomes 0.8.
    editor_.plugin().quality = settings.quality;
    editor_.plugin().preview_volume() = float(settings.previewVolume.value()) / 100.f;
    editor_.notify(Editor::State::Settings, Editor::EditChange);
    // The places came from the file too: their lists follow only this.
    editor_.notify(Editor::State::Places, Editor::EditChange);
}

void install_setup_page(SkinsOf skins) {
    setup_area_factory([skins = std::move(skins)](WindowParts& parts) -> KRLib::Ref<KRUi::Component> {
        // Runs at each call of the factory, so whatever `skins` refers to must live as long as the
        // factory may be called.
        return KRLib::make_ref<SetupPanel>(parts.editor, skins(parts.editor));
    });
}

} // namespace QX::Ui
