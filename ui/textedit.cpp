#include "ui/textedit.h"

#include "ui/frame.h"
#include "ui/macos/platformedit.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace KRUi {

// ---- the text edit

AbstractTextEdit::AbstractTextEdit(std::string const& utf8, unsigned widthInChars, StyleFlags flags)
    : TextView(utf8, flags), width_(widthInChars) {
    focusable(true);
    mouseEnabled(true);
}

AbstractTextEdit::~AbstractTextEdit() = default;

Rect AbstractTextEdit::textRect() const {
    return Rect(insets.x, insets.y, area().width() - insets.x, area().height() - insets.y);
}

void AbstractTextEdit::edit() {
    if (readOnly()) return;
    commit_ = commitOnFocusLoss;
    editing_ = true;
    impl().format(CaretFormat(static_cast<TextAttributes const&>(*this)).impl(), TextSelectionRange{0, 0});
    impl().horiTxtAlign(align);
    impl().rebuild();
    select(SetSelectionMode::All);
    notify(Event::Object{Event::EditBegin, this});
    caretPhase_ = true;
    blink_ = std::make_unique<Timer>([this] { blink(); }, BlinkMs);
    blink_->start();
    invalid();
}

void AbstractTextEdit::blink() {
    caretPhase_ = !caretPhase_;
    if (!caretRect().empty()) invalid();
}

void AbstractTextEdit::stop() {
    blink_.reset();
    if (!editing_) return;
    KRLib::Ref<Component> keep(this);
    editing_ = false;
    std::exception_ptr refused;
    if (commit_ && !readOnly()) {
        try {
            text(shownText());
        } catch (std::logic_error const&) {
            // A text the value cannot read (a word where a number goes, one
            // out of range): the value keeps what it had and the field shows
            // it again. The user hears why, unless the field is going.
            shownText(text());
            Frame const* f = frame();
            if (!f || !f->focusHolderGoing()) refused = std::current_exception();
        }
    }
    select(SetSelectionMode::Start);
    notify(Event::Object{Event::EditDone, this});
    invalid();
    if (refused) std::rethrow_exception(refused);
}

void AbstractTextEdit::drawText(Graphics& g, Rect const& r) {
    // Shown but not being edited, a text wider than the field (a value of
    // more characters than the field was made for) is squeezed into it
    // rather than cut; while it is edited it scrolls under the caret.
    double const wide = impl().size().x;
    if (!editing_ && r.width() > 0 && wide > r.width()) {
        double const sx = r.width() / wide;
        PushTransform squeeze(g.impl(), Transform{sx, 0, 0, 1, r.left - r.left * sx, 0});
        TextView::drawText(g, Rect(r.left, r.top, r.left + wide, r.bottom), false);
        return;
    }
    TextView::drawText(g, r, editing_ && caretPhase_);
}

void AbstractTextEdit::applyStyle(Style const& style) { TextView::applyStyle(style); }

Point AbstractTextEdit::minimalSize() const {
    Background const* bg = background().get();
    if (width_ > 0 || length() == 0) return minimalTextSize(bg, std::string_view(), width_, styleFlags);
    Point const s = impl().size();
    Point out(s.x + 2 * insets.x, s.y + 2 * insets.y);
    if (bg) out.unite(bg->minimalSize());
    return out.ceil();
}

Resize AbstractTextEdit::resizeFlags() const { return TextAttributes::resizeFlags(nullptr, width_, styleFlags); }

// A field never wraps: its text lays out on one unconstrained line.
void AbstractTextEdit::onSizeChanged() { impl().size(Point(0, 0)); }

void AbstractTextEdit::paintComponent(Graphics& g) { drawText(g, textRect()); }

void AbstractTextEdit::mousePressed(MouseEvent& e) {
    if (e.buttons.button == MouseButton::Right) {
        TextView::mousePressed(e);
        return;
    }
    // A middle click pastes the text selected last, as in every X program:
    // into the field being edited, or into one it starts editing.
    if (e.buttons.button == MouseButton::Middle) {
        if (readOnly()) return;
        if (!editing_) {
            takeFocus();
            edit();
        }
        if (editing_) TextView::mousePressed(e);
        return;
    }
    if (e.buttons.button != MouseButton::Left || readOnly()) return;
    if (editing_) {
        if (frame() && frame()->focusByPress()) return;
        TextView::mousePressed(e);
        return;
    }
    bool const shiftClick = (styleFlags & TextFlag::EditOnShiftClick) && (e.buttons.flags & ModShift);
    bool const doubleClick = (styleFlags & TextFlag::EditOnDoubleClick) && (e.buttons.flags & DoubleClick);
    if (shiftClick || doubleClick) {
        takeFocus();
        edit();
    }
}

void AbstractTextEdit::keyDown(KeyEvent& e) {
    switch (e.key.key) {
    case VKTab:
        commit_ = commitOnFocusLoss;
        e.consumed = true;
        return;
    case VKReturn:
    case VKEnter:
    case VKEscape:
    {
        bool const confirm = e.key.key != VKEscape;
        commit_ = confirm;
        e.consumed = true;
        if (KRLib::Ref<Frame> f = KRLib::Ref<Frame>(frame())) {
            f->focus(nullptr);
            // A committed field hands Return on to its window's own binding:
            // in a dialog it confirms from any field, as its default button.
            if (confirm) {
                KeyEvent onWindow{f.get(), Event::KeyDown, false, e.key};
                f->callActions(onWindow);
            }
        } else {
            stop();
        }
        return;
    }
    case VKUp:
    case VKDown:
    case VKPageUp:
    case VKPageDown: return;
    default:
        if (editing_) TextView::keyDown(e);
    }
}

void AbstractTextEdit::input(InputEvent& e) {
    if (editing_) TextView::input(e);
}

void AbstractTextEdit::onTakeFocus() {
    if (!(styleFlags & (TextFlag::EditOnDoubleClick | TextFlag::EditOnShiftClick))) edit();
}

void AbstractTextEdit::onLooseFocus() { stop(); }

void AbstractTextEdit::notify(Event::Object const& event) {
    TextView::notify(event);
    if ((event.code == Event::EditBegin || event.code == Event::EditDone) && (flags() & Attached) && parent())
        parent()->notify(event);
}

// ---- the field bound to a model

namespace {
std::string tfTextOf(std::shared_ptr<ValueModel> const& m) { return m ? m->value().text() : std::string(); }
} // namespace

TextField::TextField(std::shared_ptr<ValueModel> model, unsigned widthInChars, StyleFlags flags)
    : ValueModelWidget(model, tfTextOf(model), widthInChars, flags) {
    styletype(StyleType);
    styleclass({"ui-editor", "ui-text-field", "ui-text"});
}

TextField::TextField(unsigned widthInChars, StyleFlags flags)
    : TextField(std::make_shared<SimpleModel<std::string>>(std::string()), widthInChars, flags) {}

std::string TextField::text() const { return tfTextOf(model()); }

void TextField::text(std::string const& utf8) {
    auto const m = model();
    if (!m) return;
    Value const before = m->value();
    // Committing what the model already holds is no change at all.
    if (before.text() == utf8) return;
    KRLib::Ref<Component> keep(this);
    Editing scope(*this);
    try {
        m->value(Value(utf8));
    } catch (std::bad_cast const&) {
        // Not a value the model takes: it keeps its own, and the field shows it.
        shownText(m->value().text());
        return;
    }
    if (!(m->value() == before)) modified();
    shownText(m->value().text());
}

void TextField::onValueChanged(ValueModelEvent const& e) {
    if (editing()) return;
    shownText(e.value ? e.value->text() : std::string());
    invalid();
}

// ---- the prefixed field

std::string PrefixTextField::prefixText() const {
    std::string digits;
    if (number_ == -1) {
        digits.assign(digits_, '-');
    } else {
        digits = std::to_string(number_);
        if (digits.size() < digits_) digits.insert(0, digits_ - digits.size(), '0');
    }
    return digits + ":";
}

double PrefixTextField::measure() const { return digits_ ? fontOrNormal()->textSize(int(digits_ + 2)).x : 0; }

void PrefixTextField::prefixNumbers(unsigned digits) {
    if (digits == digits_) return;
    digits_ = digits;
    prefixWidth_ = measure();
    recomputeSize(false);
    invalid();
}

void PrefixTextField::applyStyle(Style const& style) {
    TextField::applyStyle(style);
    prefixWidth_ = measure();
}

Point PrefixTextField::minimalSize() const {
    Point s = TextField::minimalSize();
    s.x += prefixWidth_ > 0 ? prefixWidth_ : 0;
    return s;
}

Point PrefixTextField::localize(Point p) const { return TextField::localize(p) - Point(prefixWidth_, 0); }

void PrefixTextField::paintComponent(Graphics& g) {
    if (prefixWidth_ < 0) prefixWidth_ = measure();
    double const h = area().height();
    if (prefixWidth_ != 0) TextAttributes::drawText(g, prefixText(), Rect(0, 0, prefixWidth_, h), styleFlags);
    Rect const r = textRect().offset(Point(prefixWidth_, 0));
    drawText(g, r);
    if (marked_) {
        double const x = r.left + minimalTextSize(shownText(), 0, styleFlags).x - 2 * insets.x;
        double const w = fontOrNormal()->textSize("*").x + 2 * insets.x;
        TextAttributes::drawText(g, "*", Rect(x - insets.x, 0, x - insets.x + w, h), styleFlags);
    }
}

} // namespace KRUi
