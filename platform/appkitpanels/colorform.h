#pragma once
// The colour panel on the screen: a small window over the key window with
// the colour it shows beside the one it opened with (a click on that one
// goes back to it), the swatches of the preset colours, sliders for hue,
// saturation and value and for red, green and blue, and the colour's hex
// code. A drag on a slider (or a swatch clicked, a code typed) changes
// the panel's colour at once, as the platform's panel does while the
// person drags; the panel has no cancel: Done, Return, Escape and the
// close box close it with the colour it shows. Tab moves the keyboard
// focus between the code and the sliders; Left and Right move the focused
// slider a step (with Shift ten).
#include "platform/appkitpanels/AppKitPanels.h"

#include <array>
#include <memory>

namespace qxpanels {

struct ColorPanelMetrics {
    static constexpr CGFloat width = 340;
    static constexpr CGFloat margin = 14;
    static constexpr CGFloat previewHeight = 44;
    static constexpr CGFloat swatch = 26, swatchGap = 6;
    static constexpr std::size_t swatchesPerRow = 8;
    static constexpr CGFloat sliderHeight = 26; // a slider's row
    static constexpr CGFloat label = 22, value = 40;
};

// Where the panel's parts stand in its window (top-left origin, y down).
struct ColorFormGeometry {
    CGSize size{};
    CGRect shown{}, was{};
    std::vector<CGRect> swatches;
    std::array<CGRect, 6> sliders{}; // the tracks: hue, saturation, value, red, green, blue
    CGRect hexLabel{}, hex{}, done{};
};
ColorFormGeometry colorFormGeometry(std::size_t swatches);

// The swatches a panel without presets offers.
std::vector<std::array<CGFloat, 4>> const& defaultSwatches();

// Between RGB and hue (0 to 360), saturation and value (0 to 1).
std::array<CGFloat, 3> hsvOf(CGFloat r, CGFloat g, CGFloat b);
std::array<CGFloat, 3> rgbOf(CGFloat h, CGFloat s, CGFloat v);
// "#RRGGBB"; and back from six (or three) hex digits with or without "#".
std::string hexOf(std::array<CGFloat, 4> const& rgba);
std::optional<std::array<CGFloat, 3>> parseHex(std::string_view text);

// The panel's window while its modal session runs.
class ColorPanelRun {
public:
    virtual ~ColorPanelRun() = default;
    // One round of the session: NSModalResponseContinue while the panel
    // is up, NSModalResponseStop once it closed (and is no longer visible).
    virtual NSModalResponse round() = 0;
};
// Shows the panel's window and begins its modal session.
std::unique_ptr<ColorPanelRun> showColorPanel(NSColorPanel& panel);

} // namespace qxpanels
