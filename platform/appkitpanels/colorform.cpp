// The on-screen form of the colour panel.
#include "platform/appkitpanels/colorform.h"

#include "platform/appkitpanels/panelfield.h"
#include "platform/appkitpanels/panelwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxpanels {

namespace {

using C = ColorPanelMetrics;

constexpr double cfRoundWait = 1.0; // a round waits this long for an event at most

// Each slider's channel: its label, its scale as the person reads it, and
// whether it is one of hue, saturation and value.
struct CfChannel {
    char const* label;
    CGFloat scale;
    bool hsv;
};
// The order is relied on: sliders 0 to 2 index hsv_, sliders 3 to 5 index rgba_ after subtracting
// 3.
constexpr CfChannel cfChannels[6] = {{"H", 360, true},  {"S", 100, true}, {"V", 100, true},
                                     {"R", 255, false}, {"G", 255, false}, {"B", 255, false}};

CGFloat cfClamp(CGFloat v) { return std::clamp<CGFloat>(v, 0, 1); }

// Gives -1 for anything that is no hex digit, which parseHex takes as a malformed code.
int cfHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Hue comes in degrees from 0 up to but not including 360, saturation and value from 0 to 1. Where
// hue has no meaning (a grey) it is 0, and black gets saturation 0 without dividing by zero.
std::array<CGFloat, 3> hsvOf(CGFloat r, CGFloat g, CGFloat b) {
    CGFloat const hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
    CGFloat h = 0;
    if (d > 0) {
        // Adding 6 before the modulo keeps reddish purples positive: for (1, 0, 0.5) it is -0.5 +
        // 6 = 5.5, a hue of 330.
        if (hi == r) h = 60 * std::fmod((g - b) / d + 6, 6);
        else if (hi == g) h = 60 * ((b - r) / d + 2);
        else h = 60 * ((r - g) / d + 4);
    }
    return {h, hi > 0 ? d / hi : 0, hi};
}

std::array<CGFloat, 3> rgbOf(CGFloat h, CGFloat s, CGFloat v) {
    // Brings any hue into the circle, so -30 becomes 330 and 360 becomes 0; the switch then sees
    // sectors 0 to 5.
    h = std::fmod(std::fmod(h, 360) + 360, 360);
    // c is the strongest channel before the lift by m, x the middle one. Hue 90 at full saturation
    // and value gives h / 60 = 1.5 and x = 0.5, so sector 1 yields (0.5, 1, 0).
    CGFloat const c = v * s, x = c * (1 - std::abs(std::fmod(h / 60, 2) - 1)), m = v - c;
    CGFloat r = 0, g = 0, b = 0;
    switch (int(h / 60)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return {r + m, g + m, b + m};
}

std::string hexOf(std::array<CGFloat, 4> const& c) {
    // Room for "#", six digits and the terminator. Clamping keeps each channel at two digits; 0.5
    // gives 127.5, rounded to 128, "80".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", int(std::lround(cfClamp(c[0]) * 255)), int(std::lround(cfClamp(c[1]) * 255)),
                  int(std::lround(cfClamp(c[2]) * 255)));
    return text;
}

// Takes six digits or the short form of three, with or without "#" and with blanks around it.
// Anything else gives no colour, so callers can try it on text that is still being typed.
std::optional<std::array<CGFloat, 3>> parseHex(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6 && t.size() != 3) return std::nullopt;
    std::array<int, 6> d{};
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((d[i] = cfHexDigit(t[i])) < 0) return std::nullopt;
    std::array<CGFloat, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Times 17 doubles a digit: "f80" reads as 255, 136, 0, the same as "ff8800".
        int const byte = t.size() == 6 ? d[2 * k] * 16 + d[2 * k + 1] : d[k] * 17;
        out[k] = CGFloat(byte) / 255;
    }
    return out;
}

// Built at the first call and kept for the program's life, so the reference stays good.
std::vector<std::array<CGFloat, 4>> const& defaultSwatches() {
    static std::vector<std::array<CGFloat, 4>> const swatches = [] {
        std::vector<std::array<CGFloat, 4>> out;
        // A row of hues at full strength, one of them lighter, one of greys.
        for (int i = 0; i < 8; ++i) {
            // Steps of 45 degrees take eight hues round the circle, 0 to 315, without repeating
            // red.
            auto const c = rgbOf(i * 45.0, 0.85, 0.90);
            out.push_back({c[0], c[1], c[2], 1});
        }
        for (int i = 0; i < 8; ++i) {
            auto const c = rgbOf(i * 45.0, 0.35, 1.0);
            out.push_back({c[0], c[1], c[2], 1});
        }
        for (int i = 0; i < 8; ++i) {
            // Dividing by 7 makes the eight greys run from exact black to exact white.
            CGFloat const v = CGFloat(i) / 7;
            out.push_back({v, v, v, 1});
        }
        return out;
    }();
    return swatches;
}

// Works out every rectangle from the number of swatches alone, going down the form with y. Drawing
// and mouse handling both use the result, so what is seen and what is hit agree.
ColorFormGeometry colorFormGeometry(std::size_t swatches) {
    ColorFormGeometry g;
    CGFloat const w = C::width, m = C::margin;
    CGFloat y = m;
    g.shown = CGRectMake(m, y, (w - 2 * m) * 0.7, C::previewHeight);
    // The old colour takes what the new one leaves of the width, so the two touch and can be
    // compared edge to edge.
    g.was = CGRectMake(CGRectGetMaxX(g.shown), y, w - 2 * m - g.shown.size.width, C::previewHeight);
    y += C::previewHeight + 12;
    for (std::size_t i = 0; i < swatches; ++i) {
        std::size_t const col = i % C::swatchesPerRow, row = i / C::swatchesPerRow;
        g.swatches.push_back(CGRectMake(m + CGFloat(col) * (C::swatch + C::swatchGap), y + CGFloat(row) * (C::swatch + C::swatchGap),
                                        C::swatch, C::swatch));
    }
    // Rounds the rows up: with eight to a row, nine swatches need (9 + 7) / 8 = 2. Without
    // swatches no space is spent.
    if (swatches) y += CGFloat((swatches + C::swatchesPerRow - 1) / C::swatchesPerRow) * (C::swatch + C::swatchGap) + 6;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i == 3) y += 8; // RGB apart from HSV
        // The track is 12 high and sits 7 below the top of its row; drawSlider goes back up by the
        // same 7 to place the label and the number.
        g.sliders[i] = CGRectMake(m + C::label, y + 7, w - 2 * m - C::label - C::value - 8, 12);
        y += C::sliderHeight;
    }
    y += 8;
    g.hexLabel = CGRectMake(m, y, 40, 24);
    g.hex = CGRectMake(m + 40, y, 110, 24);
    CGSize const done = Painter::buttonSize("Done");
    g.done = CGRectMake(w - m - done.width, y, done.width, done.height);
    y += 24 + m;
    g.size = CGSizeMake(w, y);
    return g;
}

namespace {

// The colour is held three ways: rgba_, hsv_ for the first three sliders, and the text of hex_.
// Sliders, swatches and typed codes all go through setRgb, which updates the panel at once, so
// closing has nothing left to hand over except a code still in the field. hsv_ is kept beside
// rgba_ because RGB loses the hue of greys and the saturation of black.
class ColorForm final : public PanelForm {
public:
    explicit ColorForm(NSColorPanel& panel)
        : panel_(panel), swatches_(panel.swatches.empty() ? defaultSwatches() : panel.swatches),
          geometry_(colorFormGeometry(swatches_.size())) {
        // A panel without a colour starts from opaque white. was_ keeps the starting colour for
        // the whole run, and a click on its half of the preview brings it back.
        if (panel.current) rgba_ = panel.current->rgba;
        was_ = rgba_;
        hsv_ = hsvOf(rgba_[0], rgba_[1], rgba_[2]);
        hex_.setText(hexOf(rgba_));
    }

    CGSize size() const noexcept { return geometry_.size; }
    bool closed() const noexcept { return closed_; }
    void attach(PanelWindow& window) { window_ = &window; }

    void draw(Painter& p, CGRect) override {
        ColorFormGeometry const& g = geometry_;
        p.fill(CGRectMake(0, 0, g.size.width, g.size.height), Palette::ground);
        p.frame(CGRectMake(0, 0, g.size.width, g.size.height), Palette::border);
        p.fill(g.shown, Rgb{rgba_[0], rgba_[1], rgba_[2]});
        p.fill(g.was, Rgb{was_[0], was_[1], was_[2]});
        p.frame(CGRectMake(g.shown.origin.x, g.shown.origin.y, g.shown.size.width + g.was.size.width, g.shown.size.height),
                Palette::controlEdge);
        for (std::size_t i = 0; i < swatches_.size(); ++i) {
            auto const& s = swatches_[i];
            p.fill(g.swatches[i], Rgb{s[0], s[1], s[2]});
            p.frame(g.swatches[i], Palette::controlEdge);
        }
        for (std::size_t i = 0; i < 6; ++i) drawSlider(p, i);
        p.text("Hex", g.hexLabel, FontRole::Regular, Palette::text);
        hex_.draw(p, g.hex, focus_ == 0);
        ButtonLook done;
        done.isDefault = true;
        done.pressed = pressed_ == Press::Done && pressedInside_;
        p.button(g.done, "Done", done);
    }

    void mouse(PanelMouse const& m) override {
        ColorFormGeometry const& g = geometry_;
        // A middle click pastes the text selected last into the code.
        if (m.button == 2 && m.kind == PanelMouse::Down && contains(g.hex, m.at)) {
            focus(0);
            // The pasted text stays in the field as it is; the colour changes when it reads as a
            // complete code.
            if (hex_.pasteSelection(g.hex, m.at.x))
                if (auto c = parseHex(hex_.text())) setRgb({(*c)[0], (*c)[1], (*c)[2]}, false);
            redraw();
            return;
        }
        if (m.button != 0) return;
        if (m.kind == PanelMouse::Down) {
            pressed_ = Press::None;
            if (contains(g.done, m.at)) {
                pressed_ = Press::Done;
                pressedInside_ = true;
            } else if (contains(g.hex, m.at)) {
                focus(0);
                hex_.press(g.hex, m.at.x, m.modifiers, m.clicks);
                pressed_ = Press::Hex;
            } else if (contains(g.was, m.at)) {
                set(was_);
            } else {
                for (std::size_t i = 0; i < swatches_.size(); ++i)
                    if (contains(g.swatches[i], m.at)) set(swatches_[i]);
                for (std::size_t i = 0; i < 6; ++i)
                    if (contains(inset(g.sliders[i], -2, -7), m.at)) {
                        focus(int(i) + 1);
                        pressed_ = Press::Slider;
                        slider_ = i;
                        // The value jumps to the pointer on the press. Later drags follow slider_,
                        // even when the pointer leaves the track, and slide clamps them to its
                        // ends.
                        slide(m.at.x);
                    }
            }
            redraw();
        } else if (m.kind == PanelMouse::Dragged) {
            if (pressed_ == Press::Slider) slide(m.at.x);
            else if (pressed_ == Press::Hex) hex_.drag(g.hex, m.at.x);
            else if (pressed_ == Press::Done) pressedInside_ = contains(g.done, m.at);
            redraw();
        } else if (m.kind == PanelMouse::Up) {
            // Done acts when the mouse goes up over it, so dragging off before letting go cancels
            // the click.
            Press const was = std::exchange(pressed_, Press::None);
            if (was == Press::Done && contains(g.done, m.at)) close();
            redraw();
        }
    }

    void key(PanelKey const& k) override {
        if (!k.down) return;
        bool const shift = k.modifiers & NSEventModifierFlagShift;
        switch (k.key) {
        case u'\r':
        case 3:
            // Reads the field first, since closing does not do it. Escape skips this step, though
            // a complete code typed earlier has already been applied.
            if (focus_ == 0) takeHex();
            close();
            return;
        case 0x1B: close(); return;
        case u'\t':
        // Seven stops, the code field and six sliders. Adding 6 modulo 7 is one step back: from
        // the field, 0, to the last slider, 6.
        case 25: focus((focus_ + (k.key == 25 || shift ? 6 : 1)) % 7); return;
        default: break;
        }
        if (focus_ > 0) {
            std::size_t const i = std::size_t(focus_ - 1);
            // In the units shown beside the slider: one degree, one percent or one step of 255,
            // ten with Shift.
            CGFloat const step = shift ? 10 : 1;
            if (k.key == NSLeftArrowFunctionKey || k.key == NSDownArrowFunctionKey) nudge(i, -step);
            else if (k.key == NSRightArrowFunctionKey || k.key == NSUpArrowFunctionKey) nudge(i, step);
            return;
        }
        bool edited = false;
        if (hex_.key(k, &edited)) {
            // A complete code shows at once.
            if (edited)
                if (auto c = parseHex(hex_.text())) setRgb({(*c)[0], (*c)[1], (*c)[2]}, false);
            redraw();
        }
    }

    bool closeRequested() override {
        close();
        return false; // the session closes the window
    }

private:
    enum class Press { None, Done, Hex, Slider };

    // The value of slider i, 0 to 1.
    CGFloat value(std::size_t i) const { return i < 3 ? (i == 0 ? hsv_[0] / 360 : hsv_[i]) : rgba_[i - 3]; }

    void drawSlider(Painter& p, std::size_t i) {
        CGRect const t = geometry_.sliders[i];
        p.text(cfChannels[i].label, CGRectMake(C::margin, t.origin.y - 7, C::label, 26), FontRole::Regular, Palette::text);
        // The track shows what the slider would make of the colour.
        constexpr int steps = 48;
        for (int k = 0; k < steps; ++k) {
            // Samples the middle of each of the 48 strips.
            CGFloat const f = (CGFloat(k) + 0.5) / steps;
            std::array<CGFloat, 3> c{};
            if (i < 3) {
                std::array<CGFloat, 3> h = hsv_;
                h[i] = i == 0 ? f * 360 : f;
                // For a grey or black every hue would look the same, so the hue track is drawn
                // with at least some saturation and brightness. The colour itself is not touched.
                if (i == 0) h[1] = std::max<CGFloat>(h[1], 0.6), h[2] = std::max<CGFloat>(h[2], 0.8);
                c = rgbOf(h[0], h[1], h[2]);
            } else {
                c = {rgba_[0], rgba_[1], rgba_[2]};
                c[i - 3] = f;
            }
            // Both edges are rounded down the same way, so one strip ends exactly where the next
            // begins, without gaps.
            CGFloat const x0 = std::floor(t.origin.x + t.size.width * CGFloat(k) / steps);
            CGFloat const x1 = std::floor(t.origin.x + t.size.width * CGFloat(k + 1) / steps);
            p.fill(CGRectMake(x0, t.origin.y, x1 - x0, t.size.height), Rgb{c[0], c[1], c[2]});
        }
        p.frame(t, Palette::controlEdge);
        CGFloat const x = std::round(t.origin.x + value(i) * t.size.width);
        CGRect const knob = CGRectMake(x - 4, t.origin.y - 4, 8, t.size.height + 8);
        p.fill(knob, Palette::control);
        p.frame(knob, focus_ == int(i) + 1 ? Palette::focus : Palette::text, focus_ == int(i) + 1 ? 2 : 1);
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(std::lround(value(i) * cfChannels[i].scale)));
        p.text(text, CGRectMake(CGRectGetMaxX(t) + 8, t.origin.y - 7, C::value, 26), FontRole::Regular, Palette::text,
               Align::Right);
    }

    void slide(CGFloat x) {
        CGRect const t = geometry_.sliders[slider_];
        setChannel(slider_, cfClamp((x - t.origin.x) / t.size.width));
    }

    // The units are divided by the channel's scale: 10 on a saturation of 0.5 gives 0.5 + 10 / 100
    // = 0.6.
    void nudge(std::size_t i, CGFloat units) { setChannel(i, cfClamp(value(i) + units / cfChannels[i].scale)); }

    void setChannel(std::size_t i, CGFloat v) {
        if (i < 3) {
            // Keeps the stored hue under 360, the range hsvOf gives, also with the knob at the
            // right end.
            hsv_[i] = i == 0 ? std::min<CGFloat>(v * 360, 359.999) : v;
            auto const c = rgbOf(hsv_[0], hsv_[1], hsv_[2]);
            // hsv_ already holds what the person set; computing it back from RGB would lose the
            // hue as soon as the saturation reaches 0.
            setRgb(c, true);
        } else {
            std::array<CGFloat, 3> c{rgba_[0], rgba_[1], rgba_[2]};
            c[i - 3] = v;
            setRgb(c, false);
        }
        hex_.setText(hexOf(rgba_));
    }

    void set(std::array<CGFloat, 4> const& c) {
        setRgb({c[0], c[1], c[2]}, false);
        hex_.setText(hexOf(rgba_));
    }

    // The colour changes on the panel at once; hue and saturation stay put
    // where RGB does not tell them (a grey, black).
    void setRgb(std::array<CGFloat, 3> const& c, bool fromHsv) {
        // The alpha the panel started with is kept; a swatch's own alpha is not taken over.
        rgba_ = {cfClamp(c[0]), cfClamp(c[1]), cfClamp(c[2]), rgba_[3]};
        if (!fromHsv) {
            auto const h = hsvOf(rgba_[0], rgba_[1], rgba_[2]);
            // From blue, hsv (240, 1, 1), the code 000000 leaves (240, 1, 0), so raising V brings
            // the blue back. White leaves (240, 0, 1): the hue survives, the saturation does not.
            if (h[2] > 0 && h[1] > 0) hsv_[0] = h[0];
            if (h[2] > 0) hsv_[1] = h[1];
            hsv_[2] = h[2];
        }
        NSColor* colour = NSColor::create(rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
        panel_.setColor(colour);
        // Gives up the reference from create; the panel holds its own.
        CFRelease(colour);
        redraw();
    }

    void takeHex() {
        if (auto c = parseHex(hex_.text())) setRgb({(*c)[0], (*c)[1], (*c)[2]}, false);
        // An incomplete code is replaced by the current colour's, and a short one is written out
        // in full.
        hex_.setText(hexOf(rgba_));
    }

    void focus(int f) {
        // Leaving the field settles its text, so a half-typed code does not stay behind while a
        // slider is used.
        if (focus_ == 0 && f != 0) takeHex();
        focus_ = f;
        if (f == 0) hex_.selectAll();
        redraw();
    }

    void close() {
        // Return, Escape, Done and the window's close box all end here; the session is stopped
        // once.
        if (closed_) return;
        closed_ = true;
        panel_.visible = false;
        objc::msg<void>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "stopModalWithCode:",
                        NSInteger(NSModalResponseStop));
    }

    void redraw() {
        if (window_) window_->redraw();
    }

    NSColorPanel& panel_;
    std::vector<std::array<CGFloat, 4>> const swatches_;
    ColorFormGeometry const geometry_;
    PanelWindow* window_ = nullptr;
    std::array<CGFloat, 4> rgba_{1, 1, 1, 1}, was_{1, 1, 1, 1};
    std::array<CGFloat, 3> hsv_{};
    PanelField hex_;
    int focus_ = 0; // 0: the hex code; 1 to 6: the sliders
    Press pressed_ = Press::None;
    bool pressedInside_ = false;
    std::size_t slider_ = 0;
    bool closed_ = false;
};

// Keeps the form, its window and the modal session alive between rounds. form_ must be declared
// before window_, which is built from its size and draws through it.
class ColorRun final : public ColorPanelRun {
public:
    explicit ColorRun(NSColorPanel& panel)
        : panel_(panel), form_(panel), window_(PanelWindow::Kind::Dialog, form_.size(), form_, "Colours") {
        form_.attach(window_);
        window_.centreOver(objc::msg<id>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "keyWindow"));
        // Started last, once the window is attached and placed; being optional, it can also be
        // ended ahead of the other members.
        session_.emplace(window_);
    }
    ~ColorRun() override {
        // The session ends before its window closes.
        session_.reset();
        window_.close();
        panel_.visible = false;
    }

    NSModalResponse round() override {
        // Also stops when the panel was hidden by something other than the form, and keeps
        // answering Stop if asked again after closing.
        if (form_.closed() || !panel_.visible) return NSModalResponseStop;
        // Returns after about a second at most even without events, so the caller gets control
        // back regularly; NSModalResponseContinue tells it to run another round.
        NSModalResponse const r = session_->round(NSModalResponseStop, cfRoundWait);
        if (r != NSModalResponseContinue || form_.closed()) {
            panel_.visible = false;
            return NSModalResponseStop;
        }
        return NSModalResponseContinue;
    }

private:
    NSColorPanel& panel_;
    ColorForm form_;
    PanelWindow window_;
    std::optional<ModalRun> session_;
};

} // namespace

std::unique_ptr<ColorPanelRun> showColorPanel(NSColorPanel& panel) { return std::make_unique<ColorRun>(panel); }

} // namespace qxpanels
