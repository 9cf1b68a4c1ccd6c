// One scroll step of a scroll pane over a 20,000 x 20,000 content, with the
// repaint of the pane that follows it: the model moves by a wheel step and
// the pane paints into an offscreen image of its size.
#include "ui/graphics.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/skin/lookandfeel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace KRUi;

// Bands of 50 units, painted only where the view shows them, as a list or an
// editor view paints only its visible rows.
class Bands : public Component {
public:
    Point minimalSize() const override { return {20000, 20000}; }
    void paintComponent(Graphics& g) override {
        // The part the view shows, in the component's own coordinates.
        Rect const clip = visibleArea().offset(Point() - area().topLeft());
        Point const s = area().size();
        int const r0 = std::max(0, int(clip.top / 50)), r1 = int(std::min(s.y, clip.bottom) / 50) + 1;
        int const c0 = std::max(0, int(clip.left / 50)), c1 = int(std::min(s.x, clip.right) / 50) + 1;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                g.fillColor((r + c) % 2 ? Color(200, 0, 0, 255) : Color(0, 0, 200, 255));
                g.drawRect(Rect(c * 50.0, r * 50.0, (c + 1) * 50.0, (r + 1) * 50.0), Filled);
            }
    }
};

void BM_ScrollStepWithRepaint(benchmark::State& state) {
    auto pane = KRLib::make_ref<ScrollPane>(KRLib::make_ref<Bands>(), 0x3);
    LookAndFeel::apply(*pane);
    Point const size(800, 600);
    pane->area(Rect(Point(), size), true, true);
    pane->checkComputed();
    OffscreenGraphics off(size);
    auto& v = *pane->viewport().vertical();
    long long step = 0;
    for (auto _ : state) {
        // A wheel unit moves a fifth of the view; back to the top at the end.
        long long const next = v.typeValue() + 120;
        v.typeValue(next > v.maxValue() ? 0 : next);
        pane->checkComputed();
        BeginDraw pass(off.graphics());
        pane->paint(off.graphics());
        ++step;
    }
    state.counters["steps"] = double(step);
}
BENCHMARK(BM_ScrollStepWithRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
