// The "Main" page's column of program slots as a user uses it: one view
// per slot of the active performance in its order, views that survive
// slot-list edits and performance switches with their folds, the fold
// buttons, keys and expand-all button, the "New slot" menu of the free
// area, and the view state that outlives the window and a host's save and
// restore of the instance.
#include "tests/editor/slots/slotpanelfixture.h"

#include "editor/commands/performancecommands.h"
#include "editor/mapping/mapview.h"
#include "editor/slots/regionpanel.h"
#include "editor/slots/wavepanel.h"
#include "editor/sound/soundeditor.h"
#include "sampler/automationtargets.h"
#include "sampler/formats/quillostate.h"
#include "sampler/quillo.h"
#include "tests/support/testenv.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"

#include "platform/corefoundation/CoreFoundation.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace slotpanelfixture;
using editorfixture::BankImage;

// Which of the six panes show, as "ARP Groups ..." flags.
std::vector<bool> folds(View& v) {
    std::vector<bool> out;
    for (std::size_t n = 0; n < 6; ++n) out.push_back(v.pane(n).visible());
    return out;
}

} // namespace

TEST(SlotPanel, EveryViewStandsForItsSlotInThePerformancesOrder) {
    ColumnRig rig(3);
    SlotPanel& panel = rig.panel();
    EXPECT_EQ(rig.shown(), rig.order());
    EXPECT_EQ(panel.styleid(), "slots");
    EXPECT_GE(panel.minimalSize().x, SlotPanel::MinimalWidth);
    // Its own ground is green until a skin gives it another.
    {
        SlotPanel loose(rig.editor(), nullptr);
        EXPECT_EQ(loose.background().get(), KRUi::SolidColor::Green.get());
        EXPECT_EQ(KRUi::SolidColor::Green->color(), KRUi::Color::Green);
    }
    EXPECT_NE(panel.background().get(), KRUi::SolidColor::Green.get()) << "the skin's ground shows";
    View& v = rig.w().view(0);
    // The strip first, then the six panes, ARP ... Sounds, all but the
    // regions' folded away; their fold buttons carry "FB00" ... "FB05".
    EXPECT_EQ(v.children().front().get(), &v.strip());
    std::vector<std::string> const labels = {"ARP", "Groups", "Regions", "Waves", "Matrices", "Sounds"};
    for (std::size_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(labels[n]);
        EXPECT_EQ(dynamic_cast<KRUi::Label&>(*v.foldButton(n).content()).text(), labels[n]);
        EXPECT_EQ(v.foldButton(n).tag(), View::FoldTag + KRUi::Tag(n));
        EXPECT_EQ(v.pane(n).tag(), QX::Ui::slot_panes[n].tag);
        EXPECT_FALSE(v.pane(n).visible());
    }
    EXPECT_EQ(v.expandAll().tag(), View::FoldTag + 7);
    EXPECT_EQ(v.pane(0).styleid(), "arp-panel");
    EXPECT_NE(dynamic_cast<QX::Ui::SoundPanel*>(&v.pane(5)), nullptr);
    // Views lie one above the other.
    EXPECT_LT(onFrame(rig.w().view(0)).bottom, onFrame(rig.w().view(1)).top + 1);
}

// New slots get views of their own, moved slots keep theirs, and an undo
// takes a view away again.
TEST(SlotPanel, SlotListEditsReuseTheViewsOfSlotsThatStay) {
    ColumnRig rig(2);
    View* first = &rig.w().view(0);
    View* second = &rig.w().view(1);
    rig.w().click(first->foldButton(0));
    ASSERT_TRUE(first->pane(0).visible());
    BankImage const before(rig.bank());

    QX::Ui::newSlot(rig.editor());
    rig.w().settle();
    ASSERT_EQ(rig.panel().views().size(), 3u);
    EXPECT_EQ(rig.shown(), rig.order());
    EXPECT_EQ(&rig.w().view(0), first);
    EXPECT_EQ(&rig.w().view(1), second);
    // The new slot is the selected one: its view is the active editor.
    EXPECT_EQ(rig.editor().slotEditor(), &rig.w().view(2));

    {
        QX::Ui::Editing edit(rig.editor(), QX::Ui::Editor::State::SlotList);
        std::swap(rig.bank().current->slots[0], rig.bank().current->slots[1]);
    }
    rig.w().settle();
    EXPECT_EQ(&rig.w().view(0), second);
    EXPECT_EQ(&rig.w().view(1), first);
    EXPECT_TRUE(first->pane(0).visible()) << "the moved view kept its fold";

    rig.queue().undo();
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    ASSERT_EQ(rig.panel().views().size(), 2u);
    EXPECT_EQ(&rig.w().view(0), first);
}

TEST(SlotPanel, FoldButtonsKeysAndExpandAllShowAndRememberPanes) {
    ColumnRig rig(1);
    View& v = rig.w().view(0);
    using F = std::vector<bool>;
    F const none(6, false), all(6, true);
    // Nothing open: expand-all opens all six; off again hides them and
    // remembers all six.
    rig.w().click(v.expandAll());
    EXPECT_EQ(folds(v), all);
    EXPECT_TRUE(v.expandAll().state());
    rig.w().click(v.expandAll());
    EXPECT_EQ(folds(v), none);
    rig.w().click(v.expandAll());
    EXPECT_EQ(folds(v), all);
    rig.w().click(v.expandAll());

    // Opening one pane while expand-all is off forgets the others.
    rig.w().click(v.foldButton(5));
    EXPECT_EQ(folds(v), (F{false, false, false, false, false, true}));
    rig.w().click(v.expandAll());
    EXPECT_EQ(folds(v), none);
    rig.w().click(v.expandAll());
    EXPECT_EQ(folds(v), (F{false, false, false, false, false, true}));

    // The digit keys of a focused view: "2" ... "7" fold a pane, "0" is
    // expand-all.
    v.strip().takeFocus();
    rig.w().key(u'2');
    EXPECT_EQ(folds(v), (F{true, false, false, false, false, true}));
    EXPECT_TRUE(v.foldButton(0).state());
    rig.w().key(u'2');
    EXPECT_EQ(folds(v), (F{false, false, false, false, false, true}));
    rig.w().key(u'0');
    EXPECT_EQ(folds(v), none);
    rig.w().key(u'0');
    EXPECT_EQ(folds(v), (F{false, false, false, false, false, true}));
    rig.w().win->shot("slot-panel-sounds-open");
}

TEST(SlotPanel, TheNewSlotMenuOpensOnTheFreeAreaOnly) {
    ColumnRig rig(1);
    std::size_t const slots = rig.bank().current->slots.size();
    BankImage const before(rig.bank());
    // Over a view (here its group pane) the secondary button does not offer it.
    rig.w().click(rig.w().view(0).foldButton(1));
    rig.w().click(rig.w().view(0).pane(1), 0, appkit::Driver::Right);
    EXPECT_EQ(rig.bank().current->slots.size(), slots);
    int menus = 0;
    qxpanels::script(qxpanels::MenuAnswer{{"New slot"}, [&](NSMenu&) { ++menus; }});
    rig.w().win->click(rig.w().freeArea(), 0, appkit::Driver::Right);
    rig.w().settle();
    qxpanels::clearScript();
    EXPECT_EQ(menus, 1);
    ASSERT_EQ(rig.bank().current->slots.size(), slots + 1);
    EXPECT_EQ(rig.panel().views().size(), slots + 1);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(rig.panel().views().size(), slots);
}

// Switching to another performance and back gives the first one's column
// back as it was; a performance never shown gets fresh views.
TEST(SlotPanel, EachPerformanceKeepsItsColumnWhileTheWindowIsOpen) {
    ColumnRig rig(2);
    rig.w().click(rig.w().view(1).foldButton(3));
    QX::ProgramSlot* firstSlot = rig.order().front();
    QX::Ui::Editor& e = rig.editor();
    e.perfs().insert_at(1, true);
    rig.w().settle();
    ASSERT_EQ(rig.panel().views().size(), rig.other->slots.size());
    EXPECT_FALSE(rig.w().view(0).pane(3).visible());
    e.perfs().insert_at(0, true);
    rig.w().settle();
    ASSERT_EQ(rig.panel().views().size(), 2u);
    EXPECT_EQ(rig.w().view(0).slot().get(), firstSlot);
    EXPECT_TRUE(rig.w().view(1).pane(3).visible());
    EXPECT_FALSE(rig.w().view(0).pane(3).visible());
}

// A part of the window that holds an edit of the slot list open, as a
// control does while its gesture goes on; the edit closes as the part goes
// with the window.
struct HeldEdit : KRUi::Component {
    explicit HeldEdit(QX::Ui::Editor& editor) : edit(std::in_place, editor, QX::Ui::Editor::State::SlotList) {}
    std::optional<QX::Ui::Editing> edit;
};

// The window closes while the held edit has changed the slot list: the
// column hears of it as the edit closes, with the window half torn down,
// and rebuilds its views there; the styling they ask for holds the window
// going away, which must go once, and the column with it.
TEST(SlotPanel, TheWindowClosingWhileAnEditOfTheSlotListIsOpenGoesOnce) {
    ColumnRig rig(2);
    QX::Ui::Editor& e = rig.editor();
    // Ahead of the column, so that it goes while the column still stands.
    auto holder = KRLib::make_ref<KRUi::Component>();
    holder->addChild(KRLib::make_ref<HeldEdit>(e));
    rig.w().frame->insertChild(holder, rig.w().frame->children().front().get());
    QX::Performance& p = *e.bank().current;
    p.slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(5), p.slots.front()->program, 0));
    ASSERT_TRUE(e.editing());
    // The editor lets go of its window first, as a host's closing of the view does.
    QX::Ui::editor_window(e, nullptr);
    rig.w().close();
    EXPECT_FALSE(e.editing());
    EXPECT_EQ(e.bank().current->slots.size(), 3u);
}

namespace {

std::string const qxhostBin = std::string(QX_BIN_DIR) + "/qxhost";

CFPropertyListRef readPlist(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>(text.data()), CFIndex(text.size()));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    return plist;
}

// A host's class-info dictionary (the one a fresh qxhost instance saves)
// holding the state's bytes instead.
void writeClassInfo(std::vector<std::uint8_t> const& data, std::string const& seed, std::string const& path) {
    CFPropertyListRef plist = readPlist(seed);
    ASSERT_NE(plist, nullptr);
    CFMutableDictionaryRef dict = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    CFStringRef k = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    CFDataRef d = CFDataCreate(nullptr, data.data(), CFIndex(data.size()));
    CFDictionarySetValue(dict, k, d);
    CFDataRef bytes = CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    ASSERT_NE(bytes, nullptr);
    qxtest::writeFile(path, std::string(reinterpret_cast<char const*>(CFDataGetBytePtr(bytes)),
                                        std::size_t(CFDataGetLength(bytes))));
    for (CFTypeRef r : {CFTypeRef(plist), CFTypeRef(k), CFTypeRef(d), CFTypeRef(dict), CFTypeRef(bytes)}) CFRelease(r);
}

std::vector<std::uint8_t> readClassInfo(std::string const& path) {
    CFPropertyListRef plist = readPlist(path);
    std::vector<std::uint8_t> out;
    if (!plist) return out;
    CFStringRef k = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    if (auto v = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), k)))
        out.assign(CFDataGetBytePtr(v), CFDataGetBytePtr(v) + CFDataGetLength(v));
    CFRelease(k);
    CFRelease(plist);
    return out;
}

} // namespace

// Folds, selections and the active sound tab outlive the window, and the
// instance state a host saves and restores (qxhost --state-in/--state-out)
// carries them to the next window.
TEST(SlotPanel, TheViewStateSurvivesTheWindowAndTheHostsState) {
    QX::install_quillo_state();
    ColumnRig rig(2);
    QX::Ui::newSound(rig.w().view(0), "Second sound");
    rig.w().settle();
    // The second slot's button first: the open sound editor of the first
    // pushes the second slot down past the window's foot.
    rig.w().click(rig.w().view(1).foldButton(1));
    rig.w().click(rig.w().view(0).foldButton(5));
    rig.w().view(1).waves.insert_at(2, true);
    auto& sounds = dynamic_cast<QX::Ui::SoundPanel&>(rig.w().view(0).pane(5));
    ASSERT_GE(sounds.count(), 2u);
    sounds.select(std::size_t(0));
    rig.w().settle();
    auto check = [&](char const* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(rig.panel().views().size(), 2u);
        View& a = rig.w().view(0);
        View& b = rig.w().view(1);
        EXPECT_EQ(folds(a), (std::vector<bool>{false, false, false, false, false, true}));
        EXPECT_EQ(folds(b), (std::vector<bool>{false, true, false, false, false, false}));
        EXPECT_EQ(b.waves.anchor(), 2u);
        auto& tabs = dynamic_cast<QX::Ui::SoundPanel&>(a.pane(5));
        EXPECT_EQ(tabs.selected(), 0u);
        EXPECT_EQ(a.sounds.anchor(), 0u);
    };
    check("open");

    std::vector<std::uint8_t> const kept = rig.w().close();
    rig.w().open();
    rig.w().restore(kept);
    check("reopened");

    // The host saves the instance, a host process restores and saves it
    // again, and this instance loads that.
    rig.editor().loadViewState(rig.w().close());
    KRLib::IO::ByteStream out;
    ASSERT_TRUE(rig.q->storeChunk(out, "", true));
    out.flush();
    std::string const seed = (rig.dir / "seed.aupreset").string(), a = (rig.dir / "a.aupreset").string(),
                      b = (rig.dir / "b.aupreset").string();
    std::string log;
    ASSERT_EQ(qxtest::runCommand({qxhostBin, "render", QX_BUNDLE_DIR, "-o", (rig.dir / "s.wav").string(), "--seconds",
                                  "0.1", "--state-out", seed},
                                 &log),
              0)
        << log;
    writeClassInfo(out.data(), seed, a);
    ASSERT_EQ(qxtest::runCommand({qxhostBin, "render", QX_BUNDLE_DIR, "-o",
                                  (rig.dir / "x.wav").string(), "--seconds", "0.1", "--state-in", a, "--state-out", b},
                                 &log),
              0)
        << log;
    rig.editor().loadViewState({});
    std::vector<std::uint8_t> const restored = readClassInfo(b);
    ASSERT_FALSE(restored.empty());
    KRLib::IO::ByteInStream in(restored.data(), restored.size());
    ASSERT_TRUE(rig.q->loadChunk(in, "", true));
    rig.w().open();
    rig.w().restore(rig.editor().storeViewState());
    check("restored by the host");
}


// The "Main" page with two slots, panes folded open on each: the first
// shows its arpeggiator and regions, the second its groups and sounds.
TEST(SlotPanel, TheMainPageShowsTwoSlotsWithTheirOpenPanes) {
    ColumnRig rig(2);
    View& a = rig.w().view(0);
    View& b = rig.w().view(1);
    // With the first view's panes open the second view lies below the
    // window: its fold buttons are scrolled to before they are pressed.
    for (auto [view, n] : {std::pair{&a, 0}, std::pair{&a, 2}, std::pair{&b, 1}, std::pair{&b, 5}}) {
        view->foldButton(std::size_t(n)).makeVisible();
        rig.w().settle();
        rig.w().click(view->foldButton(std::size_t(n)));
        ASSERT_TRUE(view->pane(std::size_t(n)).visible()) << n;
    }
    rig.w().scroller().component()->makeVisible(KRUi::Rect(0, 0, 10, 10));
    rig.w().settle();
    TestImage const shot = rig.w().win->shot("main-page-two-slots");
    // Each open pane stands under its strip, inside its view, with ink on it.
    for (auto [view, n] : {std::pair{&a, 0}, std::pair{&a, 2}, std::pair{&b, 1}}) {
        SCOPED_TRACE(n);
        Rect const pane = onFrame(view->pane(std::size_t(n)));
        Rect const strip = onFrame(view->strip());
        EXPECT_GE(pane.top, strip.bottom);
        EXPECT_LE(pane.bottom, onFrame(*view).bottom + 0.5);
        Rect const visible = view->pane(std::size_t(n)).localToFrame(view->pane(std::size_t(n)).visibleArea());
        if (visible.height() > 4) {
            EXPECT_GT(countPixels(shot, visible, isInk), 10);
        }
    }
    // The views stack from the column's top, only the spacing apart, and
    // the column, taller than the window here, ends with the last view.
    Rect const column = onFrame(rig.panel());
    EXPECT_LT(onFrame(a).bottom, onFrame(b).top + 1);
    EXPECT_LE(onFrame(a).top - column.top, 10);
    EXPECT_LE(onFrame(b).top - onFrame(a).bottom, 10);
    EXPECT_LE(column.bottom - onFrame(b).bottom, 10);
}

// The key runs on the strip of the view that the deletion takes away: the
// view goes only after the edit's notifications and the key are done.
TEST(SlotPanel, ForwardDeleteDeletesTheSelectedSlotAndUndoBringsItBack) {
    ColumnRig rig(3);
    View& doomed = rig.w().view(1);
    // On the strip's own ground, clear of its fields, which take the key
    // themselves.
    KRUi::Rect const strip = doomed.strip().localToFrame(doomed.strip().area());
    rig.w().win->click(KRUi::Point(strip.left + 3, strip.top + 3));
    rig.w().win->run();
    ASSERT_EQ(rig.editor().slotEditor(), &doomed);
    QX::ProgramSlot* const going = doomed.slot().get();
    rig.w().key(char16_t(NSDeleteFunctionKey));
    ASSERT_EQ(rig.bank().current->slots.size(), 2u);
    EXPECT_EQ(rig.shown(), rig.order());
    for (auto const& s : rig.bank().current->slots) EXPECT_NE(s.get(), going);
    rig.w().key(u'z', NSEventModifierFlagCommand);
    ASSERT_EQ(rig.bank().current->slots.size(), 3u);
    EXPECT_EQ(rig.shown(), rig.order());
    EXPECT_EQ(rig.bank().current->slots.at(1).get(), going);
}

// The region map of a slot view outlines, while the window's preview
// places browsed sounds on the regions, the region they would replace.
TEST(SlotPanel, TheRegionMapOutlinesWhatThePreviewWouldReplace) {
    ColumnRig rig(1);
    View& v = rig.w().view(0);
    rig.w().click(v.foldButton(2));
    ASSERT_TRUE(v.pane(2).visible());
    auto& panel = dynamic_cast<QX::Ui::RegionPanel&>(v.pane(2));
    auto* map = dynamic_cast<QX::Ui::RegionEditor::MapView*>(panel.map().component());
    ASSERT_NE(map, nullptr);
    v.groups.insert_at(0, true);
    v.regions.insert_at(0, true);
    rig.w().settle();
    // The focus in the region table makes the regions what the preview
    // aims at.
    KRUi::Rect const region = map->bounds(v.region()->bounds);
    panel.table().component()->takeFocus();
    rig.w().settle();
    QX::Ui::Preview& preview = rig.editor().preview();
    KRUi::Point const edge = map->localToFrame(KRUi::Point(region.center().x, region.bottom - 1));
    TestImage const off = rig.w().win->shot("slotview-preview-off");
    preview.preload(true);
    map->invalid();
    rig.w().settle();
    ASSERT_EQ(preview.target(), QX::Ui::Preview::Target::Regions);
    TestImage const on = rig.w().win->shot("slotview-preview-on");
    EXPECT_FALSE(nearColor(off.at(int(edge.x), int(edge.y)), on.at(int(edge.x), int(edge.y)), 24))
        << "no preview outline on the region";
    preview.preload(false);
}

// The wheel over a slot's strip scrolls the column: the view takes no
// wheel it has no use for.
TEST(SlotPanel, TheWheelOverASlotScrollsTheColumn) {
    ColumnRig rig(4);
    for (View* v : rig.panel().views()) v->toggler().value(KRUi::Value(true));
    rig.w().settle();
    auto const& rows = rig.w().scroller().viewport().vertical();
    ASSERT_GT(rows->maxValue(), 0) << "the column does not scroll";
    ASSERT_EQ(rows->typeValue(), 0);
    rig.w().win->wheel(rig.w().ground(rig.w().view(0)), -3);
    rig.w().settle();
    EXPECT_GT(rows->typeValue(), 0) << "the wheel did not reach the column";
}

namespace {

// Whether the component and everything under it wear the window's skin.
bool styledBy(KRUi::Component const& c, std::int32_t skin) {
    if (c.styleStamp() != skin) return false;
    for (auto const& child : c.children())
        if (!styledBy(*child, skin)) return false;
    return true;
}

std::vector<bool> made(View const& v) {
    std::vector<bool> out;
    for (std::size_t n = 0; n < 6; ++n) out.push_back(v.paneMade(n));
    return out;
}

} // namespace

// A column of many slots opens at the cost of their strips: a sub-panel is
// made the first time it is shown, by its fold button, its key or
// expand-all, and it is then styled and measured as if the window had
// held it from the start.
TEST(SlotPanel, ASubPanelIsMadeWhenItFirstShows) {
    ColumnRig rig(3);
    std::vector<bool> const none(6, false);
    for (View* v : rig.panel().views()) EXPECT_EQ(made(*v), none);
    // The stamp of the look the window styles with (its skin, else the
    // toolkit's own).
    std::int32_t const skin = rig.w().frame->styleStamp();

    struct Case {
        char const* how;
        std::size_t view, pane;
        std::function<void(View&)> show;
    };
    std::vector<Case> const cases = {
        {"fold button", 0, 3, [&](View& v) { rig.w().click(v.foldButton(3)); }},
        {"digit key", 1, 1,
         [&](View& v) {
             v.strip().takeFocus();
             rig.w().key(u'3');
         }},
        {"expand-all", 2, 5,
         [&](View& v) {
             v.strip().makeVisible();
             rig.w().settle();
             rig.w().click(v.expandAll());
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.how);
        View& v = rig.w().view(c.view);
        c.show(v);
        ASSERT_TRUE(v.paneMade(c.pane));
        KRUi::Component& pane = v.pane(c.pane);
        EXPECT_TRUE(pane.visible());
        EXPECT_EQ(pane.tag(), QX::Ui::slot_panes[c.pane].tag);
        EXPECT_EQ(pane.styleid(), QX::Ui::slot_panes[c.pane].styleid);
        EXPECT_TRUE(styledBy(pane, skin)) << "made outside the window's look";
        // Measured under the look it joined with: styling it again and
        // measuring it whole changes nothing.
        KRUi::Point const size = pane.cachedMinimalSize();
        EXPECT_GT(size.y, 0);
        if (KRLib::Ref<KRUi::Skin> const own = rig.w().frame->skin())
            own->apply(pane);
        else
            KRUi::LookAndFeel::apply(pane);
        pane.recomputeSize(true);
        EXPECT_EQ(pane.cachedMinimalSize(), size);
    }
    // The digit key made only its own pane; expand-all made all six.
    EXPECT_EQ(made(rig.w().view(0)), (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_EQ(made(rig.w().view(1)), (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(made(rig.w().view(2)), std::vector<bool>(6, true));
}

// A sub-panel's own view state (here the wave panel's active tab) comes
// back in the next window, whose panes are not made yet when the state
// arrives (the fold buttons, which come first, would make them too late);
// panes never made stay unmade.
TEST(SlotPanel, TheStateOfAMadeSubPanelComesBackBeforeItIsShown) {
    for (bool const shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "folded away");
        ColumnRig rig(2);
        View& v = rig.w().view(0);
        rig.w().click(v.foldButton(3));
        auto& waves = dynamic_cast<QX::Ui::WavePanel&>(v.pane(3));
        ASSERT_EQ(waves.tabs().selected(), 0u);
        waves.tabs().select(1);
        rig.w().settle();
        if (!shown) rig.w().click(v.foldButton(3));
        ASSERT_EQ(v.pane(3).visible(), shown);

        std::vector<std::uint8_t> const kept = rig.w().close();
        rig.w().open();
        EXPECT_EQ(made(rig.w().view(0)), std::vector<bool>(6, false));
        rig.w().restore(kept);
        View& again = rig.w().view(0);
        EXPECT_EQ(made(rig.w().view(1)), std::vector<bool>(6, false));
        EXPECT_EQ(made(again), (std::vector<bool>{false, false, false, true, false, false}));
        EXPECT_EQ(again.pane(3).visible(), shown);
        EXPECT_EQ(dynamic_cast<QX::Ui::WavePanel&>(again.pane(3)).tabs().selected(), 1u);
    }
}

namespace {

// Where every shown part of a component lies in the window, in tree order.
std::vector<KRUi::Rect> shownLayout(KRUi::Component const& c) {
    std::vector<KRUi::Rect> out;
    if (!c.visible()) return out;
    out.push_back(onFrame(c));
    for (auto const& child : c.children())
        for (KRUi::Rect const& r : shownLayout(*child)) out.push_back(r);
    return out;
}

} // namespace

// A sub-panel made the first time it shows lays out, and lays out the
// column, exactly as one made with its view: its sizes are measured under
// the window's look, and the panes still folded away take no room, made or
// not. The sound panel also gets a new sound first: the panel made with
// the view adds its tab while it is already styled, and shows its page
// alone, as the panel made later does.
TEST(SlotPanel, ASubPanelMadeWhenItFirstShowsLaysOutAsOneMadeWithItsView) {
    struct Case {
        char const* what;
        std::vector<int> opened; // fold buttons in order; -1 expand-all
    };
    for (Case const& c : {Case{"waves", {3}}, Case{"waves, then sounds", {3, 5}}, Case{"sounds, then waves", {5, 3}},
                          Case{"expand-all", {-1}}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<KRUi::Rect>> layouts;
        for (bool const upFront : {false, true}) {
            ColumnRig rig(2);
            View& v = rig.w().view(0);
            if (upFront) {
                for (std::size_t n = 0; n < QX::Ui::slot_panes.size(); ++n) v.pane(n);
                rig.w().settle();
            }
            QX::Ui::newSound(v, "Added");
            rig.w().settle();
            for (int fold : c.opened) rig.w().click(fold < 0 ? v.expandAll() : v.foldButton(std::size_t(fold)));
            layouts.push_back(shownLayout(rig.panel()));
        }
        EXPECT_EQ(layouts[0], layouts[1]);
    }
}

// Only the program chooser, the region map and table and the matrix grid
// aim the file browser's preview: the focus anywhere else in a slot view
// aims it at nothing. The beat slicer's controls, and the sound's pan,
// glide and velocity controls (mapped under the targets 1 to 3), made
// browsed files preview into the slot, its regions or its cells.
TEST(SlotPanel, OnlyThePreviewTargetsAimThePreview) {
    ColumnRig rig(1);
    View& v = rig.w().view(0);
    rig.w().click(v.foldButton(3));
    rig.w().click(v.foldButton(5));
    auto& waves = dynamic_cast<QX::Ui::WavePanel&>(v.pane(3));
    v.waves.insert_at(0, true);
    rig.w().settle();
    QX::Ui::Preview& preview = rig.editor().preview();
    preview.preload(true);
    using Target = QX::Ui::Preview::Target;
    auto aimOf = [&](KRUi::Component& c) {
        rig.w().win->frame->focus(nullptr);
        rig.w().settle();
        c.takeFocus();
        rig.w().settle();
        EXPECT_EQ(rig.w().win->frame->focused(), &c);
        return preview.target();
    };
    ASSERT_EQ(aimOf(v.strip().chooser()), Target::Slot);
    rig.w().click(v.foldButton(4));
    KRUi::Component* grid = v.pane(4).descendantTagged(3);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(aimOf(*grid), Target::Cells);
    using Field = QX::Ui::SlicerControls::Field;
    for (Field f : {Field::Slices, Field::Threshold, Field::Smoothing, Field::PeakFilter}) {
        SCOPED_TRACE(int(f));
        EXPECT_EQ(aimOf(waves.slicer().slider(f)), Target::None);
    }
    EXPECT_EQ(aimOf(waves.slicer().toggle(QX::Ui::SlicerControls::Scheme::Beat)), Target::None);
    for (QX::Mapped m : {QX::Mapped::Pan, QX::Mapped::Glide, QX::Mapped::Velocity}) {
        SCOPED_TRACE(int(m));
        KRUi::Component* control = v.pane(5).descendantTagged(KRUi::Tag(m));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(aimOf(*control), Target::None);
    }
    preview.preload(false);
}
