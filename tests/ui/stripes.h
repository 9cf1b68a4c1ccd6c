#pragma once
// A content for the scrolling containers: a fixed size painted in bands of
// 50 units, red and blue down the rows and lighter every other column, with
// a green square at the top-left corner and a black one at the bottom-right,
// so a picture shows where a view onto it stands.
#include "tests/support/widgetwindow.h"
#include "ui/component.h"
#include "ui/graphics.h"

#include <algorithm>
#include <cmath>

class Stripes : public KRUi::Component {
public:
    static constexpr double Band = 50;
    explicit Stripes(KRUi::Point size, KRUi::Resize flags = KRUi::ResizeNone) : size_(size), flags_(flags) {}
    KRUi::Point minimalSize() const override { return size_; }
    KRUi::Resize resizeFlags() const override { return flags_; }
    void size(KRUi::Point s) {
        size_ = s;
        recomputeSize(false);
    }
    // What the band under a point of the content's own coordinates shows.
    static KRUi::Color colorAt(KRUi::Point p) {
        bool const red = int(std::floor(p.y / Band)) % 2 == 0;
        bool const light = int(std::floor(p.x / Band)) % 2 == 1;
        int const l = light ? 120 : 0;
        return red ? KRUi::Color(std::uint8_t(200), std::uint8_t(l), std::uint8_t(l), 255)
                   : KRUi::Color(std::uint8_t(l), std::uint8_t(l), std::uint8_t(200), 255);
    }
    void paintComponent(KRUi::Graphics& g) override {
        using namespace KRUi;
        // The part the view shows, in the component's own coordinates.
        Rect const clip = visibleArea().offset(Point() - area().topLeft());
        Point const s = area().size();
        int const r0 = std::max(0, int(clip.top / Band)), r1 = int(std::min(s.y, clip.bottom) / Band) + 1;
        int const c0 = std::max(0, int(clip.left / Band)), c1 = int(std::min(s.x, clip.right) / Band) + 1;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                g.fillColor(colorAt(Point(c * Band, r * Band)));
                g.drawRect(Rect(c * Band, r * Band, std::min(s.x, (c + 1) * Band), std::min(s.y, (r + 1) * Band)), Filled);
            }
        g.fillColor(Color(0, 200, 0, 255));
        g.drawRect(Rect(0, 0, 10, 10), Filled);
        g.fillColor(Color(0, 0, 0, 255));
        g.drawRect(Rect(s.x - 10, s.y - 10, s.x, s.y), Filled);
    }

private:
    KRUi::Point size_;
    KRUi::Resize flags_;
};

// A pixel of the stripes' bands.
inline bool isStripe(Rgba p) {
    return nearColor(p, Rgba{200, 0, 0, 255}, 6) || nearColor(p, Rgba{0, 0, 200, 255}, 6) ||
           nearColor(p, Rgba{200, 120, 120, 255}, 6) || nearColor(p, Rgba{120, 120, 200, 255}, 6);
}
