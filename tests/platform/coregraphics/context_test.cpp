// A context keeps drawing after a call it cannot carry out: a transform
// that cannot be undone, a dash pattern of no length or negative lengths,
// an image or mask placed where no rectangle is. Cairo refuses such calls
// by leaving its context unable to draw ever after; the platform draws
// nothing for them and goes on.
#include "platform/coregraphics/cg_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int CtSide = 20;

CGContextRef ctCanvas() {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c =
        CGBitmapContextCreate(nullptr, CtSide, CtSide, 8, 4 * CtSide, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    std::memset(CGBitmapContextGetData(c), 0, std::size_t(4 * CtSide * CtSide));
    return c;
}

// The pixel of a column and a row counted from the top.
std::uint32_t ctPixel(CGContextRef c, int x, int row) {
    std::uint32_t word;
    std::memcpy(&word, static_cast<unsigned char const*>(CGBitmapContextGetData(c)) + row * 4 * CtSide + 4 * x, 4);
    return word;
}

} // namespace

TEST(Context, ACallThatCannotBeCarriedOutLeavesTheContextDrawing) {
    double const nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    CGContextRef source = ctCanvas();
    CGImageRef image = CGBitmapContextCreateImage(source);
    struct Case {
        std::string name;
        std::function<void(CGContextRef)> call;
    } const cases[] = {
        {"scale by 0", [](CGContextRef c) { CGContextScaleCTM(c, 0, 1); }},
        {"scale by NaN", [&](CGContextRef c) { CGContextScaleCTM(c, nan, 1); }},
        {"translate by infinity", [&](CGContextRef c) { CGContextTranslateCTM(c, inf, 0); }},
        {"rotate by NaN", [&](CGContextRef c) { CGContextRotateCTM(c, nan); }},
        {"concat of zeros", [](CGContextRef c) { CGContextConcatCTM(c, CGAffineTransform{0, 0, 0, 0, 0, 0}); }},
        {"concat moving by NaN", [&](CGContextRef c) { CGContextConcatCTM(c, CGAffineTransform{1, 0, 0, 1, nan, 0}); }},
        {"dashes of no length",
         [](CGContextRef c) {
             CGFloat const d[2] = {0, 0};
             CGContextSetLineDash(c, 0, d, 2);
         }},
        {"a negative dash",
         [](CGContextRef c) {
             CGFloat const d[2] = {-1, 2};
             CGContextSetLineDash(c, 0, d, 2);
         }},
        {"an endless dash",
         [&](CGContextRef c) {
             CGFloat const d[2] = {inf, 2};
             CGContextSetLineDash(c, 0, d, 2);
         }},
        {"an image at NaN", [&](CGContextRef c) { CGContextDrawImage(c, CGRectMake(nan, 0, 5, 5), image); }},
        {"an image endlessly wide", [&](CGContextRef c) { CGContextDrawImage(c, CGRectMake(0, 0, inf, 5), image); }},
        {"a mask of no size", [&](CGContextRef c) { CGContextClipToMask(c, CGRectMake(0, 0, 0, 0), image); }},
        {"a mask at NaN", [&](CGContextRef c) { CGContextClipToMask(c, CGRectMake(nan, 0, 5, 5), image); }},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        CGContextRef c = ctCanvas();
        // Inside a state of its own, as the toolkit makes every such call;
        // a stroke after it uses what the call left.
        CGContextSaveGState(c);
        k.call(c);
        CGContextMoveToPoint(c, 0, 0);
        CGContextAddLineToPoint(c, 20, 20);
        CGContextStrokePath(c);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
        CGContextRestoreGState(c);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(10, 10, 5, 5));
        EXPECT_EQ(ctPixel(c, 12, 7), 0xffff0000u) << "a fill after the state it was made in";
        CGContextRelease(c);
    }
    CGImageRelease(image);
    CGContextRelease(source);
}
