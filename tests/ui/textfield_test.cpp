// Text fields edited as a user edits them through the window: focus selects
// the text, typing replaces it, Return commits into the model and Escape
// cancels; clicks, clipboard keys and drops; number fields that refuse what
// does not parse; prefixed fields and the pictures of every state.
#include "tests/support/widgetwindow.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace KRUi;

namespace {

// A parent that records the component events passed up to it.
class TfParent : public Component {
public:
    void notify(Event::Object const& e) override {
        if (e.code == Event::EditBegin) seen += "begin ";
        else if (e.code == Event::EditDone) seen += "done ";
        // The event is passed on after it is recorded, so the usual handling by the base class
        // still takes place.
        Component::notify(e);
    }
    std::string seen;
};

// One user step: text typed, or a key pressed with modifiers.
struct TfStep {
    // A step with text is typed and its key is ignored; only an empty text makes it a key press.
    // The key is the character that Cocoa reports and the code is the Mac's hardware key code.
    std::string typed;
    char16_t key = 0;
    unsigned short code = 0;
    NSUInteger mods = 0;
};
TfStep tfType(std::string t) { return {std::move(t)}; }
TfStep tfKey(char16_t k, unsigned short code, NSUInteger mods = 0) { return {{}, k, code, mods}; }
TfStep const tfReturn = tfKey(13, 36), tfEscape = tfKey(27, 53), tfBackspace = tfKey(127, 51), tfTab = tfKey(9, 48);
TfStep const tfLeft = tfKey(NSLeftArrowFunctionKey, 123), tfRight = tfKey(NSRightArrowFunctionKey, 124);
TfStep const tfHome = tfKey(NSHomeFunctionKey, 115), tfEnd = tfKey(NSEndFunctionKey, 119);
TfStep const tfDelete = tfKey(NSDeleteFunctionKey, 117);
constexpr NSUInteger tfShift = NSEventModifierFlagShift, tfCommand = NSEventModifierFlagCommand;

// Puts two text fields one above the other in a real window, the tested one at the top and a
// second one to take the focus away. The parent owns both, so the plain pointers are valid only as
// long as it keeps them as children.
struct TfSetup {
    WidgetWindow win{Point(220, 70)};
    KRLib::Ref<TfParent> parent = KRLib::make_ref<TfParent>();
    std::shared_ptr<ValueModel> model;
    TextField* field = nullptr;
    TextField* other = nullptr;

    // The frame gets its transfer actions before the window opens, so that the clipboard keys
    // played later find them bound. The constructor leaves the focus alone; each test decides how
    // editing begins.
    explicit TfSetup(std::shared_ptr<ValueModel> m, StyleFlags flags = 0) : model(std::move(m)) {
        win.put(parent, Rect(0, 0, 220, 70));
        auto f = KRLib::make_ref<TextField>(model, 0, flags);
        field = f.get();
        parent->addChild(f);
        f->area(Rect(10, 10, 210, 32), true, true);
        auto o = KRLib::make_ref<TextField>(std::make_shared<SimpleModel<std::string>>(std::string("other")), 0);
        other = o.get();
        parent->addChild(o);
        o->area(Rect(10, 40, 210, 62), true, true);
        TransferHandler::install_actions(*win.frame);
        win.open();
    }
    explicit TfSetup(std::string const& text, StyleFlags flags = 0)
        : TfSetup(std::make_shared<SimpleModel<std::string>>(text), flags) {}

    void play(std::vector<TfStep> const& steps) {
        for (auto const& s : steps) {
            if (!s.typed.empty()) win.driver.type(win.window, s.typed);
            else win.key(s.key, s.code, s.mods);
            // The event loop runs after every step, so that a key's effects are complete before
            // the next one arrives.
            win.run();
        }
    }
    std::string value() const { return model->value().text(); }
    // The middle of a character of the field's text, in window coordinates.
    Point at(std::uint64_t position) const {
        Rect const r = field->impl().hitTest(position, false).rect;
        return field->area().topLeft() + field->insets + Point((r.left + r.right) / 2, (r.top + r.bottom) / 2) -
               field->scrollOffset();
    }
};

} // namespace

TEST(TextField, KeysEditTheTextAndReturnCommitsIt) {
    struct Case {
        char const* name;
        std::string start;
        std::vector<TfStep> steps;
        // The text in the field and the value in the model are checked apart, because Escape makes
        // them differ: the model keeps Hello.
        std::string shown, value;
        // The log reads BCE when the model took a new value. It stays empty for Escape and for a
        // commit of the same text, although the parent hears a begin and a done in every case.
        char const* events;
    };
    // The first case types abc, steps left twice to 1 and inserts X, giving aXbc. The word case
    // goes from the start to 3, then extends over the space to 4 and over the word to 7, so
    // Backspace removes the space and two together and leaves a single space between the others.
    Case const cases[] = {
        {"typing replaces the selected text", "Hello", {tfType("abc"), tfLeft, tfLeft, tfType("X"), tfReturn}, "aXbc", "aXbc", "BCE"},
        {"accented letters, precomposed and combining", "Creme",
         {tfHome, tfRight, tfRight, tfDelete, tfType("\xC3\xA8"), tfEnd, tfType("e\xCC\x81"), tfReturn},
         "Cr\xC3\xA8me\x65\xCC\x81", "Cr\xC3\xA8me\x65\xCC\x81", "BCE"},
        {"right to left text in logical order", "",
         {tfType("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), tfBackspace, tfHome, tfType("\xD7\x90"), tfReturn},
         "\xD7\x90\xD7\xA9\xD7\x9C\xD7\x95", "\xD7\x90\xD7\xA9\xD7\x9C\xD7\x95", "BCE"},
        {"ideographs", "", {tfType("\xE6\x97\xA5\xE6\x9C\xAC"), tfLeft, tfType("\xE8\xAA\x9E"), tfReturn},
         "\xE6\x97\xA5\xE8\xAA\x9E\xE6\x9C\xAC", "\xE6\x97\xA5\xE8\xAA\x9E\xE6\x9C\xAC", "BCE"},
        {"word steps select a word and its space", "one two three",
         {tfHome, tfKey(NSRightArrowFunctionKey, 124, tfCommand), tfKey(NSRightArrowFunctionKey, 124, tfCommand | tfShift),
          tfKey(NSRightArrowFunctionKey, 124, tfCommand | tfShift), tfBackspace, tfReturn},
         "one three", "one three", "BCE"},
        {"line steps select to the line's end", "abcdef", {tfHome, tfRight, tfKey(NSEndFunctionKey, 119, tfShift), tfType("z"), tfReturn},
         "az", "az", "BCE"},
        {"Escape cancels: the model keeps its value", "Hello", {tfType("Bye"), tfEscape}, "Bye", "Hello", ""},
        {"Tab keeps editing", "Hello", {tfType("Hi"), tfTab, tfType("!"), tfReturn}, "Hi!", "Hi!", "BCE"},
        {"committing the same text changes nothing", "Same", {tfEnd, tfReturn}, "Same", "Same", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TfSetup s(c.start);
        // The log is attached before the field gets the focus, so it would also catch events sent
        // when editing starts.
        EditLog log(*s.field);
        s.field->takeFocus();
        s.win.run();
        // Without editing the played steps would mean nothing, so the case stops here if the focus
        // did not start it.
        ASSERT_TRUE(s.field->isEditing());
        EXPECT_EQ(s.field->selectionRange(), (TextSelectionRange{0, s.field->length()})) << "focus selects everything";
        s.play(c.steps);
        EXPECT_EQ(s.field->shownText(), c.shown);
        EXPECT_EQ(s.value(), c.value);
        EXPECT_EQ(log.take(), c.events);
        EXPECT_FALSE(s.field->isEditing());
        // Return and Escape both give up the focus, so nothing in the window holds it afterwards.
        EXPECT_EQ(s.win.frame->focused(), nullptr);
        EXPECT_EQ(s.parent->seen, "begin done ");
        EXPECT_EQ(s.field->selectionRange(), (TextSelectionRange{0, 0})) << "the caret goes back to the start";
        EXPECT_FALSE(s.field->isEditing());
    }
}

// A dialog binds Return to confirming on its window: Return in any of its
// fields commits the field first and then confirms; Escape only drops the
// field's edit.
TEST(TextField, ReturnCommitsAndGoesOnToTheWindowsBinding) {
    struct Case {
        char const* name;
        TfStep key;
        std::string value;
        // Each confirm records the value at the moment it runs. A single Hi therefore proves two
        // things: the commit came before the confirm, and the confirm ran once.
        std::vector<std::string> confirmed; // the model's value as each confirm saw it
    } const cases[] = {
        {"Return", tfReturn, "Hi", {"Hi"}},
        {"keypad Enter", tfKey(3, 76), "Hi", {"Hi"}},
        {"Escape", tfEscape, "Hello", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TfSetup s("Hello");
        std::vector<std::string> confirmed;
        // Return and the keypad's Enter are separate keys, so each gets its own binding. The
        // action captures by reference and reads the model only when it runs.
        for (std::uint32_t k : {VKReturn, VKEnter})
            s.win.frame->addAction(KeyCode{k, 0, 0}, [&](Component&) { confirmed.push_back(s.value()); });
        s.field->takeFocus();
        s.win.run();
        s.play({tfType("Hi"), c.key});
        EXPECT_EQ(s.value(), c.value);
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(s.win.frame->focused(), nullptr);
    }
}

TEST(TextField, ANumberFieldRefusesWhatDoesNotParse) {
    struct Case {
        char const* typed;
        long long value;
        char const* shown;
        char const* events;
    };
    // The model starts at 42 within 0 to 100. A text that does not parse gives BE, a begin and an
    // end with no change between them, and the field shows 42 again; typing the value it already
    // has sends nothing.
    Case const cases[] = {
        {"77", 77, "77", "BCE"},
        {"abc", 42, "42", "BE"},
        {"x1", 42, "42", "BE"},
        {"42", 42, "42", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        auto number = std::make_shared<TestNumber>(0, 100, 42);
        TfSetup s(number);
        EditLog log(*s.field);
        s.field->takeFocus();
        // Taking the focus selects the old number, so the typed text replaces it and is not added
        // to it.
        s.play({tfType(c.typed), tfReturn});
        EXPECT_EQ(number->typeValue(), c.value);
        EXPECT_EQ(s.field->shownText(), c.shown);
        EXPECT_EQ(log.take(), c.events);
    }
}

TEST(TextField, LeavingCommitsUnlessToldNotTo) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit);
        TfSetup s("Hello");
        // The flag governs only what happens to the text when the focus goes elsewhere; editing
        // ends in both cases.
        s.field->commitOnFocusLoss = commit;
        s.field->takeFocus();
        s.play({tfType("Changed")});
        // The point lies within the second field, which spans 10 to 210 across and 40 to 62 down,
        // so the focus moves there and does not just vanish.
        s.win.click(Point(100, 50)); // the other field
        s.win.run();
        EXPECT_EQ(s.win.frame->focused(), s.other);
        EXPECT_TRUE(s.other->isEditing());
        EXPECT_FALSE(s.field->isEditing());
        EXPECT_EQ(s.value(), commit ? "Changed" : "Hello");
    }
}

// A number that refuses a word as the product's parameters do: with an
// error naming the text, which the window reports to the user.
class WordRefusingNumber : public TestNumber {
public:
    using TestNumber::TestNumber;
    // A value that already is a number passes straight on. Anything else is read as text and must
    // be a whole number from its first character to its last, or the model throws before anything
    // is stored.
    void value0(Value const& v) override {
        if (!v.get<long long>()) {
            std::string const t = v.text();
            long long n = 0;
            auto const [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            // Both conditions are needed. Reading "12a" succeeds but stops at the a, which only
            // the end pointer shows, while an empty text or a number too large for the type sets
            // the error code.
            if (ec != std::errc() || end != t.data() + t.size()) throw std::invalid_argument("Not a number: " + t);
        }
        TestNumber::value0(v);
    }
};

// A field holding a text its value refuses when it goes (its panel
// rebuilt, its window closed or gone) drops the text, and the teardown
// runs to its end; only a user who moves on from the field or presses
// Return hears why the text was not taken. Either way the value keeps
// what it had and the field shows it again.
TEST(TextField, ATextRefusedAsTheFieldGoesIsDroppedAndTheTeardownCompletes) {
    // The first four roads take the field or its window away without the user asking for a commit;
    // the last two are the user's own doing. Only those two may report the refused text.
    enum class Road { PanelEmptied, FieldTakenOut, WindowClosed, FrameGone, OtherFieldClicked, Return };
    struct Case {
        char const* name;
        Road road;
        bool reported;
    };
    Case const cases[] = {
        {"the panel drops all its controls", Road::PanelEmptied, false},
        {"the field alone is taken out", Road::FieldTakenOut, false},
        {"the window closes", Road::WindowClosed, false},
        {"the frame goes", Road::FrameGone, false},
        {"the user clicks another field", Road::OtherFieldClicked, true},
        {"the user presses Return", Road::Return, true},
    };
    // Every road is taken with a text field and with a text slider, since both share the editing
    // base class and have to let go of a refused text in the same way.
    for (bool slider : {false, true})
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(slider ? "text slider: " : "text field: ") + c.name);
            WidgetWindow win{Point(220, 70)};
            auto parent = KRLib::make_ref<TfParent>();
            win.put(parent, Rect(0, 0, 220, 70));
            auto model = std::make_shared<WordRefusingNumber>(0, 100, 42);
            // The other field comes first: a panel drops its controls last
            // to first, so it goes after the field.
            auto other = KRLib::make_ref<TextField>();
            parent->addChild(other);
            other->area(Rect(10, 40, 210, 62), true, true);
            // This reference keeps the field alive after the panel has dropped it, so that its
            // text, flags and frame can still be examined.
            KRLib::Ref<AbstractTextEdit> field;
            if (slider) field = KRLib::make_ref<TextSlider>(model);
            else field = KRLib::make_ref<TextField>(model);
            parent->addChild(field);
            field->area(Rect(10, 10, 210, 32), true, true);
            win.open();
            int reported = 0;
            // Counts calls without looking at the exception. It is installed before editing
            // starts, so an error at any later point is counted.
            win.frame->exceptionHandler([&] { ++reported; });
            field->takeFocus();
            win.run();
            ASSERT_TRUE(field->isEditing());
            // The word is no number, so the model is bound to throw if the field tries to commit
            // it.
            win.driver.type(win.window, "loud");
            win.run();
            // Makes sure that a text is really pending; otherwise the roads below would have
            // nothing to refuse and would prove nothing.
            ASSERT_EQ(field->shownText(), "loud");
            // The teardown calls are made directly, so an exception would come out of them here.
            // The user's two roads go through the window's events, where an error reaches the
            // handler instead.
            switch (c.road) {
            case Road::PanelEmptied: EXPECT_NO_THROW(parent->removeAllChildren()); break;
            case Road::FieldTakenOut: EXPECT_NO_THROW(parent->removeChild(field.get())); break;
            case Road::WindowClosed: EXPECT_NO_THROW(win.frame->close()); break;
            case Road::FrameGone:
            {
                // A fresh frame takes the old one's place, so the window helper still has one to
                // work with when the loop runs below. The old frame is then held by this local
                // reference, which is let go inside the check.
                KRLib::Ref<Frame> gone = std::exchange(win.frame, KRLib::make_ref<Frame>());
                EXPECT_NO_THROW(gone = nullptr);
                break;
            }
            case Road::OtherFieldClicked: win.click(Point(100, 50)); break;
            case Road::Return: win.key(13, 36); break;
            }
            win.run();
            // Exactly one report is expected on the user's roads, so a commit tried a second time
            // while the focus moves would fail here.
            EXPECT_EQ(reported, c.reported ? 1 : 0);
            EXPECT_EQ(model->typeValue(), 42);
            EXPECT_FALSE(field->isEditing());
            // The refused word must not linger in the field, even where the field no longer
            // belongs to a window.
            EXPECT_EQ(field->shownText(), "42");
            switch (c.road) {
            case Road::PanelEmptied:
                EXPECT_FALSE(parent->hasChildren());
                // The other field was added first and is removed after the edited one. Had the
                // refusal broken off the removal, it would still be attached.
                EXPECT_FALSE(other->flags() & Component::Attached) << "the controls after the field go too";
                // Emptying the panel also removes the field, so the checks for taking it out alone
                // apply here as well.
                [[fallthrough]];
            case Road::FieldTakenOut:
                EXPECT_FALSE(field->flags() & Component::Attached);
                EXPECT_EQ(field->frame(), nullptr);
                EXPECT_EQ(win.frame->focused(), nullptr);
                break;
            case Road::WindowClosed:
                EXPECT_FALSE(win.frame->isOpen());
                EXPECT_EQ(win.frame->focused(), nullptr);
                break;
            // The helper now holds the replacement frame, whose focus would say nothing about the
            // old one, so only the field's own link is checked.
            case Road::FrameGone: EXPECT_EQ(field->frame(), nullptr); break;
            case Road::OtherFieldClicked:
                // The refused text cannot hold the user back: the focus moves on and the new field
                // starts editing, although the error was reported.
                EXPECT_EQ(win.frame->focused(), other.get());
                EXPECT_TRUE(other->isEditing()) << "the field clicked takes the focus all the same";
                break;
            // Return gives up the focus even when the text was refused, just as after a commit
            // that succeeds.
            case Road::Return: EXPECT_EQ(win.frame->focused(), nullptr); break;
            }
        }
}

TEST(TextField, APressFocusesAndPlacesTheCaret) {
    TfSetup s("abcdef");
    // The helper returns the middle of the letter, so one unit to its left is still on c but in
    // the half that places the caret before it.
    Point const onC = s.at(2) - Point(1, 0); // the leading half of c
    // The press gives the field the focus, which selects all the text; the click then falls inside
    // that selection, and letting go without a drag collapses it to 2.
    s.win.click(onC);
    s.win.run();
    EXPECT_TRUE(s.field->isEditing());
    EXPECT_EQ(s.field->selectionRange(), (TextSelectionRange{2, 2})) << "the release inside the selection puts the caret";
    // A drag selects.
    s.win.press(s.at(1) - Point(1, 0));
    s.win.drag(s.at(3) + Point(1, 0));
    s.win.release(s.at(3) + Point(1, 0));
    s.win.run();
    EXPECT_EQ(s.field->selection(), "bcd");
    // A double click selects the word.
    TfSetup w("one two three");
    // A double click reaches the field as a first click followed by one with a click count of 2,
    // so both are sent. Position 5 is the w in the middle word.
    w.win.click(w.at(5));
    w.win.click(w.at(5), 0, appkit::Driver::Left, 2);
    w.win.run();
    EXPECT_EQ(w.field->selection(), "two");
}

TEST(TextField, DoubleClickAndShiftClickFieldsStartOnlyOnTheirGesture) {
    struct Case {
        StyleFlags flags;
        NSUInteger mods;
        NSInteger clicks;
        bool edits;
    };
    // Each gesture field gets a plain click, which must not start an edit, and then its own
    // gesture, which must. A read-only field is tried with the plain click alone.
    Case const cases[] = {
        {TextFlag::EditOnDoubleClick, 0, 1, false},
        {TextFlag::EditOnDoubleClick, 0, 2, true},
        {TextFlag::EditOnShiftClick, 0, 1, false},
        {TextFlag::EditOnShiftClick, tfShift, 1, true},
        {TextFlag::ReadOnly, 0, 1, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flags);
        TfSetup s("Hello", c.flags);
        s.win.click(Point(50, 20), c.mods);
        if (c.clicks == 2) s.win.click(Point(50, 20), c.mods, appkit::Driver::Left, 2);
        s.win.run();
        EXPECT_EQ(s.field->isEditing(), c.edits);
        // The same keys are played whether or not an edit began. Where none did, the typed x and
        // Return must leave the model as it was.
        s.play({tfType("x"), tfReturn});
        EXPECT_EQ(s.value(), c.edits ? "x" : "Hello");
    }
}

TEST(TextField, CopyCutAndPasteGoThroughTheClipboard) {
    TfSetup s("Hello world");
    s.field->takeFocus();
    s.win.run();
    s.field->selectionRange(TextSelectionRange{6, 11});
    s.play({tfKey(u'c', 8, tfCommand)});
    auto copied = Clipboard::get();
    ASSERT_TRUE(copied);
    // The cast throws if the clipboard hands back another type, so it checks the type along with
    // the text.
    EXPECT_EQ(std::any_cast<std::string>(copied->data(DataFlavour::text())), "world");
    EXPECT_EQ(s.field->shownText(), "Hello world") << "a copy leaves the text";

    // The range takes in the space after the first word, which is why the clipboard then holds six
    // characters and the field is left with just the second word.
    s.field->selectionRange(TextSelectionRange{0, 6});
    s.play({tfKey(u'x', 7, tfCommand)});
    EXPECT_EQ(s.field->shownText(), "world");
    EXPECT_EQ(std::any_cast<std::string>(Clipboard::get()->data(DataFlavour::text())), "Hello ");

    // After End and a typed space the field holds six characters, and the paste adds six more,
    // which puts the caret at 12.
    s.play({tfEnd, tfType(" "), tfKey(u'v', 9, tfCommand)});
    EXPECT_EQ(s.field->shownText(), "world Hello ");
    EXPECT_EQ(s.field->selectionRange(), (TextSelectionRange{12, 12})) << "the caret after the pasted text";
    // Only the first five letters are replaced, and the space behind them stays. With the space at
    // the end of the pasted text this makes two in a row in the committed value.
    s.field->selectionRange(TextSelectionRange{0, 5});
    s.play({tfKey(u'v', 9, tfCommand), tfReturn});
    EXPECT_EQ(s.value(), "Hello  Hello ") << "a paste replaces the selection";
}

TEST(TextField, ADropReplacesTheTextAndSelectsIt) {
    TfSetup s("Hello");
    // The text is packed by the same flavour the clipboard uses and offered as the pasteboard's
    // UTF-8 type; the characters outside ASCII check that the encoding survives the way through.
    auto const bytes = DataFlavour::text().pack(std::string("dropped \xE6\x97\xA5"));
    s.win.driver.beginDrag({{"public.utf8-plain-text", std::string(bytes.begin(), bytes.end())}});
    // A result of 0 would mean that no drag operation is offered, so anything else says that the
    // field would take the drop. The point lies inside the first field.
    EXPECT_NE(s.win.driver.dragOver(s.win.window, NSMakePoint(60, 20)), 0u);
    s.win.run();
    // While nothing hovers the position is -1; during the drag it tells where the drop caret
    // stands, and the drop has to reset it.
    EXPECT_NE(s.field->dropCaret(), -1) << "the drop caret shows";
    EXPECT_NE(s.win.driver.dragDrop(), 0u);
    s.win.run();
    EXPECT_EQ(s.field->dropCaret(), -1);
    EXPECT_EQ(s.field->shownText(), "dropped \xE6\x97\xA5");
    // The field was never given the focus beforehand. The drop itself brings it and starts an
    // edit, which is why Return can commit the text below.
    EXPECT_EQ(s.win.frame->focused(), s.field);
    EXPECT_EQ(s.field->selection(), "dropped \xE6\x97\xA5");
    s.play({tfReturn});
    EXPECT_EQ(s.value(), "dropped \xE6\x97\xA5");
}

// A field that edits on a double click (a sound's name on its tab) is only
// shown after one click: a paste or a drop there would show a text that
// no edit commits, so it takes none, as it takes no typing.
TEST(TextField, AFieldThatIsNotEditingTakesNoPasteOrDrop) {
    TfSetup s("Hello", TextFlag::EditOnDoubleClick);
    // One click gives this field the focus but starts no edit, and that is the state in which the
    // paste and the drop are tried.
    s.win.click(Point(50, 20));
    s.win.run();
    ASSERT_EQ(s.win.frame->focused(), s.field);
    ASSERT_FALSE(s.field->isEditing());
    Clipboard::put(std::make_unique<TextSelection>(std::string("pasted")));
    s.play({tfKey(u'v', 9, tfCommand)});
    EXPECT_EQ(s.field->shownText(), "Hello") << "the paste shows nowhere";
    auto const bytes = DataFlavour::text().pack(std::string("dropped"));
    s.win.driver.beginDrag({{"public.utf8-plain-text", std::string(bytes.begin(), bytes.end())}});
    // The results of the drag are left unchecked here, because what counts is that the text stays
    // as it was.
    s.win.driver.dragOver(s.win.window, NSMakePoint(60, 20));
    s.win.driver.dragDrop();
    s.win.run();
    EXPECT_EQ(s.field->shownText(), "Hello") << "the drop shows nowhere";
    // Moves the focus to the second field, so that a text wrongly taken in would have its chance
    // to be committed before the value is read.
    s.win.click(Point(10, 50));
    s.win.run();
    EXPECT_EQ(s.value(), "Hello");
    // Once editing, the paste goes in and is committed.
    s.win.click(Point(50, 20));
    s.win.click(Point(50, 20), 0, appkit::Driver::Left, 2);
    s.win.run();
    ASSERT_TRUE(s.field->isEditing());
    s.play({tfKey(u'v', 9, tfCommand), tfReturn});
    EXPECT_EQ(s.value(), "pasted");
}

TEST(TextField, DisabledFieldsIgnoreInput) {
    TfSetup s("Hello");
    EditLog log(*s.field);
    // The field is disabled before any input arrives, and then a click, typing and a drop are all
    // tried on it. The empty log shows that not even a begin was sent.
    s.field->enabled(false);
    s.win.click(Point(50, 20));
    s.play({tfType("typed"), tfReturn});
    auto const bytes = DataFlavour::text().pack(std::string("dropped"));
    s.win.driver.beginDrag({{"public.utf8-plain-text", std::string(bytes.begin(), bytes.end())}});
    s.win.driver.dragOver(s.win.window, NSMakePoint(60, 20));
    s.win.driver.dragDrop();
    s.win.run();
    EXPECT_FALSE(s.field->isEditing());
    EXPECT_EQ(s.field->shownText(), "Hello");
    EXPECT_EQ(s.value(), "Hello");
    EXPECT_EQ(log.take(), "");
}

TEST(TextField, AModelChangeShowsUnlessTheFieldIsCommitting) {
    TfSetup s("one");
    // The field is not being edited, so a change made in the model shows at once.
    s.model->value(Value(std::string("two")));
    EXPECT_EQ(s.field->shownText(), "two");
    // A change of the model inside the commit's own bracket does not
    // overwrite the text being committed.
    std::string shownAtChange;
    // The registration is kept in a variable so that the listener stays in place for the rest of
    // the test.
    KRLib::notification_registration r = s.field->addWidgetListener([&](WidgetEvent& e) {
        // The begin event belongs to the commit, not to the start of typing, so the model changes
        // here just before the field writes its own text. The field must ignore that change and
        // still hold what was typed when the change event comes.
        if (e.code == Event::EditBegin) s.model->value(Value(std::string("sneaky")));
        if (e.code == Event::EditChange) shownAtChange = s.field->shownText();
    });
    s.field->takeFocus();
    s.play({tfType("typed"), tfReturn});
    EXPECT_EQ(shownAtChange, "typed");
    EXPECT_EQ(s.value(), "typed");
    EXPECT_EQ(s.field->shownText(), "typed");
}

TEST(TextField, PicturesOfItsStates) {
    TfSetup s("Hello");
    // The field's rectangle drawn in by 4 at the sides and 3 above and below, so that its frame
    // does not count as ink or tint.
    Rect const inner(14, 13, 206, 29);
    // Looks for a blue cast and not an exact colour: blue must exceed red by more than 10, which
    // black text on a neutral ground does not reach.
    auto tinted = [](Rgba p) { return p.b > p.r + 10; };
    TestImage const plain = s.win.shot("textfield-plain");
    EXPECT_GT(countPixels(plain, inner, isInk), 20) << "the text";
    EXPECT_EQ(countPixels(plain, inner, tinted), 0) << "no selection";
    s.win.move(Point(100, 20));
    TestImage const hovered = s.win.shot("textfield-hovered");
    EXPECT_GT(countPixels(hovered, inner, isInk), 20);
    s.field->takeFocus();
    TestImage const focused = s.win.shot("textfield-focused");
    EXPECT_GT(countPixels(focused, inner, tinted), 50) << "the selection highlight";
    // End collapses the selection, so the picture shows the caret without a highlight around it.
    s.play({tfEnd});
    ASSERT_TRUE(s.field->caretPhase());
    // The caret's rectangle is relative to the text, so the field's corner and insets bring it
    // into the picture's coordinates. The short text does not scroll, and no offset has to be
    // taken away.
    Rect const caret = s.field->caretRect().offset(s.field->area().topLeft() + s.field->insets);
    TestImage const withCaret = s.win.shot("textfield-caret");
    int const cx = int(std::floor(caret.center().x));
    int dark = 0;
    // The first and last rows are left out because the caret's ends may be soft. Two neighbouring
    // columns are tried, since a thin line near a pixel boundary can fall on either.
    for (int y = int(caret.top) + 1; y < int(caret.bottom) - 1; ++y)
        if (isInk(withCaret.at(cx, y)) || isInk(withCaret.at(cx - 1, y))) ++dark;
    // A caret from 3 to 17 is 14 high, and the loop looks at rows 4 to 15. That makes 12 rows, of
    // which 11 must be dark, so one may be missing.
    EXPECT_GE(dark, int(caret.height()) - 3) << "the caret line after the text";
    EXPECT_EQ(countPixels(withCaret, inner, tinted), 0) << "the selection collapsed";
    // The caret blinks: after 600 ms it is gone, after another it is back.
    s.win.driver.run(0.65);
    EXPECT_FALSE(s.field->caretPhase());
    s.win.driver.run(0.6);
    EXPECT_TRUE(s.field->caretPhase());
    // The focus is given up first, so the picture shows a plain disabled field without caret or
    // selection.
    s.win.frame->focus(nullptr);
    s.field->enabled(false);
    TestImage const disabled = s.win.shot("textfield-disabled");
    // Some ink is enough here, as a disabled text may be drawn paler than the others.
    EXPECT_GT(countPixels(disabled, inner, isInk), 0);
}

TEST(PrefixTextField, PaintsItsDigitsBeforeTheText) {
    WidgetWindow win(Point(200, 40));
    auto f = KRLib::make_ref<PrefixTextField>(std::make_shared<SimpleModel<std::string>>(std::string("Kick")), 0u,
                                              StyleFlags(0));
    auto& field = win.put(f, Rect(10, 10, 190, 32));
    win.open();
    field.prefixNumbers(3);
    field.prefixNumber(7);
    field.marked(true);
    // The prefix takes this width from the left of the field, and the text starts after it.
    double const w = field.prefixWidth();
    ASSERT_GT(w, 0);
    TestImage const img = win.shot("prefixtextfield-plain");
    // Covers the prefix alone: from the field's left edge plus its inset to where the prefix ends,
    // less the inset. The rectangle for the text begins one inset beyond the prefix and is as wide
    // as the word.
    Rect const prefix(10 + field.insets.x, 13, 10 + w - field.insets.x, 29);
    EXPECT_GT(countPixels(img, prefix, isInk), 20) << "the digits 007 and the colon";
    Rect const text(10 + w + field.insets.x, 13, 10 + w + field.insets.x + Font::normal()->textSize("Kick").x, 29);
    EXPECT_GT(countPixels(img, text, isInk), 20) << "the text after the prefix";
    // A negative number shows a dash for each digit. The width stays the same, so the same
    // rectangle can be compared in both pictures.
    field.prefixNumber(-1);
    TestImage const dashes = win.shot("prefixtextfield-dashes");
    EXPECT_GT(countPixels(dashes, prefix, isInk), 5);
    EXPECT_LT(countPixels(dashes, prefix, isInk), countPixels(img, prefix, isInk)) << "dashes carry less ink than digits";
    // The field's left edge at 10, the prefix and the inset are all taken off, so a press at the
    // first letter has 0 as its horizontal position in the text.
    EXPECT_EQ(field.localize(Point(10 + w + field.insets.x, 20)).x, 0) << "presses land after the prefix";
}

TEST(PrefixTextField, PrefixTexts) {
    struct Case {
        unsigned digits;
        std::int64_t number;
        char const* text;
    };
    // The digit count is a minimum: 7 is filled up with zeros to 007, but 123 is not cut down to
    // two digits. Zero is an ordinary number, and only the negative one turns into dashes.
    Case const cases[] = {{3, 7, "007:"}, {3, -1, "---:"}, {2, 123, "123:"}, {1, 0, "0:"}};
    for (auto const& c : cases) {
        auto f = KRLib::make_ref<PrefixTextField>(0u, StyleFlags(0));
        f->prefixNumbers(c.digits);
        f->prefixNumber(c.number);
        EXPECT_EQ(f->prefixText(), c.text);
        // The width follows from the digit count alone, with room for two characters more, so it
        // does not shift as the number changes. Even 123 in a two-digit prefix is given the width
        // of four characters.
        EXPECT_NEAR(f->prefixWidth(), Font::normal()->textSize(int(c.digits + 2)).x, 1e-9);
    }
}
