#pragma once
// Test images as straight RGBA bytes: written as PNG by libpng and as JPEG
// by libjpeg (references independent of the code under test), read back
// from Core Graphics images, and compared pixel by pixel.
#include "platform/coregraphics/CoreGraphics.h"

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(Rgba const&) const = default;
};

struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    TestImage() = default;
    TestImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h)) {}
    Rgba at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    void set(int x, int y, Rgba p) { pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = p; }
};

std::vector<std::uint8_t> writePng(TestImage const& image);
std::vector<std::uint8_t> writeJpeg(TestImage const& image);
TestImage readPng(std::string const& path);
void writeFile(std::string const& path, std::vector<std::uint8_t> const& bytes);
// Premultiplied ARGB of the image back to straight bytes.
TestImage pixelsOf(CGImageRef image);

// Pixels whose largest channel difference (colour weighted by alpha)
// exceeds the tolerance.
int differingPixels(TestImage const& a, TestImage const& b, int tolerance);
