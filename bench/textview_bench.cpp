// A text view of many lines in a scroll pane, as the log view of a long
// session: one scroll step with the repaint that follows it, one character
// typed in the middle of the text with its repaint, the repaint of one line
// (a caret blinking), and the opening of the text. The pane paints into an
// offscreen image of its size.
#include "ui/graphics.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/platformedit.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/skin/lookandfeel.h"
#include "ui/textview.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace KRUi;

// With ideographs, every line also shapes and draws runs of the fallback font.
std::string tbText(int lines, bool ideographs = false) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i) + ": voice started, key 60, velocity 100, stream buffer 12";
        // "Piano sound" in Japanese.
        if (ideographs) text += " \xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E\xE9\x9F\xB3\xE8\x89\xB2";
        if (i + 1 < lines) text += '\n';
    }
    return text;
}

Point const tbSize(800, 600);

struct TbPane {
    KRLib::Ref<TextView> view;
    KRLib::Ref<ScrollPane> pane;
    OffscreenGraphics off{tbSize};

    TbPane(std::string const& text, StyleFlags flags)
        : view(KRLib::make_ref<TextView>(text, flags)), pane(KRLib::make_ref<ScrollPane>(view, 0x3)) {
        LookAndFeel::apply(*pane);
        pane->area(Rect(Point(), tbSize), true, true);
        pane->checkComputed();
        repaint();
    }
    auto& bar() { return *pane->viewport().vertical(); }
    void repaint() {
        pane->checkComputed();
        BeginDraw pass(off.graphics());
        pane->paint(off.graphics());
    }
    // What a window repaints of an invalidated rectangle.
    void repaint(Rect const& dirty) {
        pane->checkComputed();
        BeginDraw pass(off.graphics());
        PushClip clip(off.graphics().impl(), dirty);
        pane->paint(off.graphics());
    }
};

void BM_TextViewScrollStepWithRepaint(benchmark::State& state) {
    TbPane p(tbText(int(state.range(0)), state.range(1) != 0), TextFlag::ReadOnly);
    auto& v = p.bar();
    for (auto _ : state) {
        // A wheel unit moves a fifth of the view; back to the top at the end.
        long long const next = v.typeValue() + 120;
        v.typeValue(next > v.maxValue() ? 0 : next);
        p.repaint();
    }
    state.counters["paragraphs"] = double(p.view->impl().paragraphCount());
    state.counters["laid out"] = double(p.view->impl().laidParagraphs());
}
BENCHMARK(BM_TextViewScrollStepWithRepaint)
    ->ArgNames({"lines", "ideographs"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

// A character typed at the caret in the middle of the text, shown there.
void BM_TextViewEditInTheMiddleWithRepaint(benchmark::State& state) {
    TbPane p(tbText(int(state.range(0))), 0);
    p.view->takeFocus();
    std::uint64_t const middle = p.view->length() / 2;
    p.view->select(TextView::SetSelectionMode::Set, middle);
    auto& v = p.bar();
    v.typeValue(std::max(0LL, (long long)(p.view->caretRect().top) - 300));
    p.repaint();
    bool typed = false;
    for (auto _ : state) {
        // Typing and deleting in turn keeps the text as long as it was.
        KeyCode const key{typed ? std::uint32_t(VKBackspace) : 0u, 0, 0};
        if (typed) {
            KeyEvent e{p.view.get(), Event::KeyDown, false, key};
            p.view->keyDown(e);
        } else {
            InputEvent e{p.view.get(), Event::InputText, false, U"x"};
            p.view->input(e);
        }
        typed = !typed;
        p.repaint();
    }
}
BENCHMARK(BM_TextViewEditInTheMiddleWithRepaint)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The caret's line repainted, as a blink does, in the middle of the text.
void BM_TextViewRepaintOfOneLine(benchmark::State& state) {
    TbPane p(tbText(int(state.range(0))), 0);
    p.view->takeFocus();
    p.view->select(TextView::SetSelectionMode::Set, p.view->length() / 2);
    p.bar().typeValue(std::max(0LL, (long long)(p.view->caretRect().top) - 300));
    p.repaint();
    // Scrolled so that the caret's line stands 300 points down the pane.
    Rect const line(0, 300, tbSize.x, 300 + p.view->caretRect().height());
    for (auto _ : state) p.repaint(line);
}
BENCHMARK(BM_TextViewRepaintOfOneLine)->Arg(100000)->Unit(benchmark::kMicrosecond);

// From the text to the first picture of it.
void BM_TextViewOpenAndFirstPaint(benchmark::State& state) {
    std::string const text = tbText(int(state.range(0)));
    for (auto _ : state) TbPane p(text, TextFlag::ReadOnly);
}
BENCHMARK(BM_TextViewOpenAndFirstPaint)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
