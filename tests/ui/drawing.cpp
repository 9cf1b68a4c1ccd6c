/*
 * Produces images for drawing tests: the facade's own result, and references from cairo and
 * rsvg-convert. All three functions return a TestImage. drawn and svgReference also leave files in
 * the test folder, named after the name passed in, so a repeated name overwrites the earlier
 * files.
 */
#include "tests/ui/drawing.h"

#include "ui/macos/bitmapimpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

TestImage drawn(int w, int h, std::function<void(KRUi::Graphics&)> const& paint, std::string const& name) {
    KRUi::OffscreenGraphics off(KRUi::Point(w, h));
    {
        // The pass must end before the pixels are read, hence the inner block.
        KRUi::BeginDraw pass(off.graphics());
        paint(off.graphics());
    }
    TestImage image = pixelsOf(off.bitmap()->impl()->image());
    writeFile(testing::TempDir() + "uidraw_" + name + ".png", writePng(image));
    return image;
}

TestImage cairoReference(int w, int h, std::function<void(cairo_t*)> const& paint) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    TestImage out(w, h);
    unsigned char const* px = cairo_image_surface_get_data(s);
    int const stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t word;
            std::memcpy(&word, px + y * stride + 4 * x, 4);
            unsigned const a = word >> 24;
            // Cairo stores colour multiplied by alpha; this divides it out with rounding: 64 at
            // alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 gives 0 and avoids a division by
            // zero.
            auto straight = [a](unsigned v) { return std::uint8_t(a ? (v * 255 + a / 2) / a : 0); };
            out.set(x, y, Rgba{straight((word >> 16) & 0xff), straight((word >> 8) & 0xff), straight(word & 0xff),
                               std::uint8_t(a)});
        }
    cairo_surface_destroy(s);
    return out;
}

TestImage svgReference(int w, int h, std::string const& body, std::string const& name) {
    std::string const base = testing::TempDir() + "uidraw_" + name + "_reference";
    {
        // Closing the stream at the block's end writes the file out before the command reads it.
        std::ofstream svg(base + ".svg");
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "'>" << body << "</svg>";
    }
    std::string const command = "rsvg-convert -o '" + base + ".png' '" + base + ".svg'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("rsvg-convert failed");
    return readPng(base + ".png");
}
