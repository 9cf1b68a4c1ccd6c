// Small image draws made again are given the pixels cairo made the first
// time only when everything cairo's result depends on is the same: each
// draw here equals the same draw on a fresh context, which has nothing to
// remember.
#include "platform/coregraphics/cg_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr int IdWidth = 40, IdHeight = 30;

void noise(CGContextRef c, unsigned seed) {
    std::mt19937 random(seed);
    auto* data = static_cast<unsigned char*>(CGBitmapContextGetData(c));
    for (int i = 0; i < IdWidth * IdHeight; ++i) {
        std::uint32_t const a = random() % 3 == 0 ? 255 : random() % 256, g = a ? random() % (a + 1) : 0;
        std::uint32_t const word = a << 24 | g << 16 | (g / 2) << 8 | (a - g);
        std::memcpy(data + 4 * i, &word, 4);
    }
}

CGContextRef canvas(unsigned seed) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, IdWidth, IdHeight, 8, 4 * IdWidth, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    noise(c, seed);
    return c;
}

// A tile of a skin's picture as the toolkit draws it: a few pixels, scaled,
// at a fraction of a pixel, clipped to its own rectangle.
struct Tile {
    double x, y, scale;
    CGRect clip{{0, 0}, {0, 0}}; // narrower than the tile when not empty
};

void drawTile(CGContextRef c, CGImageRef image, Tile const& t) {
    double const w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image)) * t.scale;
    CGContextSaveGState(c);
    if (t.clip.size.width > 0) CGContextClipToRect(c, t.clip);
    CGContextTranslateCTM(c, t.x, t.y);
    CGContextClipToRect(c, CGRectMake(0, 0, w, h));
    CGContextScaleCTM(c, 1, -1);
    CGContextDrawImage(c, CGRectMake(0, -h, w, h), image);
    CGContextRestoreGState(c);
}

CGImageRef tileImage(unsigned seed) {
    CGContextRef c = canvas(seed);
    CGContextRef small = CGBitmapContextCreate(nullptr, 4, 3, 8, 16, nullptr, kCGImageAlphaPremultipliedFirst);
    std::memcpy(CGBitmapContextGetData(small), CGBitmapContextGetData(c), 4 * 4);
    std::memcpy(static_cast<unsigned char*>(CGBitmapContextGetData(small)) + 16,
                static_cast<unsigned char*>(CGBitmapContextGetData(c)) + 4 * IdWidth, 4 * 4);
    std::memcpy(static_cast<unsigned char*>(CGBitmapContextGetData(small)) + 32,
                static_cast<unsigned char*>(CGBitmapContextGetData(c)) + 8 * IdWidth, 4 * 4);
    CGImageRef image = CGBitmapContextCreateImage(small);
    CGContextRelease(small);
    CGContextRelease(c);
    return image;
}

// The first pixel where the context differs from a fresh one over the same
// noise that drew the same tile, or "" when none does.
std::string differenceFromFresh(CGContextRef c, unsigned seed, CGImageRef image, Tile const& t) {
    CGContextRef fresh = canvas(seed);
    drawTile(fresh, image, t);
    auto const* a = static_cast<unsigned char const*>(CGBitmapContextGetData(c));
    auto const* b = static_cast<unsigned char const*>(CGBitmapContextGetData(fresh));
    std::string out;
    for (int i = 0; i < IdWidth * IdHeight && out.empty(); ++i)
        if (std::memcmp(a + 4 * i, b + 4 * i, 4) != 0) out = "pixel " + std::to_string(i);
    CGContextRelease(fresh);
    return out;
}

TEST(ImageDraws, ADrawMadeAgainGivesCairosPixelsOnlyWhenNothingItDependsOnChanged) {
    Tile const tile{9, 7.625, 0.875};
    struct Case {
        char const* name;
        unsigned background; // of the second draw
        Tile second;
        bool newImage;
        bool replayed;
    } const cases[] = {
        {"the same draw over the same pixels", 1, tile, false, true},
        {"over other pixels", 2, tile, false, false},
        {"a quarter of a pixel lower", 1, {9, 7.875, 0.875}, false, false},
        {"at another scale", 1, {9, 7.625, 0.75}, false, false},
        {"under a narrower clip", 1, {9, 7.625, 0.875, {{10, 0}, {2, 30}}}, false, false},
        {"of another image made where the first was", 1, tile, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CGContextRef context = canvas(1);
        CGImageRef image = tileImage(11);
        drawTile(context, image, tile);
        noise(context, c.background);
        if (c.newImage) {
            CGImageRelease(image);
            image = tileImage(12);
        }
        drawTile(context, image, c.second);
        EXPECT_EQ(cg::imageDrawsReplayed(*cg::context(context)), c.replayed ? 1u : 0u);
        EXPECT_EQ(differenceFromFresh(context, c.background, image, c.second), "");
        CGImageRelease(image);
        CGContextRelease(context);
    }
}

// Two pages of a window may show different pictures under the same tile:
// each background is remembered.
TEST(ImageDraws, ATileOverAlternatingBackgroundsIsRememberedOverEach) {
    Tile const tile{20, 3.25, 0.875};
    CGContextRef context = canvas(1);
    CGImageRef image = tileImage(5);
    for (unsigned round = 0; round < 6; ++round) {
        unsigned const background = 1 + round % 2;
        noise(context, background);
        drawTile(context, image, tile);
        EXPECT_EQ(differenceFromFresh(context, background, image, tile), "");
    }
    EXPECT_EQ(cg::imageDrawsReplayed(*cg::context(context)), 4u);
    CGImageRelease(image);
    CGContextRelease(context);
}

// More tiles than can be remembered: what is remembered stays under its
// bound.
TEST(ImageDraws, WhatIsRememberedStaysSmall) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 1024, 1024, 8, 4096, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    CGImageRef image = tileImage(3);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) drawTile(context, image, {4.0 * x, 2.625 * y, 0.875});
    EXPECT_LE(cg::imageDrawBytes(*cg::context(context)), std::size_t(2) << 20);
    EXPECT_GT(cg::imageDrawBytes(*cg::context(context)), std::size_t(1) << 20);
    CGImageRelease(image);
    CGContextRelease(context);
}

} // namespace
