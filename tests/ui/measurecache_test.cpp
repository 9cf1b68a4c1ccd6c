#include "tests/support/widgetwindow.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/fontimpl.h"
#include "ui/macos/measurecache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace KRUi;

namespace {

// Counts the layouts a cache asks for; each gives a size of its own.
struct CountingMeasure {
    int calls = 0;
    Point operator()(std::string_view text) {
        ++calls;
        return {double(text.size()), double(calls)};
    }
};

} // namespace

TEST(MeasureCache, ATextIsLaidOutOnceAndFoundByItsCharactersNotItsStorage) {
    MeasureCache cache;
    CountingMeasure m;
    std::string const first = "Grand Piano";
    Point const a = cache.get(first, [&] { return m(first); });
    std::string const copy(first.begin(), first.end());
    Point const b = cache.get(copy, [&] { return m(copy); });
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // A prefix or a longer text is another text.
    for (std::string const other : {"Grand", "Grand Piano 2", ""}) cache.get(other, [&] { return m(other); });
    EXPECT_EQ(m.calls, 4);
    EXPECT_EQ(cache.size(), 4u);
}

TEST(MeasureCache, StaysWithinItsCapacityAndStillMeasuresRight) {
    MeasureCache cache;
    CountingMeasure m;
    for (std::size_t i = 0; i <= MeasureCache::kCapacity + 10; ++i) {
        std::string const t = std::string(i % 7 + 1, 'x') + std::to_string(i);
        EXPECT_EQ(cache.get(t, [&] { return m(t); }).x, double(t.size()));
        EXPECT_LE(cache.size(), MeasureCache::kCapacity);
    }
}

TEST(MeasureCache, OtherThreadsMeasureWithoutTouchingTheCache) {
    MeasureCache cache;
    int calls = 0;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) cache.get("Strings", [&] { return Point(++calls, 0); });
    }).join();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(MeasureCache, EachFontKeepsItsOwnMeasurements) {
    Font const plain("Lucida Grande", 12, Font::Plain);
    Font const bold("Lucida Grande", 12, Font::Bold);
    Font const large("Lucida Grande", 18, Font::Plain);
    std::string const text = "Bright Acoustic Piano";
    Point const p1 = plain.textSize(text), p2 = plain.textSize(text);
    EXPECT_EQ(p1.x, p2.x);
    EXPECT_EQ(p1.y, p2.y);
    EXPECT_GT(bold.textSize(text).x, p1.x);
    EXPECT_GT(large.textSize(text).x, p1.x);
    EXPECT_GT(large.textSize(text).y, p1.y);
    // A fresh font of the same face measures what the cached one says.
    Font const again("Lucida Grande", 12, Font::Plain);
    EXPECT_EQ(again.textSize(text).x, p1.x);
    EXPECT_EQ(again.textSize(text).y, p1.y);
}

// A label paints the same text in the same box on every paint: the lines
// laid out for it are kept, while another box or alignment is laid out
// anew; a text painted from the kept lines shows the same pixels.
TEST(MeasureCache, ATextPaintedAgainInItsBoxIsLaidOutOnce) {
    auto const font = KRLib::make_ref<Font>("Lucida Grande", 12, Font::Plain);
    Font::Impl const& impl = font->impl();
    std::string const text = "Bright Acoustic Piano";
    auto const first = impl.paragraph(text, 0, 120, 20);
    ASSERT_TRUE(first.frame);
    EXPECT_EQ(impl.paragraph(text, 0, 120, 20).frame.get(), first.frame.get());
    EXPECT_NE(impl.paragraph(text, 0, 140, 20).frame.get(), first.frame.get());
    EXPECT_NE(impl.paragraph(text, 2, 120, 20).frame.get(), first.frame.get());
    auto paint = [&] {
        OffscreenGraphics off(Point(160, 30));
        {
            BeginDraw pass(off.graphics());
            off.graphics().font(font.get());
            off.graphics().drawString(text, Rect(4, 4, 124, 24), AlignLeft);
        }
        return pixelsOf(off.bitmap()->impl()->image());
    };
    TestImage const once = paint();
    EXPECT_GT(countPixels(once, Rect(0, 0, 160, 30), [](Rgba p) { return p.a > 0; }), 50);
    EXPECT_EQ(differingPixels(once, paint(), 0), 0);
}
