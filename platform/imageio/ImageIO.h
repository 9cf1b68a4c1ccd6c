#pragma once
// The Image I/O stand-in: image sources decode PNG (libpng) and JPEG
// (libjpeg) files into Core Graphics images; image destinations write PNG.
#include "platform/coregraphics/CoreGraphics.h"

struct CGImageSource : objc_object {};
struct CGImageDestination : objc_object {};
typedef CGImageSource* CGImageSourceRef;
typedef CGImageDestination* CGImageDestinationRef;

extern "C" {
extern const CFStringRef kCGImageSourceShouldCache;
extern const CFStringRef kCGImagePropertyPixelWidth;
extern const CFStringRef kCGImagePropertyPixelHeight;
extern const CFStringRef kCGImagePropertyHasAlpha;
// "public.png", "public.jpeg".
extern const CFStringRef kUTTypePNG;
extern const CFStringRef kUTTypeJPEG;

// Null when the bytes are of no format this reader knows.
CGImageSourceRef CGImageSourceCreateWithData(CFDataRef data, CFDictionaryRef options);
// The type of the source's format ("public.png", "public.jpeg").
CFStringRef CGImageSourceGetType(CGImageSourceRef source);
std::size_t CGImageSourceGetCount(CGImageSourceRef source);
// Pixel width and height (numbers) and whether the image has alpha; null
// when the header cannot be read.
CFDictionaryRef CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef options);
// Null when the pixels cannot be decoded.
CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef options);

// Writes one image as PNG when finalized; only "public.png" is known.
CGImageDestinationRef CGImageDestinationCreateWithURL(CFURLRef url, CFStringRef type, std::size_t count,
                                                      CFDictionaryRef options);
CGImageDestinationRef CGImageDestinationCreateWithData(CFMutableDataRef data, CFStringRef type, std::size_t count,
                                                       CFDictionaryRef options);
void CGImageDestinationAddImage(CGImageDestinationRef dest, CGImageRef image, CFDictionaryRef properties);
bool CGImageDestinationFinalize(CGImageDestinationRef dest);
}
