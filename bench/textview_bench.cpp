// One scroll step of a text view of 100,000 lines in a scroll pane, with the
// repaint that follows it: the log view of a long session scrolled by the
// wheel. The pane paints into an offscreen image of its size.
#include "ui/graphics.h"
#include "ui/macos/platformedit.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/skin/lookandfeel.h"
#include "ui/textview.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace KRUi;

std::string tbText(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i) + ": voice started, key 60, velocity 100, stream buffer 12";
        if (i + 1 < lines) text += '\n';
    }
    return text;
}

void BM_TextViewScrollStepWithRepaint(benchmark::State& state) {
    auto view = KRLib::make_ref<TextView>(tbText(int(state.range(0))), TextFlag::ReadOnly);
    auto pane = KRLib::make_ref<ScrollPane>(view, 0x3);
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
    state.counters["lines"] = double(view->impl().lineMetrics().size());
}
// The layout of the text is made once, before the clock runs; a fixed count
// of steps keeps it to one layout per size.
BENCHMARK(BM_TextViewScrollStepWithRepaint)->Arg(10000)->Arg(100000)->Iterations(30)->Unit(benchmark::kMicrosecond);

} // namespace
