#pragma once
// A one-line text field of the panel forms (a file name, a path, a search,
// a colour's hex code): the text with its caret and selection, the keys a
// desktop's text field takes, clicks and drags that place the caret, and
// its drawing over the panels' helpers. Byte offsets into UTF-8 always
// stand at the start of a character.
//
// Keys: characters insert (over the selection); Backspace and Delete take
// the character before or after the caret, or the selection; Left and
// Right move by a character, Home and End (and Up and Down) to the ends,
// with Shift extending the selection; the primary modifier with A selects
// everything. Return, Escape and Tab are left to the form.
//
// As in every X program, the text a person selects (with the mouse or the
// keys) becomes the selection a middle click pastes, here and in other
// programs; a middle click in the field pastes it at the click.
#include "platform/appkitpanels/panelwindow.h"

#include <string>
#include <string_view>

namespace qxpanels {

class PanelField {
public:
    std::string const& text() const noexcept { return text_; }
    // Replaces the text; the caret goes to its end, or the whole text is
    // selected.
    void setText(std::string text, bool selectAll = false);
    void select(std::size_t from, std::size_t to);
    void selectAll() { select(0, text_.size()); }
    std::size_t caret() const noexcept { return caret_; }
    bool hasSelection() const noexcept { return caret_ != anchor_; }

    // Whether the field took the key (and so whether the form redraws);
    // `edited` says whether the text changed.
    bool key(PanelKey const& k, bool* edited = nullptr);
    // A press in the field's box at `x` of the view puts the caret there
    // (Shift extends, a double click selects everything); a drag extends.
    void press(CGRect box, CGFloat x, NSUInteger modifiers, NSInteger clicks);
    void drag(CGRect box, CGFloat x);
    // A middle click at `x`: the text selected last, here or in another
    // program, goes in at that point; whether the text changed.
    bool pasteSelection(CGRect box, CGFloat x);

    // The field's box, its text (scrolled to keep the caret in sight), the
    // selection and, while it holds the keyboard focus, the caret; the
    // placeholder greyed while it is empty.
    void draw(Painter& p, CGRect box, bool focused, std::string_view placeholder = {});

    static constexpr CGFloat height = 24;
    static constexpr CGFloat padding = 5; // between the box's edge and the text

private:
    std::size_t offsetAt(CGRect box, CGFloat x) const;
    void replaceSelection(std::string_view with);
    // Offers a new selection to the middle clicks of every program.
    void offerSelection();

    std::string text_;
    std::size_t caret_ = 0, anchor_ = 0;
    std::string offered_; // the selection offered last
    CGFloat scroll_ = 0; // how far the text is moved left to show the caret
};

// The UTF-8 of typed characters (surrogate pairs joined).
std::string utf8Of(std::u16string_view characters);
// Whether a key types text: characters without the primary modifier or
// Control, none of them a control character or a function key.
bool typesText(PanelKey const& k);

// Typing the first letters of a name picks it: the letters typed without a
// pause of a second make one prefix.
class TypeAhead {
public:
    // The prefix with the key's characters added (lower case, ASCII aside
    // as typed); empty when the key types nothing.
    std::string const& add(PanelKey const& k);
    std::string const& prefix() const noexcept { return typed_; }
    bool active() const;
    void clear() { typed_.clear(); }
    static constexpr double pause = 1.0;

private:
    std::string typed_;
    double at_ = -1e300;
};

// Whether `name` begins with the prefix, case aside (ASCII).
bool startsWithFolded(std::string_view name, std::string_view prefix);

} // namespace qxpanels
