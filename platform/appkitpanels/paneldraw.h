#pragma once
// The one set of drawing helpers of every panel form (menus, alerts, the
// open and save panels, the colour panel): the panels' palette, their
// fonts (the toolkit's, through the Core Text stand-in) and the pieces
// they are drawn from (text, frames, buttons, check boxes, highlight,
// separators, arrows, icons), over a Core Graphics context.
//
// Coordinates are those of a panel's view: origin at the top left, y
// growing downwards, in points, as PanelForm::draw receives them (the view
// is flipped). Text is placed by its box or by its baseline; every piece
// draws inside the rectangle it is given.
//
// A form draws its ground first (`fill` with Palette::ground or
// Palette::menuGround), then its pieces; nothing here keeps state between
// two calls except the fonts, made once for the process.
#include "platform/coregraphics/CoreGraphics.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qxpanels {

// Rectangles of the view.
inline CGRect inset(CGRect r, CGFloat dx, CGFloat dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}
// Half-open on the far edges.
inline bool contains(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width && p.y < r.origin.y + r.size.height;
}

struct Rgb {
    CGFloat r = 0, g = 0, b = 0, a = 1;
};

// The panels' colours: a light desktop look, the same in every panel;
// menus and lists that open over the editor's dark window are dark too.
namespace Palette {
inline constexpr Rgb ground{0.925, 0.925, 0.925};     // dialogs
inline constexpr Rgb menuGround{0.15, 0.16, 0.18};    // menus
inline constexpr Rgb menuText{0.90, 0.91, 0.92};
inline constexpr Rgb menuDisabledText{0.48, 0.50, 0.53};
inline constexpr Rgb menuSeparator{0.30, 0.32, 0.35};
inline constexpr Rgb menuBorder{0.40, 0.42, 0.46};
inline constexpr Rgb border{0.55, 0.55, 0.55};        // the edge of a pop-up window
inline constexpr Rgb text{0.11, 0.11, 0.11};
inline constexpr Rgb disabledText{0.62, 0.62, 0.62};
inline constexpr Rgb highlight{0.19, 0.44, 0.82};     // the chosen row
inline constexpr Rgb highlightText{1, 1, 1};
inline constexpr Rgb separator{0.80, 0.80, 0.80};
inline constexpr Rgb field{1, 1, 1};                  // text fields, lists, check boxes
inline constexpr Rgb control{0.98, 0.98, 0.98};       // a button's face
inline constexpr Rgb controlPressed{0.78, 0.80, 0.84};
inline constexpr Rgb controlEdge{0.52, 0.52, 0.52};
inline constexpr Rgb focus{0.33, 0.56, 0.90};         // the keyboard focus ring
} // namespace Palette

// The fonts of the panels: the toolkit's family at the sizes a desktop
// uses for them.
enum class FontRole {
    Regular, // menu entries, buttons, labels: 12 points
    Bold,    // an alert's message: 13 points, bold
    Small,   // an alert's informative text, key equivalents: 11 points
};

struct FontMetrics {
    CGFloat ascent = 0, descent = 0, leading = 0;
    CGFloat lineHeight() const { return ascent + descent + leading; }
};
FontMetrics metrics(FontRole role);
// The advance of one line of the text.
CGFloat textWidth(std::string_view utf8, FontRole role);

enum class Align { Left, Center, Right };

// Several lines: the text broken to fit a width (at word boundaries, a
// word wider than the width between its characters).
class Paragraph {
public:
    Paragraph(std::string_view utf8, FontRole role, CGFloat width);
    ~Paragraph();
    Paragraph(Paragraph&& other) noexcept;
    Paragraph& operator=(Paragraph&&) = delete;
    Paragraph(Paragraph const&) = delete;
    Paragraph& operator=(Paragraph const&) = delete;
    CGFloat height() const noexcept { return height_; }
    std::size_t lines() const noexcept { return lines_; }

private:
    friend class Painter;
    void const* frame_ = nullptr; // the laid-out frame
    FontRole role_;
    CGFloat width_, height_ = 0;
    std::size_t lines_ = 0;
};

// How a button shows.
struct ButtonLook {
    bool isDefault = false; // takes Return: drawn with the highlight's edge
    bool pressed = false;
    bool focused = false;   // holds the keyboard focus
    bool enabled = true;
    char32_t mnemonic = 0;  // its key, underlined in the title where it occurs
};

// The kinds of icon an alert shows.
enum class Icon { Information, Warning, Critical };

class Painter {
public:
    explicit Painter(CGContextRef context) : c_(context) {}
    CGContextRef context() const noexcept { return c_; }

    void fill(CGRect r, Rgb colour);
    // A frame of the width inside the rectangle.
    void frame(CGRect r, Rgb colour, CGFloat width = 1);
    void line(CGPoint from, CGPoint to, Rgb colour, CGFloat width = 1);

    // One line of text with its baseline at `baseline`; returns its advance.
    CGFloat text(std::string_view utf8, CGPoint baseline, FontRole role, Rgb colour);
    // One line of text in a box, centred vertically, aligned horizontally
    // and cut off at the box's edges.
    void text(std::string_view utf8, CGRect box, FontRole role, Rgb colour, Align align = Align::Left);
    // A paragraph with its first line's top at `topLeft`.
    void paragraph(Paragraph const& p, CGPoint topLeft, Rgb colour);

    // A push button with its title centred.
    void button(CGRect r, std::string_view title, ButtonLook const& look);
    // A check box square with its state (mixed: a dash), and its label
    // right of it; returns the rectangle of box and label together.
    CGRect checkBox(CGPoint topLeft, std::string_view label, bool on, bool mixed, bool enabled, bool focused);
    static CGSize checkBoxSize(std::string_view label);
    static CGSize buttonSize(std::string_view title);

    // The chosen row of a menu or a list.
    void highlight(CGRect r);
    // A separator line across the middle of the rectangle.
    void separator(CGRect r, Rgb colour = Palette::separator);
    // The marks of a menu entry's state, centred in the cell.
    void checkMark(CGRect cell, Rgb colour);
    void mixedMark(CGRect cell, Rgb colour);
    // The arrow of an entry with a submenu, pointing right.
    void submenuArrow(CGRect cell, Rgb colour);
    // A scroll arrow centred in the strip, pointing up or down.
    void scrollArrow(CGRect strip, bool up, bool enabled, Rgb ink = Palette::text, Rgb dim = Palette::disabledText);
    void focusRing(CGRect r);
    // A progress bar filled to the fraction (0 to 1).
    void progressBar(CGRect r, double fraction);
    // A vertical scroll bar: the track and its thumb, which covers the
    // part from `start` to `start + length` (fractions of the whole).
    void scrollBar(CGRect track, CGFloat start, CGFloat length);
    // The small pictures of a listing's rows: a folder, a document, and the
    // arrow of the column a list is sorted by (up: ascending).
    void folderIcon(CGRect r);
    void documentIcon(CGRect r, bool enabled);
    void sortArrow(CGRect cell, bool up);
    // An image upright in the rectangle (scaled to it).
    void image(CGImageRef image, CGRect r);
    void icon(Icon kind, CGRect r);

private:
    CGContextRef c_;
};

} // namespace qxpanels
