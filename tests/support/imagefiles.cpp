/*
 * Converts test images between straight RGBA pixels and encoded bytes or files, and compares them.
 * The encoders return the whole file in memory, which writeFile then stores unchanged. readPng and
 * pixelsOf both end in a TestImage, so a decoded file and a painted Core Graphics image can go
 * straight into differingPixels. Failures reported by libpng become exceptions.
 */
#include "tests/support/imagefiles.h"

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Encodes in two passes: the first, with no memory given, only finds the size, the second writes.
// Rgba is four bytes in the order of PNG_FORMAT_RGBA, so the pixel vector serves as the row data
// without conversion, and a row stride of 0 means tightly packed rows.
std::vector<std::uint8_t> writePng(TestImage const& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png write");
    // libpng stores the number of bytes really written in size, so the vector is cut to that.
    out.resize(size);
    return out;
}

// JPEG has no alpha: the colour bytes are written as they stand and p.a is dropped, without
// blending onto a ground.
std::vector<std::uint8_t> writeJpeg(TestImage const& image) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and may replace it as the output
    // grows. Pointer and size are final only after jpeg_finish_compress, and the block is the
    // caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, or the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(image.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which makes it both the loop counter and the
    // row to fetch.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < image.width; ++x) {
            Rgba const p = image.at(x, int(info.next_scanline));
            row[3 * std::size_t(x)] = p.r;
            row[3 * std::size_t(x) + 1] = p.g;
            row[3 * std::size_t(x) + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TestImage readPng(std::string const& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) throw std::runtime_error("cannot read " + path);
    // The header has been read by now; setting the format here asks libpng to convert whatever the
    // file holds to RGBA, so four bytes a pixel are enough.
    png.format = PNG_FORMAT_RGBA;
    TestImage image(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) throw std::runtime_error("bad " + path);
    return image;
}

void writeFile(std::string const& path, std::vector<std::uint8_t> const& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
}

// Expects 32-bit pixels with alpha in the top byte of the host-order word. Rows are found by the
// stride, as they may be padded beyond 4 * w bytes.
TestImage pixelsOf(CGImageRef image) {
    int const w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
    std::size_t const stride = CGImageGetBytesPerRow(image);
    CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
    const UInt8* px = CFDataGetBytePtr(data);
    TestImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t word;
            std::memcpy(&word, px + std::size_t(y) * stride + 4 * std::size_t(x), 4);
            unsigned const a = word >> 24;
            // Divides the alpha out, rounding to nearest: v = 64 at a = 128 gives (64 * 255 + 64)
            // / 128 = 128. A fully transparent pixel has no colour to recover and becomes 0.
            auto straight = [a](unsigned v) { return std::uint8_t(a ? (v * 255 + a / 2) / a : 0); };
            out.set(x, y, Rgba{straight((word >> 16) & 0xff), straight((word >> 8) & 0xff), straight(word & 0xff),
                               std::uint8_t(a)});
        }
    CFRelease(data);
    return out;
}

int differingPixels(TestImage const& a, TestImage const& b, int tolerance) {
    // Images of different sizes give one more than the pixels of a, a count no real comparison
    // with a can reach.
    if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        Rgba const p = a.pixels[i], q = b.pixels[i];
        // Weighting hides colour that cannot be seen: red and blue both at alpha 0 are equal. At
        // alpha 128, 255 and 200 become 128 and 100, a difference of 28.
        auto weighted = [](int v, int alpha) { return v * alpha / 255; };
        int d = std::abs(int(p.a) - int(q.a));
        d = std::max(d, std::abs(weighted(p.r, p.a) - weighted(q.r, q.a)));
        d = std::max(d, std::abs(weighted(p.g, p.a) - weighted(q.g, q.a)));
        d = std::max(d, std::abs(weighted(p.b, p.a) - weighted(q.b, q.a)));
        if (d > tolerance) ++n;
    }
    return n;
}
