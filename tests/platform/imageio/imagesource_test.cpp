// Skin pictures come as strips of frames, far longer on one side than the
// other: a source decodes them whole.
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

namespace {

// PNG bytes of a transparent image of the size, written by the destination.
CFMutableDataRef pngOf(std::size_t width, std::size_t height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                                kCGImageAlphaPremultipliedLast);
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CFMutableDataRef data = CFDataCreateMutable(kCFAllocatorDefault, 0);
    CGImageDestinationRef dest = CGImageDestinationCreateWithData(data, kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(dest, image, nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(dest));
    for (CFTypeRef o : {CFTypeRef(dest), CFTypeRef(image), CFTypeRef(bitmap), CFTypeRef(space)}) CFRelease(o);
    return data;
}

struct SizeCase {
    std::size_t width, height;
};

TEST(ImageSource, DecodesStripsOfFrames) {
    for (SizeCase const c : {SizeCase{64, 4160},    // a dial's 65 frames at twice the scale
                             SizeCase{4160, 64}}) { // the same strip laid sideways
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CFMutableDataRef data = pngOf(c.width, c.height);
        CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
        ASSERT_NE(source, nullptr);
        CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(CGImageGetWidth(image), c.width);
        EXPECT_EQ(CGImageGetHeight(image), c.height);
        CFRelease(image);
        CFRelease(source);
        CFRelease(data);
    }
}

} // namespace
