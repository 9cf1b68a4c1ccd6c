/*
 * Lets a number be typed as text or moved by dragging and arrow keys. Dragging runs in an edit
 * bracket that the release of the left button closes; editing() tells of that bracket, isEditing()
 * of text entry. Model changes come back through onValueChanged, which refreshes the shown text
 * and, inside a bracket, marks the edit as modified.
 */
#include "ui/textslider.h"

#include <typeinfo>

namespace KRUi {

namespace {
std::string tsTextOf(std::shared_ptr<NumberModel> const& m) { return m ? m->value().text() : std::string(); }
} // namespace

TextSlider::TextSlider(std::shared_ptr<NumberModel> model, unsigned widthInChars, StyleFlags flags)
    : RangedWidget(model, tsTextOf(model), widthInChars, flags) {
    styletype(StyleType);
    styleclass({"ui-editor", "ui-text-field", "ui-text", StyleClass});
    mouseEnabled(true);
    wheelEnabled(true);
}

std::string TextSlider::text() const { return tsTextOf(model()); }

void TextSlider::text(std::string const& utf8) {
    auto const& m = model();
    if (!m) return;
    // Committing the text the value shows is no change: read back, a value
    // finer than its text would come back rounded, outside any bracket.
    if (m->value().text() == utf8) return;
    try {
        m->value(Value(utf8));
    } catch (std::bad_cast const&) {
        // A bad_cast is no logic_error, so stop() would not catch it; the field is put back here.
        shownText(m->value().text());
    }
}

void TextSlider::onValueChanged(ValueModelEvent const& e) {
    shownText(e.value ? e.value->text() : std::string());
    invalid();
    if (editing()) {
        valueMoved_ = true;
        modified();
    }
}

bool TextSlider::beginEdit(MouseEvent& e) {
    beginEdit();
    // The check runs inside the bracket, so that a change it makes is part of the edit.
    if (checkDefaultValue(e.buttons)) {
        endEdit();
        return false;
    }
    dragging_ = true;
    dragOrigin_ = e.position;
    return true;
}

void TextSlider::mousePressed(MouseEvent& e) {
    KRLib::Ref<Component> keep(this);
    AbstractTextEdit::mousePressed(e);
    if (e.buttons.button == MouseButton::Left && !dragEnabled()) beginEdit(e);
}

void TextSlider::mouseDragged(MouseEvent& e) {
    KRLib::Ref<Component> keep(this);
    if (!editing() && (e.buttons.flags & LeftButton))
        if (!beginEdit(e)) return;
    TextSelectionRange const before = selectionRange();
    Caret const caretBefore = caret();
    TextView::mouseDragged(e);
    if (!editing() || !dragging_) return;
    // A drag that moved the caret or the selection was meant for the text, so the value stays put.
    if (selectionRange() != before || caret() != caretBefore) return;
    valueMoved_ = false;
    slide((dragOrigin_.y - e.position.y) / DragUnitsPerPercent, e.buttons);
    // The origin stays until the value moves, so small moves add up: from 100, drags to 99 and 98
    // ask for 1 and then 2 units.
    if (valueMoved_) dragOrigin_ = e.position;
}

void TextSlider::mouseReleased(MouseEvent& e) {
    KRLib::Ref<Component> keep(this);
    TextView::mouseReleased(e);
    // Another button was let go while the left one is held, so the drag goes on.
    if (e.buttons.flags & LeftButton) return;
    dragging_ = false;
    endEdit();
}

void TextSlider::keyDown(KeyEvent& e) {
    ButtonState const b{std::uint16_t(e.key.modifiers), MouseButton::None};
    switch (e.key.key) {
    case VKTab:
    case VKReturn:
    case VKEscape:
    case VKEnter: AbstractTextEdit::keyDown(e); return;
    case VKUp:
    case VKDown:
        stepBy(e.key.key == VKUp ? +1 : -1, b);
        e.consumed = true;
        return;
    case VKLeft:
    case VKRight:
        if (isEditing()) {
            AbstractTextEdit::keyDown(e);
        } else {
            stepBy(e.key.key == VKRight ? +1 : -1, b);
            e.consumed = true;
        }
        return;
    default:
        if (!isEditing()) {
            edit();
            // edit() has just selected the whole text; the selection is collapsed to the start so
            // the key does not act on all of it.
            selectionRange(TextSelectionRange{0, 0});
        }
        AbstractTextEdit::keyDown(e);
    }
}

void TextSlider::onTakeFocus() { AbstractTextEdit::onTakeFocus(); }

// A value typed and committed by leaving arrives inside a bracket.
void TextSlider::onLooseFocus() {
    KRLib::Ref<Component> keep(this);
    // Under these conditions stop() will commit a different text; otherwise no empty bracket is
    // opened.
    if (isEditing() && commitDecision() && !readOnly() && shownText() != text()) {
        Editing scope(*this);
        AbstractTextEdit::onLooseFocus();
    } else {
        AbstractTextEdit::onLooseFocus();
    }
}

} // namespace KRUi
