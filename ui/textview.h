#pragma once
// The multi-line text component: a caret and a selection over laid-out text,
// the key bindings of a text editor (clusters, words, lines), mouse
// selection with drags of the selected text, a context menu, and the
// clipboard and drop handler every text view shares. The text lives in the
// platform half (TextView::Impl, ui/macos) in UTF-16; positions handed
// between the two halves count UTF-16 units, texts cross this interface as
// UTF-8. A text view keeps no undo history. Main thread only.
#include "foundation/notifications.h"
#include "ui/attributedstring.h"
#include "ui/component.h"
#include "ui/geometry.h"
#include "ui/skin/styleflags.h"
#include "ui/textattributes.h"
#include "ui/transferhandler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {

class Graphics;
class TextView;

namespace Event {
inline constexpr Code TextInsert = code("TEXTINSE");
inline constexpr Code TextDelete = code("TEXTDELE");
} // namespace Event

namespace TextFlag {
constexpr StyleFlags ReadOnly = 0x10000;
} // namespace TextFlag

// The text attributes plus the brushes of the caret (and drop caret) and of
// selected text, from the child part with id "caret".
struct TextViewAttributes : TextAttributes {
    KRLib::Ref<Brush> caretBrush = SolidColor::Black;
    KRLib::Ref<Brush> selectionBrush;
    TextViewAttributes();
    void applyStyle(Style const& style);
};

// Sent to a text view's listeners. For "TEXTDELE" the text is the removed
// text and the length its size in UTF-8 bytes; for "TEXTINSE" the text is
// empty and the length the number of UTF-16 units inserted.
struct TextViewEvent {
    TextView* sender = nullptr;
    Event::Code code = 0;
    std::string text;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
};

class TextView : public Component, public TextViewAttributes, public UseStyleFlags {
public:
    class Impl;
    static constexpr char const* StyleClass = "ui-textview";
    static constexpr char const* EditorClass = "ui-editor";
    using Listeners = KRLib::Notifications<TextViewEvent const&>;

    // The index of the first unit of a grapheme cluster and, when the caret
    // sits on the cluster's trailing edge, its length.
    struct Caret {
        std::uint64_t position = 0;
        std::uint64_t offset = 0;
        std::uint64_t end() const { return position + offset; }
        bool operator==(Caret const&) const = default;
    };
    struct ClusterInfo {
        double width = 0;
        std::uint64_t length = 0;
        std::uint8_t mayWrapAfter = 0; // a word boundary follows
    };
    struct HitTestMetrics {
        Rect rect;
        std::uint64_t position = 0;
        std::uint64_t length = 0;
        std::uint8_t coversText = 0;
    };
    struct LineMetrics {
        std::uint64_t length = 0;
        std::uint64_t trailingBreaks = 0;
    };

    enum class SetSelectionMode {
        Left, Right, Up, Down, Backward, Forward, WordLeft, WordRight, LineStart, LineEnd, Start, End, Set, SetAligned, All
    };

    explicit TextView(std::string const& utf8 = {}, StyleFlags flags = 0);
    ~TextView() override;

    void text(std::string const& utf8);
    std::string text() const;
    std::u16string text16() const;
    std::size_t length() const;
    void contents(AttributedString&& s);
    // Lays the text out again in the view's own font and paint, for a view
    // that shows another component's text without being styled itself.
    void reformat();
    // The number of UTF-16 units inserted.
    std::uint64_t insert(std::uint64_t position, std::string const& utf8);
    void remove(std::uint64_t position, std::uint64_t count);

    std::string selection() const;
    TextSelectionRange selectionRange() const;
    // The anchor at the range's start, the caret at its end.
    void selectionRange(TextSelectionRange r);
    Caret caret() const;
    std::uint64_t anchor() const;
    // Whether caret or anchor moved.
    bool select(SetSelectionMode mode, std::uint64_t amount = 0, bool extend = false, bool updateFormat = true);
    bool select(Point p, bool extend, bool updateFormat = true);
    // What a middle click does: the text a person selected last, here or in
    // another program, goes in at the point; nothing in a read-only view.
    void pasteSelection(Point p);
    void deleteSelection();

    void wrap(bool on);
    void columns(std::optional<unsigned> count) { columns_ = count; }
    bool readOnly() const noexcept { return styleFlags & TextFlag::ReadOnly; }
    Point scrollOffset() const noexcept { return scroll_; }
    std::int64_t dropCaret() const noexcept { return dropCaret_; }

    // The selection's rectangles and the caret rectangle, in text coordinates.
    std::vector<HitTestMetrics> selectionRects() const;
    // Those of the lines that reach into an area of the text.
    std::vector<HitTestMetrics> selectionRects(Rect const& textArea) const;
    Rect caretRect() const;
    Rect caretRect(std::uint64_t position) const;

    template <class F>
    KRLib::notification_registration addTextListener(F&& f) {
        return textListeners_.add(std::forward<F>(f));
    }

    // Component.
    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    bool dragEnabled() const override;
    using Component::dragEnabled;
    void paintComponent(Graphics& g) override;
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseDragged(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void input(InputEvent& e) override;
    std::any dropInfo(Point p) const override;
    void dropLocation(std::optional<DropLocation> const& where) override;

    // Component coordinates (the parent's) to text coordinates.
    virtual Point localize(Point p) const;
    // The text drawn into r (of the view's own painting space).
    void drawText(Graphics& g, Rect const& r, bool showCaret);
    // Opens the context menu at a point of the view's own painting space.
    void contextMenu(Point at);

    Impl& impl() const { return *impl_; }

protected:
    void onSizeChanged() override;
    virtual void onCaretMoved() {}
    void send(Event::Code code, std::string text, std::uint64_t position, std::uint64_t length);

private:
    std::uint64_t caretPosition() const;
    bool selectionHit(Point textPoint) const;

    std::unique_ptr<Impl> impl_;
    Point scroll_;
    Point pressPoint_;
    std::int64_t dropCaret_ = -1;
    bool selecting_ = false;
    bool dragSelection_ = false;
    // The key just pressed carried Command or Control: the text it brings
    // is a shortcut's, not typing.
    bool shortcutKey_ = false;
    std::optional<unsigned> columns_;
    // The text's size last given to the parents.
    mutable Point reportedSize_;
    Listeners textListeners_;
};

// The plain-text clipboard and drop handler of text views.
class TextTransferHandler : public TransferHandler {
public:
    static KRLib::Ref<TransferHandler> const& instance();
    Transfer supports(TransferSupport& d) const override;
    Transfer import(TransferSupport& d) const override;
    void imported(TransferSupport& d, Transfer action) const override;
    std::unique_ptr<Transferable> create(Component* c) const override;
    void exported(TransferSupport& d, Transfer action) const override;
};

// UTF-8 and UTF-16 both ways.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace KRUi
