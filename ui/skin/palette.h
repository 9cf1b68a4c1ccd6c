/*
 * Defines the look's colours as inline constants, so each including source shares one definition,
 * plus one grey worked out at run time.
 */
#pragma once
// The fixed colours of the built-in look.
#include "ui/color.h"

namespace KRUi::palette {

inline constexpr Color windows_hilit_blue{178, 224, 249, 255};
inline constexpr Color windows_dark_blue{60, 127, 177, 255};
inline constexpr Color windows_grey_scroll{194, 195, 201, 255};
inline constexpr Color windows_grey_bg{240, 240, 240, 255};
inline constexpr Color windows_frame{227, 237, 246, 255};
inline constexpr Color windows_frame_blue_t{61, 123, 173, 255};
inline constexpr Color windows_light_blue{228, 244, 252, 255};
inline constexpr Color windows_frame_blue_b{183, 217, 237, 255};
inline constexpr Color windows_frame_blue_l{181, 207, 231, 255};
inline constexpr Color windows_frame_blue_r{164, 201, 227, 255};
inline constexpr Color windows_text_white{255, 255, 255, 255};
// The dark blue made grey.
inline Color windows_grey_dark() {
    // Computed once, on the first call, then copied out to callers; it derives from
    // windows_dark_blue, so changing that constant changes this grey too.
    static Color const grey = windows_dark_blue.unsaturated(1);
    return grey;
}

} // namespace KRUi::palette
