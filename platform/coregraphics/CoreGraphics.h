#pragma once
// The Core Graphics stand-in, drawn by cairo. Every object is a Core
// Foundation object (CFRetain/CFRelease apply). A bitmap context's user
// space is the platform's: origin at the bottom left, y growing upwards;
// the single flip onto cairo's y-down surface happens when the context is
// made. Images are 32-bit premultiplied ARGB in native byte order
// (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little here).
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/coregraphics/CGGeometry.h"

#include <cstddef>
#include <cstdint>

struct CGContext : objc_object {};
struct CGPath : objc_object {};
struct CGColor : objc_object {};
struct CGColorSpace : objc_object {};
struct CGGradient : objc_object {};
struct CGImage : objc_object {};
struct CGDataProvider : objc_object {};

typedef CGContext* CGContextRef;
typedef const CGPath* CGPathRef;
typedef CGPath* CGMutablePathRef;
typedef CGColor* CGColorRef;
typedef CGColorSpace* CGColorSpaceRef;
typedef CGGradient* CGGradientRef;
typedef CGImage* CGImageRef;
typedef CGDataProvider* CGDataProviderRef;
typedef std::uint16_t CGGlyph;

enum CGLineCap : std::int32_t { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : std::int32_t { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode : std::int32_t {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};
enum CGTextDrawingMode : std::int32_t {
    kCGTextFill = 0,
    kCGTextStroke = 1,
    kCGTextFillStroke = 2,
    kCGTextInvisible = 3,
    kCGTextFillClip = 4,
    kCGTextStrokeClip = 5,
    kCGTextFillStrokeClip = 6,
    kCGTextClip = 7,
};
typedef std::uint32_t CGGradientDrawingOptions;
enum : CGGradientDrawingOptions {
    kCGGradientDrawsBeforeStartLocation = 1,
    kCGGradientDrawsAfterEndLocation = 2,
};
typedef std::uint32_t CGBitmapInfo;
enum : CGBitmapInfo {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
    kCGBitmapAlphaInfoMask = 0x1f,
    kCGBitmapByteOrder32Little = 2u << 12,
};

extern "C" {
// Colour spaces: "kCGColorSpaceSRGB" and "kCGColorSpaceGenericRGB" are RGB,
// "kCGColorSpaceGenericGray" grey.
extern const CFStringRef kCGColorSpaceSRGB;
extern const CFStringRef kCGColorSpaceGenericRGB;
extern const CFStringRef kCGColorSpaceGenericGray;
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
CGColorSpaceRef CGColorSpaceCreateDeviceGray(void);
// Components of a colour of the space, alpha excluded.
std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha);
// Red, green, blue, alpha.
const CGFloat* CGColorGetComponents(CGColorRef color);
std::size_t CGColorGetNumberOfComponents(CGColorRef color);
void CGColorRelease(CGColorRef color);

// `colors` holds CGColorRefs; `locations` one per colour, or null for an
// even spread. The space is not used: colours carry their own.
CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef space, CFArrayRef colors, const CGFloat* locations);
void CGGradientRelease(CGGradientRef gradient);

// Paths. A transform argument, when not null, maps the given points first.
CGMutablePathRef CGPathCreateMutable(void);
CGPathRef CGPathCreateCopy(CGPathRef path);
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
void CGPathRelease(CGPathRef path);
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x,
                               CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                           CGFloat cp2y, CGFloat x, CGFloat y);
// Angles in radians; with a current point a line joins it to the arc's start.
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef path);
bool CGPathIsEmpty(CGPathRef path);
CGPoint CGPathGetCurrentPoint(CGPathRef path);
// Control points included; the null rectangle (infinite origin) when empty.
CGRect CGPathGetBoundingBox(CGPathRef path);

// Data providers hold bytes for images and fonts.
CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// Images. Pixels: premultiplied ARGB, 4 bytes per pixel in native order.
std::size_t CGImageGetWidth(CGImageRef image);
std::size_t CGImageGetHeight(CGImageRef image);
std::size_t CGImageGetBytesPerRow(CGImageRef image);
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
void CGImageRelease(CGImageRef image);

// Bitmap contexts. `data` null: the context owns its pixels. Formats: 8 bits
// per component; RGB with premultiplied alpha first, RGB without alpha, or
// alpha only (kCGImageAlphaOnly; also any space of one component).
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGImageRef CGBitmapContextCreateImage(CGContextRef c);
std::size_t CGBitmapContextGetWidth(CGContextRef c);
std::size_t CGBitmapContextGetHeight(CGContextRef c);
// The context's pixels, rows from the top; null for a context of no bitmap.
// Drawing after a write into them sees what was written.
void* CGBitmapContextGetData(CGContextRef c);
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
void CGContextRelease(CGContextRef c);

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);

void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space);
void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a);
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
void CGContextSetShouldAntialias(CGContextRef c, bool antialias);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
// No lengths: solid lines.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count);

// The current path is not part of the graphics state; drawing consumes it.
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddRect(CGContextRef c, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextClosePath(CGContextRef c);
// The current path in user space; null when there is none.
CGPathRef CGContextCopyPath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGRect CGContextGetPathBoundingBox(CGContextRef c);
void CGContextReplacePathWithStrokedPath(CGContextRef c);

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
// Pairs of points, each pair one segment.
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, std::size_t count);
// Fully transparent pixels; outside any clip or layer's content.
void CGContextClearRect(CGContextRef c, CGRect rect);

void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
// The mask's grey levels (or alpha) over `rect` limit everything drawn later.
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask);
// The box in user space that holds what the clip's paths let through (a
// mask clip does not narrow it).
CGRect CGContextGetClipBoundingBox(CGContextRef c);

void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef gradient, CGPoint startCenter, CGFloat startRadius,
                                 CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options);
// Upright in the y-up user space: the image's first row at the rectangle's top (its largest y).
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

void CGContextBeginTransparencyLayerWithRect(CGContextRef c, CGRect rect, CFDictionaryRef auxInfo);
void CGContextBeginTransparencyLayer(CGContextRef c, CFDictionaryRef auxInfo);
void CGContextEndTransparencyLayer(CGContextRef c);
void CGContextFlush(CGContextRef c);
void CGContextSynchronize(CGContextRef c);

// Text state, used by the text drawing of Core Text.
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetTextMatrix(CGContextRef c);
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef c);
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
}
