// The "Settings" page of the editor window as a user opens it: its nine
// tabs in order with the first one shown (a picture of each), the buttons
// that save the settings to "settings.ini" and reload them from it, and
// the log tab, which reads the instance's log only while it shows.
#include "tests/editor/setup/setupfixture.h"

#include "editor/browser/filepanel.h"
#include "editor/commands/places.h"
#include "editor/setup/placeslist.h"
#include "editor/window/models.h"
#include "sampler/settings.h"
#include "tests/support/testenv.h"
#include "ui/idletask.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace setupfixture;
using QX::Ui::four_cc;

std::string fileText(std::string const& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ini line of a key, without its line end; empty when missing.
std::string iniLine(std::string const& text, std::string const& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line;
    return {};
}

void replaceLine(std::string const& path, std::string const& key, std::string const& value) {
    std::string text = fileText(path);
    std::string const line = iniLine(text, key);
    ASSERT_FALSE(line.empty()) << key << " is not in " << path;
    text.replace(text.find(line), line.size(), key + "=" + value);
    std::ofstream(path, std::ios::trunc) << text;
}

} // namespace

TEST(SetupPage, OpensOnItsSettingsTabWithNineTabsEachShownAlone) {
    PageRig rig;
    ASSERT_NE(rig.page, nullptr) << "the window's settings area is no setup page";
    KRUi::TabbedPane& tabs = rig.page->tabs();
    struct Case {
        SetupPanel::Tab tab;
        char const* title;
        char const* style; // the page's style id
        char const* picture;
    } const cases[] = {
        {SetupPanel::SettingsTab, "Settings", "", "setup-settings"},
        {SetupPanel::OutputsTab, "Outputs", "", "setup-outputs"},
        {SetupPanel::PerformancesTab, "Performances", "performances", "setup-performances"},
        {SetupPanel::ProgramsTab, "Programs", "programs", "setup-programs"},
        {SetupPanel::PlacesTab, "Places", "places", "setup-places"},
        {SetupPanel::XControlsTab, "Ext. Controls", "xcontrols", "setup-xcontrols"},
        {SetupPanel::AutomationTab, "Automation", "autoparams", "setup-automation"},
        {SetupPanel::LogTab, "Log", "log", "setup-log"},
        {SetupPanel::AboutTab, "About", "about", "setup-about"},
    };
    ASSERT_EQ(tabs.count(), std::size(cases));
    EXPECT_EQ(tabs.selected(), 0u) << "a new page shows its first tab";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(static_cast<KRUi::Label&>(*tabs.tabButton(c.tab).content()).text(), c.title);
        EXPECT_EQ(rig.page->page(c.tab).styleid(), c.style);
        rig.tab(c.tab);
        EXPECT_EQ(tabs.selected(), std::size_t(c.tab));
        for (Case const& other : cases)
            EXPECT_EQ(rig.page->page(other.tab).visible(), other.tab == c.tab) << other.title;
        TestImage const shot = rig.win.shot(c.picture);
        // Something is drawn on the page that shows.
        EXPECT_GT(countPixels(shot, onFrame(rig.page->page(c.tab)), isInk), 20);
    }

    // Built again, the page shows "Settings" whatever showed before.
    rig.ui.view().frame = {};
    PageRig again;
    EXPECT_EQ(again.page->tabs().selected(), 0u);
}

// Under the product's look the about text starts at the page's top left
// instead of floating in its middle.
TEST(SetupPage, TheAboutTextStartsAtThePagesTopLeft) {
    PageRig rig;
    ASSERT_TRUE(rig.win.useDefaultSkin());
    rig.tab(SetupPanel::AboutTab);
    rig.win.shot("setup-about-skinned");
    KRUi::Rect const page = onFrame(rig.page->page(SetupPanel::AboutTab));
    KRUi::Rect const text = onFrame(rig.content<SetupPanel::AboutView>(SetupPanel::AboutTab).text());
    EXPECT_LE(text.left - page.left, 10);
    EXPECT_LE(text.top - page.top, 10);
}

TEST(SetupPage, SaveWritesTheFileAndReloadAnsweredYesReadsItBack) {
    PageRig rig;
    Alerts alerts;
    QX::Settings& s = rig.ui.settings();
    std::string const file = s.file().path();
    s.enableTooltips = true;
    s.quality.value(0);
    rig.q->quality = s.quality;

    // Saving asks nothing and writes even what did not change.
    std::filesystem::remove(file);
    rig.click(rig.page->saveButton());
    EXPECT_TRUE(alerts.shown.empty());
    std::string const saved = fileText(file);
    EXPECT_EQ(iniLine(saved, "EnableTooltips"), "EnableTooltips=true");

    // A change in memory, and one in the file behind the page's back.
    s.enableTooltips = false;
    replaceLine(file, "Quality", "3");
    replaceLine(file, "PreviewVolume", "40");
    float const volume = rig.q->preview_volume().value();

    struct Step {
        char const* answer;
        bool tooltips;
        int quality;  // the instance's default playback quality
        float volume; // of the previews
    } const steps[] = {{"Cancel", false, 0, volume}, {"Yes", true, 3, 0.4f}};
    std::size_t const undoSteps = rig.queue().size();
    for (Step const& step : steps) {
        SCOPED_TRACE(step.answer);
        alerts.answer(step.answer);
        rig.click(rig.page->reloadButton());
        ASSERT_EQ(alerts.shown.size(), std::size_t(&step - steps + 1));
        EXPECT_EQ(alerts.shown.back().title, "Reload settings");
        EXPECT_EQ(alerts.shown.back().text, "Really reload settings? All changes will be lost.");
        EXPECT_EQ(bool(s.enableTooltips), step.tooltips);
        EXPECT_EQ(rig.q->quality.value(), step.quality) << "new notes play at the reloaded quality";
        EXPECT_FLOAT_EQ(rig.q->preview_volume().value(), step.volume) << "previews play at the reloaded volume";
        EXPECT_EQ(rig.queue().size(), undoSteps) << "a reload is no undo step";
    }
    // The settings rows show what the file gave.
    auto& panel = rig.content<SetupPanel::SettingsPanel>(SetupPanel::SettingsTab);
    rig.win.run();
    EXPECT_TRUE(static_cast<KRUi::Button*>(panel.row(38).widgets.front())->state()) << "Enable tooltips";
    s.previewVolume = 100;
    rig.q->preview_volume() = 1.f;
}

QX::Ui::FilePanel* fileBrowser(KRUi::Component& c) {
    if (auto* panel = dynamic_cast<QX::Ui::FilePanel*>(&c)) return panel;
    for (auto const& child : c.children())
        if (QX::Ui::FilePanel* found = fileBrowser(*child)) return found;
    return nullptr;
}

// The places are settings too: a reload gives every view of them the
// places of the file, and no place list keeps a selection of rows that
// now hold other places.
TEST(SetupPage, AReloadShowsThePlacesOfTheFile) {
    PageRig rig;
    Alerts alerts;
    QX::Settings& s = rig.ui.settings();
    s.places.clear();
    s.save();
    std::filesystem::create_directories(rig.dir / "Drums");
    KRLib::VFS::ItemRef const drums = KRLib::VFS::open(KRLib::URL(KRLib::FS::Filename((rig.dir / "Drums").string())));
    QX::Ui::togglePlace(rig.editor(), drums);
    ASSERT_EQ(s.places.size(), 1u);
    QX::Ui::FilePanel* browser = fileBrowser(*rig.frame);
    ASSERT_TRUE(browser);
    std::size_t const fixed = browser->places().fixed().size();
    ASSERT_EQ(browser->places().rows(), fixed + 1);
    rig.tab(SetupPanel::PlacesTab);
    auto& places = rig.content<SetupPanel::PlacesList>(SetupPanel::PlacesTab);
    places.model().selection().insert_at(0);

    alerts.answer("Yes");
    rig.click(rig.page->reloadButton());
    EXPECT_TRUE(s.places.empty());
    EXPECT_EQ(browser->places().rows(), fixed) << "the file browser lists a place the settings no longer hold";
    EXPECT_TRUE(places.model().selection().empty()) << "the places tab keeps a selection of rows it no longer has";
    EXPECT_EQ(places.table().rows(), 0u);
    s.places.clear();
}

// A log with nothing in it says so, in letters on its ground, until the
// first line comes.
TEST(SetupPage, AnEmptyLogSaysItIsEmpty) {
    PageRig rig;
    SetupPanel::LogView& log = rig.page->logView();
    rig.tab(SetupPanel::LogTab);
    ASSERT_EQ(log.text(), "") << "the instance logged before the test";
    KRUi::Rect const place = log.localToFrame(KRUi::Rect(KRUi::Point(), log.area().size()));
    // The ink of the first line's height, left of the view's middle.
    auto ink = [&](TestImage const& shot) {
        KRUi::Rect const line(place.left, place.top, place.left + place.width() / 2, place.top + 20);
        Rgba const ground = shot.at(int(place.right) - 3, int(place.bottom) - 3);
        int n = 0;
        for (int y = int(line.top); y < int(line.bottom); ++y)
            for (int x = int(line.left); x < int(line.right); ++x) {
                Rgba const p = shot.at(x, y);
                n += std::max({std::abs(p.r - ground.r), std::abs(p.g - ground.g), std::abs(p.b - ground.b)}) > 100;
            }
        return n;
    };
    int const empty = ink(rig.win.shot("setup-log-empty"));
    EXPECT_GT(empty, 100) << "the empty log says nothing";
    rig.q->logger.info("x");
    KRUi::IdleUpdater::shared().tick();
    rig.win.run();
    EXPECT_EQ(log.text(), "[INFO] x\n");
    EXPECT_LT(ink(rig.win.shot("setup-log-one-line")), empty / 2) << "the line and the empty log's words at once";
}

TEST(SetupPage, TheLogTabReadsTheInstancesLogOnlyWhileItShows) {
    PageRig rig;
    SetupPanel::LogView& log = rig.page->logView();
    auto shows = [&](std::string const& line) { return log.text().find(line) != std::string::npos; };

    // One tick of the shared idle timer, which the tests turn themselves.
    auto tick = [] { KRUi::IdleUpdater::shared().tick(); };
    rig.q->logger.info("before the log tab opened");
    tick();
    EXPECT_FALSE(log.wantsIdle());
    rig.tab(SetupPanel::LogTab);
    EXPECT_TRUE(log.wantsIdle());
    EXPECT_TRUE(shows("[INFO] before the log tab opened")) << log.text();

    // While it shows, new lines arrive on the idle ticks; warnings and
    // errors have a display of their own.
    rig.q->logger.info("while it shows");
    rig.q->logger.warn("a warning");
    rig.q->logger.error("an error");
    tick();
    tick();
    EXPECT_TRUE(shows("[INFO] while it shows")) << log.text();
    EXPECT_FALSE(shows("a warning"));
    EXPECT_FALSE(shows("an error"));
    rig.win.shot("setup-log-lines");

    // Another tab stops the reading; the log goes on filling meanwhile.
    rig.tab(SetupPanel::AboutTab);
    EXPECT_FALSE(log.wantsIdle());
    for (int i = 0; i < 130; ++i) rig.q->logger.info("line {}", i);
    tick();
    tick();
    EXPECT_FALSE(shows("line 0")) << "the hidden log was read";
    rig.tab(SetupPanel::LogTab);
    std::string const text = log.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 120) << "the latest 120 lines";
    EXPECT_EQ(text.rfind("[INFO] line 10\n", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("[INFO] line 129\n"), std::string::npos);
    rig.win.run();
    tick();
    rig.win.run();
    // The newest line is in view.
    KRUi::Rect const visible = log.visibleArea();
    EXPECT_GE(visible.bottom + 1, log.area().bottom);
}
