#pragma once
// What a person would find wrong in a picture of the whole window, read
// from the component tree and the picture together: a control that sticks
// out of its parent or the window, one laid out smaller than it needs, a
// button, label or field that shows nothing of its own, and text that does
// not stand out from its ground.
#include "tests/support/imagefiles.h"
#include "ui/backgrounds.h"
#include "ui/button.h"
#include "ui/component.h"
#include "ui/dropdown.h"
#include "ui/label.h"
#include "ui/menu.h"
#include "ui/scrollpane.h"
#include "ui/tabbedpane.h"
#include "ui/textedit.h"
#include "ui/viewport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace windowcheck {

using KRUi::Component;
using KRUi::Point;
using KRUi::Rect;

// The least contrast of text with its ground that reads well.
inline constexpr double TextContrast = 4.5;

// Relative luminance of an sRGB colour, and the contrast of two.
inline double luminance(Rgba p) {
    auto lin = [](std::uint8_t c) {
        double const v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
}
inline double contrast(Rgba a, Rgba b) {
    double const la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Ink {
    int pixels = 0;
    // The strongest contrast of an ink pixel with its row's ground.
    double contrast = 1;
};

// Within the rectangle less 2 pixels on every side (its edge, a frame or a
// focus ring, is not ink): the pixels that differ from the most common
// colour of their row. A ground that changes from top to bottom (a
// gradient) is no ink; text and pictures are.
inline Ink inkIn(TestImage const& img, Rect r) {
    Ink ink;
    int const x0 = std::max(0, int(std::ceil(r.left)) + 2), x1 = std::min(img.width, int(std::floor(r.right)) - 2);
    int const y0 = std::max(0, int(std::ceil(r.top)) + 2), y1 = std::min(img.height, int(std::floor(r.bottom)) - 2);
    std::map<std::uint32_t, int> counts;
    for (int y = y0; y < y1; ++y) {
        counts.clear();
        for (int x = x0; x < x1; ++x) {
            Rgba const p = img.at(x, y);
            ++counts[std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b];
        }
        if (counts.empty()) continue;
        auto const ground = std::max_element(counts.begin(), counts.end(),
                                             [](auto const& a, auto const& b) { return a.second < b.second; })->first;
        Rgba const g{std::uint8_t(ground >> 16), std::uint8_t(ground >> 8), std::uint8_t(ground), 255};
        for (int x = x0; x < x1; ++x) {
            Rgba const p = img.at(x, y);
            int const d = std::max({std::abs(p.r - g.r), std::abs(p.g - g.g), std::abs(p.b - g.b)});
            if (d < 40) continue;
            ++ink.pixels;
            ink.contrast = std::max(ink.contrast, contrast(p, g));
        }
    }
    return ink;
}

enum class Kind { Button, Label, Field, Choice };

inline std::optional<Kind> kindOf(Component const& c) {
    Component const* parent = c.parent();
    if (dynamic_cast<KRUi::Button const*>(&c)) return Kind::Button;
    if (dynamic_cast<KRUi::Menu const*>(&c) || dynamic_cast<KRUi::Dropdown const*>(&c)) return Kind::Choice;
    if (dynamic_cast<KRUi::AbstractTextEdit const*>(&c)) {
        // The editor of a drop-down is the drop-down's.
        if (parent && dynamic_cast<KRUi::Dropdown const*>(parent)) return std::nullopt;
        return Kind::Field;
    }
    if (dynamic_cast<KRUi::Label const*>(&c)) {
        // What a button, a menu or a drop-down shows is theirs.
        for (Component const* p = parent; p; p = p->parent())
            if (dynamic_cast<KRUi::Button const*>(p) || dynamic_cast<KRUi::Menu const*>(p) ||
                dynamic_cast<KRUi::Dropdown const*>(p))
                return std::nullopt;
        return Kind::Label;
    }
    return std::nullopt;
}

// The text a control shows, empty for none.
inline std::string textOf(Component const& c) {
    if (auto const* l = dynamic_cast<KRUi::Label const*>(&c)) return l->text();
    if (auto const* f = dynamic_cast<KRUi::AbstractTextEdit const*>(&c)) return f->text();
    std::string t;
    for (auto const& k : c.children())
        if (k->visible()) t += textOf(*k);
    return t;
}

inline bool hasIcon(Component const& c) {
    if (auto const* l = dynamic_cast<KRUi::Label const*>(&c)) return bool(l->icon());
    for (auto const& k : c.children())
        if (k->visible() && hasIcon(*k)) return true;
    return false;
}

// A name a person finds the control by: its style identity, where it
// stands (the nearest ancestor with a style id) and, for a text, the text.
inline std::string keyOf(Component const& c) {
    std::ostringstream out;
    out << c;
    for (Component const* p = c.parent(); p; p = p->parent())
        if (!p->styleid().empty()) {
            out << " in #" << p->styleid();
            break;
        }
    std::string const t = textOf(c);
    if (!t.empty()) out << " \"" << t.substr(0, 24) << "\"";
    return out.str();
}

struct Finding {
    std::string key;
    std::string problem;
};

inline bool scrolledContent(Component const& c) {
    Component const* p = c.parent();
    return p && (dynamic_cast<KRUi::ScrollPane::Impl const*>(p) || dynamic_cast<KRUi::ViewPort const*>(p));
}

// Layout faults, from the tree alone: every visible component inside its
// parent (content a scroll pane or view port scrolls excepted) and inside
// the window's width, and every control at least at its minimal size.
inline void layoutFaults(Component& c, double windowWidth, std::vector<Finding>& out) {
    constexpr double slack = 1;
    for (auto const& k : c.children()) {
        Component& child = *k;
        if (!child.visible() || child.area().empty()) continue;
        Rect const a = child.area();
        Rect const own(Point(), c.area().size());
        if (!scrolledContent(child) &&
            (a.left < own.left - slack || a.top < own.top - slack || a.right > own.right + slack ||
             a.bottom > own.bottom + slack))
            out.push_back({keyOf(child), "sticks out of its parent"});
        // What shows of it: a scrolled content may reach beyond its view.
        Rect const f = child.localToFrame(child.visibleArea());
        if (f.width() > 0 && f.right > windowWidth + slack)
            out.push_back({keyOf(child), "stands past the window's right edge"});
        if (kindOf(child)) {
            Point const m = child.cachedMinimalSize();
            if (a.width() < m.x - 0.5 || a.height() < m.y - 0.5) {
                std::ostringstream s;
                s << "laid out at " << a.width() << "x" << a.height() << ", below its minimal " << m.x << "x" << m.y;
                out.push_back({keyOf(child), s.str()});
            }
        }
        layoutFaults(child, windowWidth, out);
    }
}

// A background of several pictures, one shown at a time (a knob's turn, a
// shape's frames), itself or inside the states, layers or frame that hold it.
inline bool isStrip(KRUi::Background const* b) {
    if (!b) return false;
    if (b->length() > 1) return true;
    if (auto const* m = dynamic_cast<KRUi::BackgroundMapper const*>(b)) return isStrip(m->get(KRUi::PsuedoNone).get());
    if (auto const* w = dynamic_cast<KRUi::BackgroundWrapper const*>(b)) return isStrip(w->wrapped().get());
    if (auto const* l = dynamic_cast<KRUi::LayeredBackground const*>(b))
        return std::any_of(l->layers().begin(), l->layers().end(), [](auto const& x) { return isStrip(x.get()); });
    return false;
}

inline bool paintsStrip(Component const& c) {
    return c.visible() && !c.noBackground() && isStrip(c.background().get());
}

inline bool stripBelow(Component const& c) {
    for (auto const& k : c.children())
        if (k->visible() && (paintsStrip(*k) || stripBelow(*k))) return true;
    return false;
}

// Components that draw two pictures over each other: a picture strip under
// the text of a field or caption, or under another strip inside it.
inline void doubledPictures(Component& c, std::vector<Finding>& out) {
    for (auto const& k : c.children()) {
        Component& child = *k;
        if (!child.visible()) continue;
        doubledPictures(child, out);
        if (!paintsStrip(child)) continue;
        std::optional<Kind> const kind = kindOf(child);
        bool const text = (kind == Kind::Field || kind == Kind::Label) && !textOf(child).empty();
        if (text || stripBelow(child)) out.push_back({keyOf(child), "draws a second picture under what it shows"});
    }
}

// Faults of what the picture shows, for every control wholly in sight: a
// control with nothing of its own in its area, and text that does not
// stand out from its ground.
inline void pictureFaults(Component& c, TestImage const& shot, std::vector<Finding>& out, std::set<std::string>& seen) {
    for (auto const& k : c.children()) {
        Component& child = *k;
        if (!child.visible() || child.area().empty()) continue;
        pictureFaults(child, shot, out, seen);
        std::optional<Kind> const kind = kindOf(child);
        if (!kind) continue;
        if (!(child.visibleArea() == child.area())) continue;
        Rect const f = child.localToFrame(child.area());
        if (f.left < 0 || f.top < 0 || f.right > shot.width || f.bottom > shot.height) continue;
        if (f.width() < 6 || f.height() < 6) continue;
        std::string const text = textOf(child);
        bool const shows = !text.empty() || hasIcon(child) || *kind == Kind::Button;
        // An empty field or caption has nothing to show yet.
        if (!shows && (*kind == Kind::Field || *kind == Kind::Label)) continue;
        std::string const key = keyOf(child);
        if (!seen.insert(key).second) continue;
        Ink const ink = inkIn(shot, f);
        if (ink.pixels < 3) {
            out.push_back({key, "shows nothing of its own"});
            continue;
        }
        if (!text.empty() && child.enabled() && ink.contrast < TextContrast) {
            std::ostringstream s;
            s.precision(2);
            s << std::fixed << "text stands out at " << ink.contrast << ":1 only";
            out.push_back({key, s.str()});
        }
    }
}

inline bool hasClass(Component const& c, std::string const& name) {
    std::vector<std::string> const classes = c.styleclass();
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

// Texts that views paint themselves, measured from their pixels: the
// numbers along a wave matrix's left axis, in the strip beside its grid.
inline void viewTextFaults(Component& c, TestImage const& shot, std::vector<Finding>& out) {
    for (auto const& k : c.children()) {
        Component& child = *k;
        if (!child.visible() || child.area().empty()) continue;
        viewTextFaults(child, shot, out);
        if (!hasClass(child, "matrix-view") || !(child.visibleArea() == child.area())) continue;
        Rect const f = child.localToFrame(child.area());
        if (f.left < 0 || f.top < 0 || f.right > shot.width || f.bottom > shot.height) continue;
        Ink const ink = inkIn(shot, Rect(f.left, f.top, f.left + 28, f.bottom));
        if (ink.pixels < 3 || ink.contrast < TextContrast) {
            std::ostringstream s;
            s.precision(2);
            s << std::fixed << "its axis numbers stand out at " << ink.contrast << ":1 only";
            out.push_back({keyOf(child), s.str()});
        }
    }
}

} // namespace windowcheck
