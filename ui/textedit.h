#pragma once
// Single-line text fields: shown until the user starts editing, edited with
// a blinking caret, committed or cancelled when editing stops (Return
// commits, Escape cancels, leaving the field commits unless told not to).
// TextField is bound to a value model; PrefixTextField paints a fixed-width
// number prefix ("007:") before its text and an optional mark after it.
// Main thread only.
#include "ui/textview.h"
#include "ui/timer.h"
#include "ui/valuemodel.h"
#include "ui/widget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KRUi {

namespace Event {
inline constexpr Code EditDone = code("EDITDONE");
} // namespace Event

namespace TextFlag {
constexpr StyleFlags EditOnDoubleClick = 0x4000;
constexpr StyleFlags EditOnShiftClick = 0x8000;
} // namespace TextFlag

// Settings an owner copies into the field it opens.
struct TextEditorAttributes {
    bool ownerSetting = false; // carried along for owners; fields never read it
    bool commitOnFocusLoss = true;
};

class AbstractTextEdit : public TextView, public TextEditorAttributes {
public:
    static constexpr std::int64_t BlinkMs = 600;

    AbstractTextEdit(std::string const& utf8, unsigned widthInChars, StyleFlags flags);
    ~AbstractTextEdit() override;

    void edit();
    void stop();
    bool isEditing() const noexcept { return editing_; }
    bool caretPhase() const noexcept { return caretPhase_; }
    bool commitDecision() const noexcept { return commit_; }
    unsigned widthInChars() const noexcept { return width_; }
    void drawText(Graphics& g, Rect const& r);

    // The field's text, and its commit.
    virtual std::string text() const = 0;
    virtual void text(std::string const& utf8) = 0;
    // What the field shows.
    std::string shownText() const { return TextView::text(); }
    void shownText(std::string const& utf8) { TextView::text(utf8); }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void paintComponent(Graphics& g) override;
    void mousePressed(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void input(InputEvent& e) override;
    void onLooseFocus() override;
    void onTakeFocus() override;
    void notify(Event::Object const& event) override;

protected:
    void onSizeChanged() override;
    void onCaretMoved() override { caretPhase_ = true; }
    // The area less the insets, where the text goes.
    Rect textRect() const;

private:
    void blink();

    std::unique_ptr<Timer> blink_;
    unsigned width_ = 0;
    bool commit_ = true;
    bool editing_ = false;
    bool caretPhase_ = true;
};

class TextField : public ValueModelWidget<AbstractTextEdit, ValueModel> {
public:
    static constexpr char const* StyleType = "text";

    TextField(std::shared_ptr<ValueModel> model, unsigned widthInChars = 0, StyleFlags flags = 0);
    // Over a string model of its own, empty at first.
    explicit TextField(unsigned widthInChars = 0, StyleFlags flags = 0);

    using AbstractTextEdit::text;
    std::string text() const override;
    // Writes the text into the model inside an edit bracket. A text the
    // model refuses leaves the model as it was and the field shows its value.
    void text(std::string const& utf8) override;

protected:
    void onValueChanged(ValueModelEvent const& e) override;
};

class PrefixTextField : public TextField {
public:
    using TextField::TextField;

    void prefixNumbers(unsigned digits);
    unsigned digits() const noexcept { return digits_; }
    void prefixNumber(std::int64_t n) { number_ = n; invalid(); }
    std::int64_t prefixNumber() const noexcept { return number_; }
    void marked(bool on) { marked_ = on; invalid(); }
    bool marked() const noexcept { return marked_; }
    double prefixWidth() const noexcept { return prefixWidth_; }
    // "007:" for 7 with three digits, "---:" for -1.
    std::string prefixText() const;

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    void paintComponent(Graphics& g) override;
    Point localize(Point p) const override;

private:
    double measure() const;

    std::int64_t number_ = 0;
    bool marked_ = false;
    double prefixWidth_ = 0;
    unsigned digits_ = 0;
};

} // namespace KRUi
