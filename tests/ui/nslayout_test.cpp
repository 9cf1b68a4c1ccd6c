// Native controls placed by a toolkit layout inside a native container.
#include "ui/macos/nslayout.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "foundation/nssupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;
namespace NA = KRUi::AlignBits;

namespace {

// Returns the view autoreleased, so a caller needs an AutoreleasePool in place and must not
// release the result itself. The value to keep is what initWithFrame: returns, since an
// initialiser may hand back another object than the one it was sent to.
id nslMake(Class cls, NSRect frame) {
    id v = objc::msg<id>(class_createInstance(cls, 0), "initWithFrame:", frame);
    return objc_autorelease(v);
}

id nslButton(char const* title, NSInteger type) {
    id b = nslMake(NSButtonClass(), NSMakeRect(0, 0, 30, 30));
    objc::msg<void>(b, "setButtonType:", type);
    objc::msg<void>(b, "setTitle:", KRLib::NSString(title).get());
    return b;
}

// Coordinates are cut to whole points, so a frame that is off by a fraction still compares equal
// as text.
std::string nslFrame(id v) {
    NSRect const f = objc::msg<NSRect>(v, "frame");
    return std::to_string(int(f.origin.x)) + "," + std::to_string(int(f.origin.y)) + " " +
           std::to_string(int(f.size.width)) + "x" + std::to_string(int(f.size.height));
}

} // namespace

TEST(NativeLayout, ControlsInARowByTheirCellSizes) {
    objc::AutoreleasePool pool;
    id container = nslMake(NSViewClass(), NSMakeRect(0, 0, 30, 30));
    id preview = nslButton("Preview", NSButtonTypeSwitch); // 71 x 18
    id play = nslButton("  Play  ", 0);                    // 76 x 22
    id progress = nslMake(NSProgressIndicatorClass(), NSMakeRect(0, 0, 100, 18));
    {
        NSLayout l(container, KRLib::make_ref<FlowLayout>(NA::Right | NA::Middle, 5, Point{5, 5}));
        l.add(preview);
        l.add(play);
        l.add(progress);
        l.layout();
    }
    // The layout is gone; the controls keep their frames in the container.
    EXPECT_EQ(nslFrame(container), "0,0 267x32");
    // Each x is the previous one plus the control's width and the gap of 5: 5, 5 + 71 + 5 = 81, 81
    // + 76 + 5 = 162, and 162 + 100 + 5 = 267 is the container's width. The tallest control, 22,
    // plus the inset of 5 above and below gives the height of 32, and middle alignment puts the 18
    // high ones at (32 - 18) / 2 = 7.
    std::vector<std::string> const expected{"5,7 71x18", "81,5 76x22", "162,7 100x18"};
    std::vector<std::string> got;
    for (id v : {preview, play, progress}) {
        // The test adds no subview by hand: the layout has to put the controls into the container.
        EXPECT_EQ(objc::msg<id>(v, "superview"), container);
        got.push_back(nslFrame(v));
    }
    EXPECT_EQ(got, expected);
}

TEST(NativeLayout, ZeroCellGivesAZeroFrameAndSizeCanBeGiven) {
    objc::AutoreleasePool pool;
    id container = nslMake(NSViewClass(), NSMakeRect(0, 0, 30, 30));
    id control = nslMake(NSControlClass(), NSMakeRect(3, 3, 30, 30));
    NSLayout l(container, KRLib::make_ref<StackLayout>(NA::Left | NA::Top | NA::Pack, 5, Point{0, 0}));
    l.add(control);
    // The size passed in becomes the container's own, 50x40, although its only control takes no
    // room. That control starts at 3,3 with 30x30, so the zero frame shows that the layout
    // overwrote it.
    l.layout(Point{50, 40});
    EXPECT_EQ(nslFrame(control), "0,0 0x0");
    EXPECT_EQ(nslFrame(container), "0,0 50x40");
}
