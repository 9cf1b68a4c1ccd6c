// The curve editor as a user meets it from any curve button: its type and
// steps menus, smoothing, rotation and drawing, each gesture one undo step
// of the owner's state, the controls that only a User curve enables, and a
// velocity curve drawn here that the instance plays with.
#include "tests/editor/curves/curvefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>

using namespace curvefixture;
using ZEZuvu::MidiEvent;
namespace Midi = ZEZuvu::Midi;

namespace {

constexpr Owner owners[] = {Owner::Entry, Owner::Matrix, Owner::Sound, Owner::Slot, Owner::Settings};

// Modulation entries and matrix axes hold curves that run below zero as well as above. The other
// three owners hold velocity curves, which start at zero.
bool bipolar(Owner o) { return o == Owner::Entry || o == Owner::Matrix; }
// This is the length of the owner's table: one point for each velocity from 0 to 127, or 256
// points for a modulation curve. Expected step widths below are this number divided by the step
// count.
std::size_t points(Owner o) { return bipolar(o) ? 256 : 128; }

// Keeps the menu's order, since the tests check positions such as the first and last entry too.
std::vector<std::string> titles(KRUi::Menu const& m) {
    std::vector<std::string> t;
    for (auto const& e : m.entries) t.push_back(e->title());
    return t;
}

} // namespace

TEST(ModCurveEditor, EachOwnerOffersItsShapesAndStepCounts) {
    for (Owner o : owners) {
        SCOPED_TRACE(name(o));
        CurveRig rig(o);
        std::vector<std::string> shapes = titles(rig.typeMenu());
        // Only the sound and the slot are opened with the inherit flag, so only their menus carry
        // a sixteenth entry after the fifteen shapes.
        bool const inherits = o == Owner::Sound || o == Owner::Slot;
        ASSERT_EQ(shapes.size(), inherits ? 16u : 15u);
        EXPECT_EQ(shapes.front(), "Linear");
        EXPECT_EQ(shapes[14], "User");
        if (inherits) {
            EXPECT_EQ(shapes.back(), "Inherit");
        }
        std::vector<std::string> const steps = titles(rig.stepsMenu());
        std::vector<std::string> expected{"8", "16", "32", "64", "128"};
        // A step needs at least one table point, so the highest count offered equals the table's
        // length: 128 for velocity, 256 for modulation.
        if (bipolar(o)) expected.push_back("256");
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(rig.view().sequence().bipolar(), bipolar(o));
        rig.choose(rig.typeMenu(), "User");
        rig.choose(rig.stepsMenu(), "16");
        // Three different heights in one stroke let the picture be tested at a single height of
        // 0.4: step 3 at 0.75 covers it, step 5 at 0.25 doesn't.
        rig.draw({{3, 0.75}, {4, 0.5}, {5, 0.25}});
        std::string const picture = std::string("curve-editor-") + name(o);
        TestImage const img = rig.win.shot(picture);
        // A drawn step stands as a bar up to its value, with the ground above it.
        KRUi::Point const inside = rig.bar(3, 0.4), above = rig.bar(3, 0.95);
        // Both points lie in the column of step 3. At 0.4 the bar is painted, at 0.95 only the
        // ground is, so their colours must differ.
        EXPECT_FALSE(nearColor(img.at(int(inside.x), int(inside.y)), img.at(int(above.x), int(above.y)), 6));
        KRUi::Point const low = rig.bar(5, 0.4);
        EXPECT_TRUE(nearColor(img.at(int(low.x), int(low.y)), img.at(int(above.x), int(above.y)), 6))
            << "step 5 ends below";
    }
}

// Under the product's look the pop-up opens over the editor's dark panels
// and the window: a line of its own all round keeps it apart from them, as
// the edge of a drop-down's list does.
TEST(ModCurveEditor, ThePopupHasAnEdgeOfItsOwnAgainstWhatItOpensOver) {
    // The grounds of the default skin that a curve button's pop-up covers:
    // the window, the panels of a slot, the fields and lists.
    Rgba const grounds[] = {{0x1b, 0x1e, 0x23, 255}, {0x22, 0x26, 0x2d, 255}, {0x15, 0x17, 0x1b, 255}};
    for (Owner o : owners) {
        SCOPED_TRACE(name(o));
        CurveRig rig(o);
        // The skin has to be in place before the picture is taken, because the grounds listed
        // above are colours of that skin.
        ASSERT_TRUE(rig.win.useDefaultSkin());
        TestImage const img = rig.win.shot(std::string("curve-editor-edge-") + name(o));
        KRUi::Rect const r = rig.panel->localToFrame(rig.panel->area());
        // The right and bottom of the rectangle lie one past the last pixel. A panel of 560 by 280
        // at the origin has its last column at 559 and its last row at 279.
        int const left = int(r.left), top = int(r.top), right = int(r.right) - 1, bottom = int(r.bottom) - 1;
        // One pixel halfway down the left side stands for the whole line. The other sides are
        // compared with it, so the test needs no fixed edge colour.
        Rgba const edge = img.at(left, (top + bottom) / 2);
        for (Rgba const& g : grounds)
            EXPECT_FALSE(nearColor(edge, g, 30)) << "the edge stands out from what the pop-up covers";
        // The same line on every side, the panel's own ground inside it.
        for (int k = 1; k < 10; ++k) {
            // Nine points along each side, at tenths of its length, leave the corners out. On a
            // panel 560 wide, k = 1 gives x = 559 / 10 = 55.
            int const x = left + (right - left) * k / 10, y = top + (bottom - top) * k / 10;
            struct Side {
                char const* name;
                int x, y, inX, inY;
            } const sides[] = {{"left", left, y, left + 2, y},
                               {"right", right, y, right - 2, y},
                               {"top", x, top, x, top + 2},
                               {"bottom", x, bottom, x, bottom - 2}};
            for (Side const& side : sides) {
                EXPECT_TRUE(nearColor(img.at(side.x, side.y), edge, 6)) << side.name << " " << k;
                // Two pixels further in, the colour must have left that of the edge. The wide
                // limit of 30 asks for a visible difference, while the limit of 6 above only
                // allows for small deviations along the line.
                EXPECT_FALSE(nearColor(img.at(side.inX, side.inY), edge, 30)) << "inside the " << side.name << " " << k;
            }
        }
    }
}

TEST(ModCurveEditor, EveryGestureIsOneUndoStepOfTheOwnersState) {
    for (Owner o : owners) {
        SCOPED_TRACE(name(o));
        CurveRig rig(o);
        std::size_t const n = points(o);
        Held const start = rig.read();
        std::size_t steps = rig.undoSteps();
        // Checks that the queue grew by exactly one and takes the new size as the base for the
        // next gesture, so a gesture that adds no step or two is reported under its own name.
        auto oneMore = [&](char const* what) {
            EXPECT_EQ(rig.undoSteps(), steps + 1) << what;
            steps = rig.undoSteps();
        };

        rig.choose(rig.typeMenu(), "User");
        oneMore("type");
        Held const user = rig.read();
        EXPECT_EQ(user.shape, Curve::User);
        // The step field holds how many table points one step covers, not how many steps there
        // are. A new User curve has 1, so each point is a step of its own.
        EXPECT_EQ(user.step, 1u);
        EXPECT_TRUE(user.smooth);
        // An inheriting owner has no table of its own to copy, so its User curve starts with all
        // points at zero.
        if (start.shape == Curve::Inherit) {
            EXPECT_EQ(user.points, std::vector<int>(n, 0));
        } else {
            EXPECT_EQ(user.points, start.points) << "a User curve starts as a copy of the shape";
        }

        rig.choose(rig.stepsMenu(), "16");
        oneMore("steps");
        // For 16 steps this is 256 / 16 = 16 points in a modulation curve and 128 / 16 = 8 in a
        // velocity curve.
        EXPECT_EQ(rig.read().step, n / 16);
        EXPECT_EQ(rig.read().points, user.points) << "the table waits for drawing or smoothing";
        EXPECT_EQ(rig.view().sequence().size(), 16u);

        rig.draw({{2, 0.5}, {3, 0.5}, {4, 0.5}});
        oneMore("stroke");
        // Step 2 begins at point 2 * n / 16, which is 32 of 256 or 16 of 128. The drawn 0.5 gives
        // 0.5 * 127 = 63.5, and the fraction is cut off.
        EXPECT_EQ(rig.read().points[2 * n / 16], 63) << "half of the full step value, truncated";

        // Smoothing is on in a new User curve, so this click turns it off. The table is then
        // rewritten at once, with every point of a step equal to the step's first point.
        rig.click(rig.smooth());
        oneMore("smooth");
        EXPECT_FALSE(rig.read().smooth);
        Held const held = rig.read();
        for (std::size_t k = 0; k < 16; ++k)
            for (std::size_t i = 1; i < n / 16; ++i)
                ASSERT_EQ(held.points[k * n / 16 + i], held.points[k * n / 16]) << "step " << k << " is held";

        rig.click(rig.rotateLeft());
        oneMore("rotate left");
        Held const rotated = rig.read();
        // Rotation moves the table by one whole step and wraps round. With 128 points and 16
        // steps, point 0 receives old point 8 and point 120 receives old point 0.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(rotated.points[i], held.points[(i + n / 16) % n]);
        rig.click(rig.rotateRight());
        oneMore("rotate right");
        EXPECT_EQ(rig.read().points, held.points);


        // Six undo calls match the six gestures above: type, steps, stroke, smooth, rotate left
        // and rotate right. Add a gesture and this count has to grow with it.
        for (int i = 0; i < 6; ++i) rig.ui.queue().undo();
        EXPECT_EQ(rig.read(), start);
        rig.settle();
        std::ostringstream shown;
        // Printing a Shape gives the same text as its menu entry, so the expected title comes from
        // the starting shape and works for every owner.
        shown << Curve::Shape(start.shape);
        ASSERT_NE(rig.typeMenu().selected(), nullptr);
        EXPECT_EQ(rig.typeMenu().selected()->title(), shown.str()) << "the menu follows the undo";
    }
}

TEST(ModCurveEditor, OnlyAUserCurveEnablesItsControls) {
    CurveRig rig(Owner::Slot);
    // Reads the controls anew at each call, because choosing a type, undo and redo all switch
    // them. The step view is asked for its mouse input, since it goes on showing the table of a
    // fixed shape while it can't be drawn on.
    auto usable = [&] {
        return std::vector<bool>{rig.stepsMenu().enabled(), rig.smooth().enabled(), rig.rotateLeft().enabled(),
                                 rig.rotateRight().enabled(), rig.presets().list().enabled(), rig.presets().createButton().enabled(),
                                 rig.view().mouseEnabled()};
    };
    std::vector<bool> const none(7, false), all(7, true);
    EXPECT_EQ(usable(), none) << "inheriting";
    EXPECT_EQ(rig.view().sequence().size(), 0u) << "an inherited curve shows no steps";
    EXPECT_TRUE(rig.typeMenu().enabled());

    rig.choose(rig.typeMenu(), "Exponential 2");
    EXPECT_EQ(usable(), none) << "a fixed shape";
    EXPECT_EQ(rig.view().sequence().size(), 128u) << "its table shows as steps";
    rig.win.shot("curve-editor-fixed-shape");
    Held const fixed = rig.read();
    std::size_t const steps = rig.undoSteps();
    rig.draw({{10, 0.9}, {11, 0.9}});
    // The stroke must change neither the curve nor the queue. An undo step that holds no change
    // would count as a failure too.
    EXPECT_EQ(rig.read(), fixed) << "drawing on a fixed shape does nothing";
    EXPECT_EQ(rig.undoSteps(), steps);

    rig.choose(rig.typeMenu(), "User");
    EXPECT_EQ(usable(), all);
    rig.ui.queue().undo();
    rig.settle();
    EXPECT_EQ(usable(), none) << "undo turns it back into the fixed shape";
    rig.ui.queue().redo();
    // The queue changes the owner's state. settle() lets the panel catch up before its controls
    // are read, here and after the undo above.
    rig.settle();
    EXPECT_EQ(usable(), all);

    // A fixed shape after a User curve forgets the user's table.
    rig.draw({{10, 0.1}});
    rig.choose(rig.typeMenu(), "Exponential 2");
    rig.choose(rig.typeMenu(), "User");
    // Choosing the fixed shape replaced the table, so the User curve made from it is a copy of
    // that shape again and the bar drawn at step 10 is gone.
    EXPECT_EQ(rig.read().points, fixed.points);
}

TEST(ModCurveEditor, AStepCountOutsideTheCurveIsClampedWithAWarning) {
    CurveRig rig(Owner::Entry);
    rig.choose(rig.typeMenu(), "User");
    struct Case {
        std::uint64_t asked;
        std::size_t steps;
    };
    // The count is held between 1 and the table's 256 points and taken down to a power of two. A
    // request for 100 ends at 64 steps, with 256 / 64 = 4 points each, while 8 is valid and passes
    // without a warning.
    Case const cases[] = {{0, 1}, {257, 256}, {~std::uint64_t(0), 256}, {100, 64}, {8, 8}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.asked);
        // The value goes straight to the menu's model and not through a click, so the test opens
        // the edit of the modulation entry itself.
        QX::Ui::Editing edit(rig.slot, Editor::State::ModEntry);
        testing::internal::CaptureStderr();
        rig.stepsMenu().model()->value(KRUi::Value(c.asked));
        std::string const log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig.read().step, 256 / c.steps);
        EXPECT_EQ(rig.view().sequence().size(), c.steps);
        bool const warned = log.find("WARN Curve step count " + std::to_string(c.asked) + " out of range, using " +
                                     std::to_string(c.steps)) != std::string::npos;
        // The warning must appear exactly when the count had to be altered, so a silent clamp
        // fails as much as a needless warning.
        EXPECT_EQ(warned, c.asked != c.steps) << log;
    }
}

TEST(ModCurveEditor, ClosingThePopupInTheMiddleOfAStrokeKeepsWhatWasDrawn) {
    CurveRig rig(Owner::Matrix);
    rig.choose(rig.typeMenu(), "User");
    rig.choose(rig.stepsMenu(), "8");
    Held const before = rig.read();
    std::size_t const steps = rig.undoSteps();
    // The stroke is begun but never released. Removing the panel has to end the edit in place of
    // the mouse release, or the drawn steps would have no undo step.
    rig.win.press(rig.at(1, 0.5));
    rig.win.drag(rig.at(2, 0.5));
    rig.win.run();
    rig.panel->parent()->removeAll();
    // The rig's control accessors go through this pointer, so it is cleared once the panel has
    // left its parent. read() asks the owner and still works afterwards.
    rig.panel = nullptr;
    EXPECT_EQ(rig.undoSteps(), steps + 1);
    // With 8 steps over 256 points a step covers 32, so step 2 begins at point 64. Its 0.5 is
    // stored as 63.
    EXPECT_EQ(rig.read().points[2 * 32], 63);
    rig.ui.queue().undo();
    EXPECT_EQ(rig.read(), before);
}

namespace {

// The level of a fresh note of the first slot at a velocity.
float level(CurveRig& rig, int velocity) {
    {
        // Voices left from an earlier call would add to the new note's level. They are stopped
        // under the process lock, and the block ends so that the lock is released before
        // rendering.
        std::lock_guard lock(rig.q->processLock);
        rig.q->killAllVoices();
    }
    rig.render(2);
    // The two blocks rendered above are thrown away, so what still sounded from before can't enter
    // the measured peak.
    rig.left.clear();
    rig.send({MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 69, std::uint8_t(velocity)), 0)});
    rig.render(16);
    return enginefixture::peak(rig.left, rig.left.size() / 2);
}

} // namespace

TEST(ModCurveEditor, AVelocityCurveDrawnHereSetsTheLevelOfNotes) {
    for (Owner o : {Owner::Slot, Owner::Settings}) {
        SCOPED_TRACE(name(o));
        CurveRig rig(o);
        rig.choose(rig.typeMenu(), "User");
        rig.choose(rig.stepsMenu(), "8");
        // Loud soft notes, soft middle ones: nothing a linear curve does.
        rig.draw({{0, 0.9}, {1, 0.8}, {2, 0.3}, {3, 0.25}, {4, 0.3}, {5, 0.5}, {6, 0.8}, {7, 1.0}});
        // The curve is taken from where the instance holds it, from the bank's slot or from the
        // instance itself, and not from the panel. The test then shows that the drawing arrived
        // there.
        auto const* curve = o == Owner::Slot ? rig.bank().current->slots.front()->velocityCurve.get()
                                             : rig.q->velocityCurve.get();
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->shape, Curve::User) << "the engine reads the curve drawn";
        // Against a soft note that the curve makes loud.
        constexpr int reference = 16;
        float const loud = level(rig, reference);
        ASSERT_GT(loud, 0.01f);
        for (int v : {40, 72, 104}) {
            SCOPED_TRACE(v);
            // Only ratios to the reference note are compared, so the gain of the sound and of the
            // output cancels out and needs no known value.
            double const expected = curve->velocity(v) / curve->velocity(reference);
            EXPECT_NEAR(level(rig, v) / loud, expected, 0.02);
            // A linear curve would give 40 / 16 = 2.5, 72 / 16 = 4.5 and 104 / 16 = 6.5. The drawn
            // curve must lie more than 0.5 away from these, or the check above could pass with the
            // drawing ignored.
            EXPECT_GT(std::fabs(expected - double(v) / reference), 0.5) << "the curve is not the linear one";
        }
    }
}

TEST(ModCurveEditor, ACurveButtonMadeWithoutAMakerOpensIt) {
    CurveRig rig(Owner::Slot);
    using Button = ModCurveEditor<QX::ProgramSlot, Curve::VelMapping>::Button;
    // The button's accessor keeps this plain pointer. The rig is declared before the window and so
    // destroyed after it, which keeps the slot alive for as long as the button can ask for its
    // curve.
    QX::ProgramSlot* s = rig.slot.slot().get();
    WidgetWindow win({200, 200});
    auto& button = win.put(KRLib::make_ref<Button>(
                               rig.slot, [s]() -> Curve::VelCurveRef& { return s->velocityCurve; }, true),
                           KRUi::Rect(150, 150, 180, 180));
    win.open();
    win.click(middle(button));
    win.run();
    ASSERT_NE(button.popup(), nullptr);
    ASSERT_EQ(button.popup()->children().size(), 1u);
    auto* panel = dynamic_cast<ModCurveEditor<QX::ProgramSlot, Curve::VelMapping>*>(button.popup()->children()[0].get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->typeMenu().entries.size(), 16u) << "the button's \"Inherit\" flag reached the panel";
    // Comparing addresses shows that the panel works on the slot's own curve object and not on a
    // copy of it.
    EXPECT_EQ(panel->controls().curve(), s->velocityCurve.get());
}

namespace {

// A slot's velocity curve button in a window of its own, and the pop-up it
// opens: a person draws in the pop-up's own window.
struct PopupRig {
    using Panel = ModCurveEditor<QX::ProgramSlot, Curve::VelMapping>;
    // The order of these members matters. The slot pointer is taken from the rig and the button is
    // put into the window, so each must follow what it uses, and the window goes before the rig on
    // destruction.
    CurveRig rig{Owner::Slot};
    QX::ProgramSlot* s = rig.slot.slot().get();
    WidgetWindow win{KRUi::Point(200, 200)};
    Panel::Button& button = win.put(KRLib::make_ref<Panel::Button>(
                                        rig.slot, [this]() -> Curve::VelCurveRef& { return s->velocityCurve; }, true),
                                    KRUi::Rect(150, 150, 180, 180));

    PopupRig() {
        win.open();
        win.click(middle(button));
        win.run();
    }
    // Looks the panel up at each call, because the pop-up can close in between. It gives null when
    // there is no pop-up or when the pop-up holds anything but one curve editor.
    Panel* panel() const {
        KRUi::Frame* popup = button.popup();
        if (!popup || popup->children().size() != 1) return nullptr;
        return dynamic_cast<Panel*>(popup->children()[0].get());
    }
    // The native handle is asked for the window it sits in, since the driver sends its events to a
    // window. The pop-up has to be open when this is called.
    id popupWindow() const { return objc::msg<id>(static_cast<id>(button.popup()->windowHandle()), "window"); }
    NSPoint on(KRUi::Point p) const { return NSMakePoint(p.x, p.y); }
    // A menu of the pop-up, clicked in the pop-up's window.
    void choose(KRUi::Component const& menu, std::string const& entry) {
        // The answer is scripted before the click, because the click opens the menu and the menu
        // takes its answer from the script.
        qxpanels::script(qxpanels::MenuAnswer{{entry}, {}});
        win.driver.click(popupWindow(), on(menu.localToFrame(menu.area().center())));
        win.run();
    }
    KRUi::Point at(std::size_t step, double v) const {
        auto& sv = panel()->stepView();
        KRUi::Rect const in = sv.inner();
        // The steps are spread over the full width, with the first at the left edge and the last
        // at the right. With 8 steps, step 3 lies at 3/7 of the width.
        double const x = in.left + double(step) * in.width() / double(sv.sequence().size() - 1);
        return sv.localToFrame(KRUi::Point(x, in.top + sv.scale() * (1 - v)) + sv.area().topLeft());
    }
};

} // namespace

// The pop-up is as large as the curve editor it holds, which fills it; a
// curve drawn in it is the curve the instance plays with.
TEST(ModCurveEditor, TheCurveButtonsPopupFitsItsEditorAndWhatIsDrawnThereIsPlayed) {
    PopupRig p;
    ASSERT_NE(p.panel(), nullptr);
    KRUi::Point const wanted = p.panel()->minimalSize();
    KRUi::Rect const shown = p.button.popup()->area();
    EXPECT_GE(shown.width(), wanted.x);
    EXPECT_GE(shown.height(), wanted.y);
    // A minimal size of zero would make the two comparisons above true for any pop-up, so the
    // wanted width must be a real one.
    EXPECT_GT(wanted.x, 100.0);
    EXPECT_EQ(p.panel()->area().size(), shown.size()) << "the editor fills its pop-up";

    // "User" with 8 steps, chosen in the pop-up's menus, then one stroke.
    p.choose(p.panel()->typeMenu(), "User");
    p.choose(p.panel()->stepsMenu(), "8");
    // Choosing from a menu inside the pop-up must not count as leaving it, or there would be
    // nothing left to draw on.
    ASSERT_NE(p.button.popup(), nullptr);
    std::vector<std::pair<std::size_t, double>> const stroke = {{0, 0.9}, {1, 0.8}, {2, 0.3}, {3, 0.25},
                                                                {4, 0.3}, {5, 0.5}, {6, 0.8}, {7, 1.0}};
    id const window = p.popupWindow();
    p.win.driver.press(window, p.on(p.at(stroke.front().first, stroke.front().second)));
    for (auto const& [i, v] : stroke) p.win.driver.dragTo(window, p.on(p.at(i, v)));
    p.win.driver.release(window, p.on(p.at(stroke.back().first, stroke.back().second)));
    p.win.run();
    ASSERT_NE(p.s->velocityCurve.get(), nullptr);
    ASSERT_EQ(p.s->velocityCurve->shape, Curve::User) << "the stroke in the pop-up reached the slot's curve";
    // Velocity 16 lies where the stroke is high and 72 where it is low, so the harder note comes
    // out softer. A linear curve would give 72 / 16 = 4.5 instead.
    float const soft = level(p.rig, 16), middle = level(p.rig, 72);
    ASSERT_GT(soft, 0.01f);
    double const expected = p.s->velocityCurve->velocity(72) / p.s->velocityCurve->velocity(16);
    EXPECT_NEAR(middle / soft, expected, 0.02);
    EXPECT_GT(std::fabs(expected - 72.0 / 16), 0.5) << "the instance plays a linear curve";
}

// The pop-up goes when the user leaves it and when its button goes.
TEST(ModCurveEditor, TheCurveButtonsPopupClosesWhenLeftOrWhenTheButtonGoes) {
    {
        PopupRig p;
        ASSERT_NE(p.button.popup(), nullptr);
        // The user turns to another window.
        auto other = KRLib::make_ref<KRUi::Frame>();
        // Opening another window takes the focus away from the pop-up, and the run that follows
        // lets the pop-up react to it.
        other->open(KRUi::Rect(0, 0, 40, 20), nullptr, KRUi::OpenMode::Undecorated, KRUi::CenterRelative::None);
        p.win.run();
        EXPECT_EQ(p.button.popup(), nullptr) << "a pop-up the user left stays open";
        other->close();
    }
    // The first pop-up is already closed, so the second way of closing needs a rig with an open
    // one.
    PopupRig p;
    // This reference keeps the frame alive after the button lets go of it, so it can still be
    // asked whether it is open.
    KRLib::Ref<KRUi::Frame> const popup(p.button.popup());
    ASSERT_NE(popup.get(), nullptr);
    // removeAll() drops the window's hold on the button. This reference keeps the button alive so
    // that popup() can be called on it below.
    KRLib::Ref<KRUi::Component> const kept(&p.button);
    p.win.frame->removeAll();
    EXPECT_FALSE(popup->isOpen()) << "the pop-up outlived its button's place";
    EXPECT_EQ(p.button.popup(), nullptr);
}
