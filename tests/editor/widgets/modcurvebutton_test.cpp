// The modulation curve button: its picture follows the curve's shape
// through the editor's polling, its shape model refuses writes, and a
// click opens the curve's editor in a pop-up placed at its corner.
#include "editor/widgets/modcurvebutton.h"

#include "editor/core/replaceactions.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"
#include "ui/macos/platformframe.h"

#include <gtest/gtest.h>

using namespace KRUi;
namespace Curve = ZEZuvu::Modulation::Curve;
using Button256 = QX::Ui::ModCurveButton<QX::Modulation::Entry, Curve::ModMapping>;
using Button128 = QX::Ui::ModCurveButton<QX::ProgramSlot, Curve::VelMapping>;

namespace {

// A strip of 16 pictures: frame f fills its area with the grey 16·f.
class GreyStrip : public Background {
public:
    using Background::paint;
    // Frame 3 gives grey 48 and frame 15 gives 240, so the 16 frames stay distinct and below the
    // clamp at 255.
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass) const override {
        const auto v = std::uint8_t(std::clamp(frame * 16, 0, 255));
        g.fillColor(Color(v, v, v, 255));
        g.drawRect(r, Filled);
    }
    Point size() const override { return {16, 16}; }
    int length() const override { return 16; }
    Resize resizeFlags() const override { return ResizeNone; }
};

// The callbacks given to the button capture this setup's address, so it must not be copied or
// moved. The window comes after the rig and the curve and is destroyed before them, while what the
// button refers to still exists.
struct CurveSetup {
    editorfixture::EditorRig rig;
    Curve::ModCurveRef curve = Curve::ModMapping::curve(Curve::Linear);
    WidgetWindow win{Point(80, 60)};
    Button256* button = nullptr;
    int opened = 0;
    CurveSetup() {
        auto made = KRLib::make_ref<Button256>(
            rig.editor(), [this]() -> Curve::ModCurveRef& { return curve; }, false, QX::Ui::modcurve_detail::IconOnly,
            [this](QX::Ui::Editor&, Button256::Accessor const& access, bool) {
                ++opened;
                // Compares the curve reached through the accessor passed to the pop-up with the
                // setup's own, so a copy would fail here. The plain 50 by 30 component returned
                // below stands in for the real curve editor.
                EXPECT_EQ(access().get(), curve.get()) << "the pop-up edits the same curve";
                auto c = KRLib::make_ref<Component>();
                c->area(Rect(0, 0, 50, 30), true, true);
                return c;
            });
        button = &win.put(made, Rect(40, 20, 70, 50));
        button->label().icon(KRLib::make_ref<GreyStrip>());
        win.open();
    }
    // What the middle of the button shows: the grey of the frame painted.
    int shownFrame(std::string const& name) {
        TestImage img = win.shot(name);
        // Adding 8 before the division rounds to the nearest frame: a red value from 40 to 55
        // reads as frame 3, so small colour shifts in rendering do not change the answer.
        return (img.at(55, 35).r + 8) / 16;
    }
    // Replaces the curve behind the editor's back. The button learns of it from a later
    // notification or idle tick, which the caller has to provide.
    void shape(int s) {
        curve = Curve::ModMapping::curve(s);
    }
};

} // namespace

TEST(ModCurveButton, ThePictureIsTheFrameOfTheShape) {
    CurveSetup s;
    EXPECT_EQ(s.button->styleid(), "mod-curve");
    struct Case {
        int shape; // -2: no mapping
        // The frame is the shape's number plus one, which leaves frame 0 for no mapping: shape 2
        // shows frame 3, shape 13 shows frame 14. The -2 is a marker of this table; the model
        // itself reports -1 for an empty curve.
        int frame;
    } const cases[] = {{Curve::Linear, 1}, {Curve::User, 15}, {2, 3}, {13, 14}, {-2, 0}};
    for (auto const& c : cases) {
        if (c.shape == -2) s.curve = Curve::ModCurveRef();
        else s.shape(c.shape);
        // The curve was swapped without an edit, so the change has to be announced by hand.
        s.rig.editor().notify(QX::Ui::Editor::State::BankParams, QX::Ui::Editor::EditChange);
        {
            QX::Ui::Editing edit(s.rig.editor(), QX::Ui::Editor::State::BankParams, "");
            s.rig.bank().quality = c.shape % 2 ? QX::Quality::Offline1 : QX::Quality::Normal;
        }
        s.rig.editor().onIdle();
        EXPECT_EQ(s.button->label().iconFrame(), c.frame) << c.shape;
        // Adding 2 keeps the number in the picture's name from going negative: the case without a
        // mapping, -2, is saved as shape0. The painted frame is checked as well as the label's
        // frame number, since the number could be right while the old picture stays on screen.
        EXPECT_EQ(s.shownFrame("modcurvebutton-shape" + std::to_string(c.shape + 2)), c.frame) << c.shape;
    }
}

TEST(ModCurveButton, OnlyTheShapeMovesThePictureAndUndoTakesItBack) {
    CurveSetup s;
    s.curve = Curve::ModMapping::curve(Curve::User);
    {
        QX::Ui::Editing edit(s.rig.editor(), QX::Ui::Editor::State::BankParams, "");
        s.rig.bank().quality = QX::Quality::Offline1;
    }
    s.rig.editor().onIdle();
    int changes = 0;
    // Registered after the first idle tick, so the move from the initial Linear curve to User is
    // not counted.
    KRLib::notification_registration watch = s.button->shapeModel()->listeners().add([&](ValueModelEvent const& e) {
        if (e.code == ValueModel::Changed) ++changes;
    });
    // Steps and smoothing of a User curve are no change of its picture.
    s.rig.editor().run(std::make_unique<QX::Ui::LambdaAction>(
        "steps", QX::Ui::Editor::State::BankParams, true,
        [&] {
            // The curve is altered in place and stays the same object with the same shape. A
            // button that compared anything beyond the shape would report a change here. The empty
            // undo function is enough, because the single undo below takes back the later shape
            // step.
            s.curve->load_steps(std::vector<signed char>{1, 2, 3, 4});
            s.curve->table.smooth = !s.curve->table.smooth;
        },
        [] {}));
    s.rig.editor().onIdle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.shownFrame("modcurvebutton-user"), 15);

    const int repaints = s.button->label().invalidations();
    // Shape 4 must show as frame 5 once polled, and the second function restores User, frame 15,
    // on undo.
    s.rig.editor().run(std::make_unique<QX::Ui::LambdaAction>(
        "shape", QX::Ui::Editor::State::BankParams, true, [&] { s.curve->shape = Curve::Shape(4); },
        [&] { s.curve->shape = Curve::User; }));
    // Running the action changes the curve at once, but the model compares shapes on the idle
    // tick, so its listeners have heard nothing yet.
    EXPECT_EQ(changes, 0) << "not before the idle tick";
    s.rig.editor().onIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_GT(s.button->label().invalidations(), repaints) << "the new picture is painted";
    EXPECT_EQ(s.shownFrame("modcurvebutton-log1"), 5);
    s.rig.editor().queue().undo();
    // Undo also needs a tick before the picture follows, just as the edit did.
    s.rig.editor().onIdle();
    EXPECT_EQ(s.shownFrame("modcurvebutton-undone"), 15);
}

TEST(ModCurveButton, TheShapeModelRefusesWrites) {
    CurveSetup s;
    s.shape(Curve::Linear);
    auto const& model = *s.button->shapeModel();
    try {
        // The try block is there to check the message as well as the type. FAIL leaves the test by
        // returning, so the handler does not swallow it.
        s.button->shapeModel()->typeValue(3);
        FAIL() << "a write was taken";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string(e.what()), "read-only value");
    }
    EXPECT_THROW(s.button->shapeModel()->value(Value(std::string("4"))), std::runtime_error);
    EXPECT_EQ(s.curve->shape, Curve::Linear);
    // The range from -1 for no mapping to 14 for User holds 16 values, one for each frame of the
    // strip.
    EXPECT_EQ(model.minValue(), -1);
    EXPECT_EQ(model.maxValue(), 14);
}

TEST(ModCurveButton, AClickOpensTheCurveEditorAtTheCornerAndActivatingTheOwnerClosesIt) {
    CurveSetup s;
    s.win.click(Point(55, 35));
    s.win.run();
    EXPECT_EQ(s.opened, 1);
    ASSERT_NE(s.button->popup(), nullptr);
    EXPECT_TRUE(s.button->popup()->isOpen());
    s.win.click(Point(55, 35));
    s.win.run();
    EXPECT_EQ(s.opened, 2) << "a second click opens a fresh pop-up";
    // The activation is sent by hand, so the pop-up closes from the owner's event and not from a
    // further click.
    s.win.frame->events().notify(std::string(Frame::Activated));
    EXPECT_EQ(s.button->popup(), nullptr);
}

// The pop-up's bottom right corner goes to the given corner, and the result is in window
// coordinates. With corner (300, 200) and size 100 by 50, left is 200 and top is 150. With corner
// (50, 30) they would be -50 and -20, so they are raised to the screen's edge, which is minus the
// window's position: -20 and -10 for a window at (20, 10).
TEST(ModCurveButton, PopupsStayOnTheScreen) {
    struct Case {
        Point corner, window;
        Rect expected;
    } const cases[] = {
        {{300, 200}, {100, 100}, Rect(200, 150, 300, 200)},
        {{50, 30}, {0, 0}, Rect(0, 0, 100, 50)},
        {{50, 30}, {20, 10}, Rect(-20, -10, 80, 40)},
    };
    for (auto const& c : cases) {
        Rect r = Button256::placement(c.corner, Point(100, 50), c.window, Point(1000, 800));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(ModCurveButton, UnipolarCurvesTakeTheCurveStyle) {
    editorfixture::EditorRig rig;
    Curve::VelCurveRef curve;
    // The flag set to true selects the "curve" style, where the setup above passes false and gets
    // "mod-curve". The curve stays empty, hence the -1.
    auto b = KRLib::make_ref<Button128>(rig.editor(), [&]() -> Curve::VelCurveRef& { return curve; }, true);
    EXPECT_EQ(b->styleid(), "curve");
    EXPECT_EQ(b->shapeModel()->typeValue(), -1);
}

// A window opened from inside the pop-up (a menu, a dialog) takes the keys
// without leaving the pop-up: it stays. Another window taking them closes it.
TEST(ModCurveButton, AWindowOpenedFromInsideThePopupKeepsItOpen) {
    CurveSetup s;
    s.win.click(Point(55, 35));
    s.win.run();
    Frame* popup = s.button->popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->children().size(), 1u);
    // Building the frame on the pop-up's content is what makes it count as inside; the later frame
    // has no such parent and closes the pop-up.
    auto inner = KRLib::make_ref<Frame>(popup->children().front().get());
    inner->open(Rect(0, 0, 40, 20), nullptr, OpenMode::Undecorated, CenterRelative::None);
    s.win.run();
    // Without the keys having really moved to the new window, the pop-up staying open would prove
    // nothing.
    ASSERT_EQ(PlatformFrame::focus(), inner.get());
    EXPECT_EQ(s.button->popup(), popup) << "the pop-up closed under a window of its own";
    inner->close();
    s.win.run();

    auto other = KRLib::make_ref<Frame>();
    other->open(Rect(0, 0, 40, 20), nullptr, OpenMode::Undecorated, CenterRelative::None);
    s.win.run();
    ASSERT_EQ(PlatformFrame::focus(), other.get());
    EXPECT_EQ(s.button->popup(), nullptr) << "the pop-up outlived the user's turn to another window";
    other->close();
}

// Escape in the pop-up closes it, as it closes every pop-up of the window,
// and the keys go back to the window the button stands in; keys the pop-up
// takes for itself do not.
TEST(ModCurveButton, EscapeInThePopupClosesIt) {
    CurveSetup s;
    s.win.click(Point(55, 35));
    s.win.run();
    // Keeps the frame alive after the button drops it, because isOpen is still asked of it at the
    // end.
    KRLib::Ref<Frame> const held(s.button->popup());
    Frame* popup = held.get();
    ASSERT_NE(popup, nullptr);
    id window = popup->platform().window();
    ASSERT_NE(window, nullptr);
    std::u16string const other(1, u'a');
    // An ordinary key goes first, so that the closing below can be put down to Escape and not to
    // just any key press.
    s.win.driver.keyDown(window, other, other, 0, 0);
    s.win.driver.keyUp(window, other, other, 0, 0);
    s.win.run();
    EXPECT_EQ(s.button->popup(), popup) << "another key closed the pop-up";
    std::u16string const escape(1, char16_t(27));
    s.win.driver.keyDown(window, escape, escape, 53, 0);
    s.win.driver.keyUp(window, escape, escape, 53, 0);
    s.win.run();
    EXPECT_EQ(s.button->popup(), nullptr) << "Escape left the pop-up open";
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(PlatformFrame::focus(), s.win.frame.get());
}

// The window's undo and redo keys work in the pop-up too, which is a window
// of its own: the curve edited there is taken back as it is in the window.
TEST(ModCurveButton, TheUndoAndRedoKeysWorkInThePopup) {
    CurveSetup s;
    QX::Bank& bank = s.rig.bank();
    QX::Quality const before = bank.quality;
    {
        QX::Ui::Editing edit(s.rig.editor(), QX::Ui::Editor::State::BankParams);
        bank.quality = QX::Quality::Offline1;
    }
    // With exactly one step in the queue, the undo key can take back nothing but this change of
    // quality.
    ASSERT_EQ(s.rig.editor().queue().size(), 1u);
    s.win.click(Point(55, 35));
    s.win.run();
    KRLib::Ref<Frame> const held(s.button->popup());
    ASSERT_NE(held.get(), nullptr);
    // The keys are sent to the pop-up's own window; sent to the main window they would not test
    // the pop-up's handling.
    id window = held->platform().window();
    // Undo and redo share key code 6 and differ in the modifiers and in the letter's case, since
    // Shift turns z into Z.
    auto key = [&](char16_t c, NSUInteger mods) {
        std::u16string const one(1, c);
        s.win.driver.keyDown(window, one, one, 6, mods);
        s.win.driver.keyUp(window, one, one, 6, mods);
        s.win.run();
    };
    key(u'z', NSEventModifierFlagCommand);
    EXPECT_EQ(bank.quality, before) << "command Z undid nothing";
    key(u'Z', NSEventModifierFlagCommand | NSEventModifierFlagShift);
    EXPECT_EQ(bank.quality, QX::Quality::Offline1) << "command shift Z redid nothing";
    EXPECT_EQ(s.button->popup(), held.get()) << "the keys closed the pop-up";
}
