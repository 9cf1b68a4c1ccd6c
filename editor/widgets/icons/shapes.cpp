/*
 * Draws frames of line-based shape text into one offscreen bitmap and saves it as a PNG.
 * writeStrip cuts each frame's text into lines and hands them to shape, where the first character
 * picks the drawing call. The colours live in the shared Graphics, so a K line lasts until the
 * next one or the end of its frame. An exception from a line skips writePng, which runs after the
 * last frame.
 */
#include "editor/widgets/icons/shapes.h"

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/imageio/ImageIO.h"
#include "foundation/ref.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/line.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/pathgeometry.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace qxicons {

namespace {

std::vector<double> numbers(std::istringstream& in) {
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// Has to run before at, box or circle, which index v unchecked. It sets only a minimum: numbers
// beyond n pass.
void need(std::vector<double> const& v, std::size_t n, std::string const& line) {
    if (v.size() < n) throw std::runtime_error("too few numbers in \"" + line + "\"");
}

KRUi::Color colour(std::string const& word, Frame const& f, std::string const& line) {
    if (word == "ink") return f.ink;
    if (word == "accent") return f.accent;
    if (word.size() == 7 || word.size() == 9) {
        if (word[0] == '#') {
            // Two hex digits from position at: #ff8000 gives 255, 128 and 0, with alpha 255, since
            // only the nine-character form carries its own.
            auto byte = [&](std::size_t at) { return std::uint8_t(std::stoul(word.substr(at, 2), nullptr, 16)); };
            return KRUi::Color(byte(1), byte(3), byte(5), word.size() == 9 ? byte(7) : 255);
        }
    }
    throw std::runtime_error("unknown colour in \"" + line + "\"");
}

void paintWith(KRUi::Graphics& g, KRUi::Color c) {
    g.fillColor(c);
    g.strokeColor(c);
    g.fontColor(c);
}

// One shape of the notation, the grid scaled by `k` and moved down by `top`.
void shape(KRUi::Graphics& g, std::string const& line, double k, double top, Frame const& f) {
    std::istringstream in(line);
    char op = 0;
    in >> op;
    if (op == 'K') {
        std::string word;
        in >> word;
        paintWith(g, colour(word, f, line));
        return;
    }
    if (op == 'T') {
        double x = 0, y = 0, size = 0;
        in >> x >> y >> size;
        std::string text;
        std::getline(in >> std::ws, text);
        // A number that failed to read ends here too: the failed stream leaves text empty.
        if (!in && text.empty()) throw std::runtime_error("no text in \"" + line + "\"");
        auto const font = KRLib::make_ref<KRUi::Font>("DejaVu Sans", size * k, KRUi::Font::Bold);
        g.font(font.get());
        KRUi::Point const s = font->textSize(text);
        const double cx = x * k, cy = y * k + top;
        // The box is the measured text centred on the point, one pixel wider on either side: text
        // 20 by 10 about (50, 40) gets x 39 to 61 and y 35 to 45.
        g.drawString(text, KRUi::Rect(cx - s.x / 2 - 1, cy - s.y / 2, cx + s.x / 2 + 1, cy + s.y / 2), KRUi::HoriTxtAlign(1));
        return;
    }
    std::vector<double> v = numbers(in);
    // top is in pixels already and is not scaled: with k 2 and top 64, the point 3 5 lands at (6,
    // 74).
    auto at = [&](std::size_t i) { return KRUi::Point(v[i] * k, v[i + 1] * k + top); };
    auto box = [&](std::size_t i) { return KRUi::Rect(v[i] * k, v[i + 1] * k + top, v[i + 2] * k, v[i + 3] * k + top); };
    auto stroke = [&](double width) {
        KRUi::LineStyle round;
        round.cap = KRUi::LineStyle::RoundCap;
        round.join = KRUi::LineStyle::RoundJoin;
        g.lineStyle(round);
        g.lineWidth(width * k);
    };
    // The box of the circle about the first point with the third number as radius.
    auto circle = [&] {
        return KRUi::Rect((v[0] - v[2]) * k, (v[1] - v[2]) * k + top, (v[0] + v[2]) * k, (v[1] + v[2]) * k + top);
    };
    switch (op) {
    case 'C':
        need(v, 3, line);
        g.drawEllipse(circle(), KRUi::Filled);
        break;
    case 'O':
        need(v, 4, line);
        stroke(v[3]);
        g.drawEllipse(circle(), KRUi::Stroked);
        break;
    case 'E':
        need(v, 4, line);
        g.drawEllipse(box(0), KRUi::Filled);
        break;
    case 'B':
        need(v, 4, line);
        g.drawRect(box(0), KRUi::Filled);
        break;
    case 'R':
        need(v, 5, line);
        g.drawRect(KRUi::RoundedRect{box(0), {v[4] * k, v[4] * k}}, KRUi::Filled);
        break;
    case 'S':
        need(v, 6, line);
        stroke(v[5]);
        g.drawRect(KRUi::RoundedRect{box(0), {v[4] * k, v[4] * k}}, KRUi::Stroked);
        break;
    case 'P': {
        need(v, 6, line);
        KRUi::PathGeometry path;
        path.beginSubpath(at(0));
        // Goes on from the second point; an odd number left at the end is dropped, so seven
        // numbers make three points.
        for (std::size_t i = 2; i + 1 < v.size(); i += 2) path.addLine(at(i));
        path.closeSubpath();
        g.drawGeometry(path, KRUi::Filled);
        break;
    }
    case 'L': {
        need(v, 5, line);
        // The width comes first here, so the points start at index 1 and five numbers are the
        // least for two points.
        stroke(v[0]);
        // One path, so the corners join round.
        KRUi::PathGeometry path;
        path.beginSubpath(at(1));
        for (std::size_t i = 3; i + 1 < v.size(); i += 2) path.addLine(at(i));
        path.endSubpath();
        g.drawGeometry(path, KRUi::Stroked);
        break;
    }
    case 'A': {
        need(v, 6, line);
        stroke(v[5]);
        KRUi::PathGeometry path;
        const KRUi::Rect round = circle();
        // Quarter turns at most per piece of the arc.
        double from = v[3];
        const double to = v[4];
        bool first = true;
        // An arc from 0 to 200 goes in as 0 to 90, 90 to 180 and 180 to 200.
        while (from < to) {
            const double next = std::min(to, from + 90);
            if (first) {
                // Only the first piece starts the subpath, at the arc's start point worked out in
                // radians; later pieces go on from there, so the arc is stroked as one line.
                const double a = from * 3.14159265358979323846 / 180;
                path.beginSubpath(
                    KRUi::Point((v[0] + v[2] * std::cos(a)) * k, (v[1] + v[2] * std::sin(a)) * k + top));
                first = false;
            }
            path.addArc(round, from, next, true);
            from = next;
        }
        path.endSubpath();
        g.drawGeometry(path, KRUi::Stroked);
        break;
    }
    default: throw std::runtime_error("unknown shape \"" + line + "\"");
    }
}

void writePng(CGImageRef image, std::string const& path) {
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    CGImageDestinationRef dest = url ? CGImageDestinationCreateWithURL(url, kUTTypePNG, 1, nullptr) : nullptr;
    // Released before the check below, so that throw does not leak it.
    if (url) CFRelease(url);
    if (!dest) throw std::runtime_error("cannot write " + path);
    CGImageDestinationAddImage(dest, image, nullptr);
    const bool ok = CGImageDestinationFinalize(dest);
    CFRelease(dest);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

} // namespace

void writeStrip(std::string const& path, double width, double height, int scale, std::vector<Frame> const& frames) {
    const double k = scale;
    // Three frames of 32 by 32 at scale 2 make 64 by 192 pixels, and the second starts at y 64. No
    // clip is set here, so a shape has to stay inside its own frame's height.
    KRUi::OffscreenGraphics off(KRUi::Point(width * k, height * k * double(frames.size())));
    {
        // The block destroys pass before writePng takes the image.
        KRUi::Graphics& g = off.graphics();
        KRUi::BeginDraw pass(g);
        g.drawMode(KRUi::AntiAliased);
        for (std::size_t n = 0; n < frames.size(); ++n) {
            // Puts back the frame's own ink, which a K line of the frame before may have replaced.
            paintWith(g, frames[n].ink);
            std::istringstream lines{std::string(frames[n].shapes)};
            for (std::string line; std::getline(lines, line);) {
                // A line of spaces alone is erased whole, as find_first_not_of gives npos, and is
                // then skipped.
                line.erase(0, line.find_first_not_of(' '));
                if (!line.empty()) shape(g, line, k, height * k * double(n), frames[n]);
            }
        }
    }
    writePng(off.bitmap()->impl()->image(), path);
}

} // namespace qxicons
