/*
 * Builds small PNG and JPEG files in memory, damages or edits some of them byte by byte, and
 * checks what decoding them gives: size in points, scale, pixels or the error text. The earlier
 * cases feed bytes through a stream; the last two write files to the test temp directory and load
 * them by URL. The final test also changes the screen scale, which is shared by the whole process,
 * and sets it back to 1 when its loop is done.
 */
#include "ui/bitmap.h"

#include "foundation/stream.h"
#include "foundation/url.h"
#include "tests/support/imagefiles.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/screen.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The stream lives only for this call, so the tests count on the Bitmap constructor having read
// all it needs before it returns.
KRLib::Ref<Bitmap> decoded(Bytes const& bytes, unsigned scale) {
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    return KRLib::make_ref<Bitmap>(in, scale);
}

// Turns a refused decode into its message so that tables can compare strings. A decode that
// succeeds gives "no error", which matches no expected text. Only std::runtime_error is caught;
// another exception type escapes and fails the test.
std::string decodeError(Bytes const& bytes) {
    try {
        decoded(bytes, 1);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(Bitmap, PngWithAlphaKeepsItsPixelsPremultipliedAndItsSizeInPoints) {
    // 64 x 32: left half opaque red, right half half-transparent blue.
    TestImage image(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) image.set(x, y, x < 32 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 128});
    // At scale 2 the 64 x 32 pixels measure 32 x 16 points, while the image behind the bitmap
    // keeps all its pixels.
    auto bitmap = decoded(writePng(image), 2);
    EXPECT_EQ(bitmap->size(), Point(32, 16));
    EXPECT_EQ(bitmap->scale(), 2u);
    TestImage const back = pixelsOf(bitmap->impl()->image());
    ASSERT_EQ(back.width, 64);
    ASSERT_EQ(back.height, 32);
    EXPECT_EQ(back.at(3, 5), (Rgba{255, 0, 0, 255}));
    Rgba const blue = back.at(40, 20);
    EXPECT_EQ(blue.a, 128);
    // Blue comes back near 255 although alpha is 128, so pixelsOf returns colour with the alpha
    // divided out again; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(blue.b, 255, 1);
    EXPECT_EQ(blue.r, 0);
}

TEST(Bitmap, JpegDecodesOpaque) {
    TestImage image(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) image.set(x, y, Rgba{200, 100, 50, 255});
    auto bitmap = decoded(writeJpeg(image), 1);
    EXPECT_EQ(bitmap->size(), Point(16, 8));
    // JPEG stores no alpha, so 255 must be filled in. The compression is lossy, hence the
    // tolerance of 4 even on a flat colour.
    Rgba const p = pixelsOf(bitmap->impl()->image()).at(8, 4);
    EXPECT_EQ(p.a, 255);
    EXPECT_NEAR(p.r, 200, 4);
    EXPECT_NEAR(p.g, 100, 4);
    EXPECT_NEAR(p.b, 50, 4);
}

namespace {

// A JPEG of ink values, as print software writes them: four components,
// stored as CMYK or YCCK, with the Adobe marker (whose CMYK is inverted:
// 255 is no ink) or without it.
Bytes cmykJpeg(int w, int h, std::array<std::uint8_t, 4> left, std::array<std::uint8_t, 4> right, J_COLOR_SPACE stored,
               bool adobe) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error instead of returning.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows one with malloc. Pointer and size are final
    // only after jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first, and they reset the stored
    // colour space and quality, so the choices below must come after.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    // jpeg_set_colorspace sets this flag itself for CMYK and YCCK, so it can only be overridden
    // after that call.
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < w; ++x)
            for (std::size_t k = 0; k < 4; ++k) {
                std::uint8_t const ink = (x < w / 2 ? left : right)[k];
                // With the marker the samples are inverted: full ink 255 is written as 0, no ink
                // as 255, and half black 128 as 127.
                row[4 * std::size_t(x) + k] = adobe ? std::uint8_t(255 - ink) : ink;
            }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out before the library's buffer is freed.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

TEST(Bitmap, CmykJpegsDecodeToTheirColours) {
    struct Case {
        char const* name;
        J_COLOR_SPACE stored;
        bool adobe;
    } const cases[] = {{"CMYK, Adobe", JCS_CMYK, true}, {"YCCK, Adobe", JCS_YCCK, true}, {"CMYK", JCS_CMYK, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Red (magenta and yellow ink) beside a grey of half black ink.
        Bytes const file = cmykJpeg(32, 16, {0, 255, 255, 0}, {0, 0, 0, 128}, c.stored, c.adobe);
        KRLib::Ref<Bitmap> bitmap;
        ASSERT_NO_THROW(bitmap = decoded(file, 1));
        EXPECT_EQ(bitmap->size(), Point(32, 16));
        TestImage const back = pixelsOf(bitmap->impl()->image());
        // Columns 6 and 26 lie well inside the halves 0-15 and 16-31, away from the edge where
        // compression mixes the two colours.
        Rgba const red = back.at(6, 8), grey = back.at(26, 8);
        EXPECT_EQ(red.a, 255);
        EXPECT_NEAR(red.r, 255, 6);
        EXPECT_NEAR(red.g, 0, 6);
        EXPECT_NEAR(red.b, 0, 6);
        // Black ink of 128 out of 255 leaves 255 - 128 = 127 in each channel.
        EXPECT_NEAR(grey.r, 127, 6);
        EXPECT_NEAR(grey.g, 127, 6);
        EXPECT_NEAR(grey.b, 127, 6);
    }
}

TEST(Bitmap, BrokenFilesFailWithTheStepThatRefusedThem) {
    TestImage image(8, 8);
    Bytes const png = writePng(image);
    Bytes const jpeg = writeJpeg(image);
    Bytes badHeader(png.begin(), png.begin() + 8); // a signature and nothing more
    // Zeros follow the signature where the header chunk belongs, so the type is recognised but no
    // size can be read.
    badHeader.resize(40, 0);
    // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts into the chunk before it.
    // The header stays whole, and the failure comes only at decoding.
    Bytes truncated(png.begin(), png.begin() + std::ptrdiff_t(png.size() - 20));
    // Just the start-of-image marker and the two bytes of the next marker: known as a JPEG, but
    // without dimensions.
    Bytes jpegHeaderOnly(jpeg.begin(), jpeg.begin() + 4);
    struct Case {
        char const* what;
        Bytes bytes;
        char const* error;
    };
    Case const cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "Could not create image source"},
        {"empty", Bytes{}, "Could not create image source"},
        {"png signature only", badHeader, "Could not extract image properties"},
        {"jpeg marker only", jpegHeaderOnly, "Could not extract image properties"},
        {"png cut short", truncated, "Could not decode image"},
    };
    for (auto const& c : cases) EXPECT_EQ(decodeError(c.bytes), c.error) << c.what;
}

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones and is inverted
// at the end.
std::uint32_t crc32Of(std::uint8_t const* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low bytes of v, highest first: 4097 in two bytes becomes 0x10, 0x01. The vector is
// not grown, so the range must already exist.
void putBig(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
}

// A small image whose header claims another size, as a decompression bomb
// does: the PNG's IHDR (with its checksum mended), the JPEG's frame header.
Bytes claiming(Bytes bytes, bool png, std::uint32_t width, std::uint32_t height) {
    if (png) {
        // After the 8-byte signature come the chunk's length at 8 and its type at 12, which puts
        // the width at 16 and the height at 20.
        putBig(bytes, 16, width, 4);
        putBig(bytes, 20, height, 4);
        // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, and is stored
        // at 29. It must be computed after both sizes are written, or the file would be refused
        // for its checksum and not its size.
        putBig(bytes, 29, crc32Of(bytes.data() + 12, 17), 4);
        return bytes;
    }
    // Walks the segments after the 2-byte start marker. A segment's length counts its own two
    // bytes but not the marker, so one of length 16 at offset 2 leads to offset 20.
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        std::size_t const length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // 0xc0 and 0xc2 are the baseline and progressive frame headers. Marker, length and a
        // precision byte come first, then the height at +5 and, after it, the width at +7.
        if (bytes[at + 1] == 0xc0 || bytes[at + 1] == 0xc2) {
            putBig(bytes, at + 5, height, 2);
            putBig(bytes, at + 7, width, 2);
            break;
        }
        at += 2 + length;
    }
    return bytes;
}

} // namespace

TEST(Bitmap, ImagesLargerThanAnyTheProgramShowsAreRefusedBeforeTheyAreMade) {
    struct Case {
        int width, height;
        std::uint32_t claimedWidth, claimedHeight;
        bool decodes;
    };
    // A side of 8192 passes and 8193 does not. In the 4097 x 4096 row neither side is too long,
    // but the 16,781,312 pixels are 4096 more than 4096 x 4096. The last three rows keep a real 8
    // x 8 image, so only the header is large.
    Case const cases[] = {
        {4096, 1, 4096, 1, true},
        {1, 4096, 1, 4096, true},
        {64, 4160, 64, 4160, true}, // a knob's strip of frames at 2x
        {8192, 1, 8192, 1, true},
        {8193, 1, 8193, 1, false},
        {1, 8193, 1, 8193, false},
        {8, 8, 4097, 4096, false}, // more pixels than the largest surface
        {8, 8, 8192, 8192, false},
        {8, 8, 65000, 65000, false},
    };
    for (bool png : {true, false}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(png ? "png " : "jpeg ") + std::to_string(c.claimedWidth) + " x " +
                         std::to_string(c.claimedHeight));
            TestImage image(c.width, c.height);
            Bytes const bytes =
                claiming(png ? writePng(image) : writeJpeg(image), png, c.claimedWidth, c.claimedHeight);
            if (c.decodes) EXPECT_EQ(decoded(bytes, 1)->size(), Point(c.width, c.height));
            else EXPECT_EQ(decodeError(bytes), "Could not decode image");
        }
    }
}

TEST(Bitmap, LoadsFromAFileUrl) {
    TestImage image(4, 6);
    std::string const path = testing::TempDir() + "uidraw_bitmap_url.png";
    writeFile(path, writePng(image));
    auto bitmap = KRLib::make_ref<Bitmap>(KRLib::URL("file://" + path), 1);
    EXPECT_EQ(bitmap->size(), Point(4, 6));
    // Only std::exception is asked for, so the type and text of a missing file's error are left
    // open.
    EXPECT_THROW(KRLib::make_ref<Bitmap>(KRLib::URL("file://" + path + ".missing"), 1), std::exception);
}

// The screen's backing scale chooses the variant of a file: on a scale-2
// screen the "@2x" file at half its pixels in points; on a scale-1 screen
// an image that exists only as "@2x" is drawn at its own size.
TEST(Bitmap, TheScreenScaleChoosesTheVariant) {
    std::string const dir = testing::TempDir();
    writeFile(dir + "uidraw_dpi_both.png", writePng(TestImage(10, 6)));
    writeFile(dir + "uidraw_dpi_both@2x.png", writePng(TestImage(20, 12)));
    writeFile(dir + "uidraw_dpi_only@2x.png", writePng(TestImage(20, 12)));
    struct Case {
        double screen;
        char const* name;
        Point points;
        unsigned scale;
    };
    // "@?x" stands for the variant to be chosen: 20 x 12 pixels at scale 2 and 10 x 6 at scale 1
    // both measure 10 x 6 points.
    std::vector<Case> const cases = {
        {2, "uidraw_dpi_both@?x.png", {10, 6}, 2},
        {1, "uidraw_dpi_both@?x.png", {10, 6}, 1},
        {2, "uidraw_dpi_only@2x.png", {10, 6}, 2},
        {1, "uidraw_dpi_only@2x.png", {20, 12}, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(c.screen));
        // Set before the window and the bitmap are made, as both are expected to take their scale
        // from it.
        appkit::screenScale(c.screen);
        EXPECT_EQ(dipScale(), Point(c.screen, c.screen));
        id window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                                  NSMakeRect(0, 0, 20, 20), NSUInteger(NSWindowStyleMaskTitled),
                                  NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        EXPECT_EQ(objc::msg<CGFloat>(window, "backingScaleFactor"), c.screen);
        objc::msg<void>(window, "close"); // released when closed
        auto bitmap = KRLib::make_ref<DpiAwareBitmap>(KRLib::URL("file://" + dir + c.name));
        EXPECT_EQ(bitmap->size(), c.points);
        EXPECT_EQ(bitmap->scale(), c.scale);
    }
    // Later tests in the same process would otherwise run on a scale-2 screen if the table ended
    // with one.
    appkit::screenScale(1);
}
