// The waveform drawer: every pixel column reads the wave at its place,
// between frames or between peaks, at several zooms, mono and stereo, and a
// one-frame click never drops out of the picture; the lanes, the zoom
// limits, the source changes and the play cursors.
#include "editor/views/wavedrawer.h"

#include "sampler/wavecontext.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace KRUi;
using QX::Ui::WaveDrawer;

namespace {

using Signal = std::function<float(unsigned channel, unsigned frame)>;

float sine(unsigned c, unsigned i) {
    // Channel 0 peaks at 0.8 (frame 50 of each period of 200), channel 1
    // is another tone so that swapped lanes show.
    if (c == 0) return 0.8f * float(std::sin(2 * std::numbers::pi * i / 200.0));
    return -0.5f * float(std::sin(2 * std::numbers::pi * i / 333.0));
}
float silence(unsigned, unsigned) { return 0; }
float click(unsigned c, unsigned i) {
    if (c == 0) return i == 1237 ? 0.9f : 0.0f;
    return i == 2001 ? -0.7f : 0.0f;
}

struct Made {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    KRLib::Ref<QX::Wave> wave;
    std::vector<std::vector<float>> samples;
};

Made makeWave(std::uint32_t frames, std::uint8_t channels, const Signal& f) {
    Made m;
    ZEZuvu::Wave::DataInfo info;
    info.frames = frames;
    info.channels = channels;
    info.rate = 48000;
    info.bits = 32;
    info.format = ZEZuvu::Wave::AudioFormat::Float;
    info.start = 0;
    info.end = frames;
    ZEZuvu::Wave::Data data(frames, channels);
    m.samples.resize(channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i) m.samples[c].push_back(data.channel(c)[i] = f(c, i));
    m.wave = KRLib::make_ref<QX::Wave>(KRLib::URL("file:///nowhere/made.wav"),
                                       ZEZuvu::Wave::File(std::make_shared<ZEZuvu::Wave::RamSource>(info, data)),
                                       *m.context);
    return m;
}

// Keeps what the drawer strokes in its last paint.
class Recorder : public WaveDrawer {
public:
    using WaveDrawer::WaveDrawer;
    std::array<std::vector<Point>, 2> lanes;
    void paintComponent(Graphics& g) override {
        for (auto& l : lanes) l.clear();
        WaveDrawer::paintComponent(g);
    }

protected:
    void strokeSegments(Graphics& g, unsigned lane, const Point* points, std::size_t n) override {
        lanes.at(lane).insert(lanes[lane].end(), points, points + 2 * n);
        WaveDrawer::strokeSegments(g, lane, points, n);
    }
};

struct View {
    WidgetWindow win;
    Recorder* drawer;
    explicit View(Point size, WaveDrawer::Positions positions = {}) : win(size) {
        drawer = &win.put(KRLib::make_ref<Recorder>(std::move(positions)), Rect(Point(), size));
        win.open();
    }
};

bool isWave(Rgba p) { return p.r > 170 && p.b < 110 && p.a > 0; }

// What column x of a drawing from samples shows: the wave read at
// x spp + k for every whole k below spp, each value between its frame and
// the next one (the last frame has none: its own value), and the zero
// line; nothing from the end of the wave on.
std::optional<std::pair<float, float>> sampleColumn(const std::vector<float>& s, int x, double spp) {
    const double first = x * spp;
    if (first >= double(s.size())) return std::nullopt;
    float mn = 0, mx = 0;
    for (unsigned k = 0; k < spp; ++k) {
        const double p = first + k;
        if (p >= double(s.size())) break;
        const auto i = std::size_t(p);
        const float a = s[i], b = i + 1 < s.size() ? s[i + 1] : s[i];
        const float v = float(a + (p - double(i)) * (b - a));
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    return std::pair(mn, mx);
}

// What column x of a drawing from peak data shows: the level of the
// coarsest peaks not coarser than spp read at x r (r = spp / F peaks a
// column), between the two peaks around it; with more than one peak a
// column also every peak that starts inside it. Past the last pair of
// peaks one column shows the last peak it reaches as it is.
std::optional<std::pair<float, float>> peakColumn(const ZEZuvu::Wave::ReaPeaks& peaks, unsigned lane, int x,
                                                  double spp) {
    const auto level = peaks.peaks(std::uint32_t(spp));
    const unsigned n = level.channels;
    const std::uint64_t steps = std::uint64_t(level.end - level.begin) / n;
    const double r = spp / level.samplesPerPeak;
    const auto at = [&](std::uint64_t i) { return level.begin[i * n + lane]; };
    const double l = x * r;
    if (l < double(steps - 1)) {
        const auto i = std::uint64_t(l);
        const float t = float(l - double(i));
        float mx = at(i).max + t * (at(i + 1).max - at(i).max);
        float mn = at(i).min + t * (at(i + 1).min - at(i).min);
        if (r > 1)
            for (std::uint64_t j = i + 1; j < std::min<std::uint64_t>(std::uint64_t(std::ceil(l + r)), steps); ++j) {
                mx = std::max(mx, at(j).max);
                mn = std::min(mn, at(j).min);
            }
        return std::pair(mn, mx);
    }
    if (l < double(steps) && (x - 1) * r < double(steps - 1)) return std::pair(at(std::uint64_t(l)).min, at(std::uint64_t(l)).max);
    return std::nullopt;
}

struct ColumnCase {
    const char* name;
    Signal signal;
    std::uint32_t frames;
    std::uint8_t channels;
    double width;
    int zoom;
    bool fromPeakData; // the drawer gets peak data alone instead of the wave
    double spp;        // what the zoom comes to
};

} // namespace

TEST(WaveDrawer, EveryColumnReadsTheWaveAtItsPlace) {
    const ColumnCase cases[] = {
        {"sine mono 16", sine, 3200, 1, 200, 0, false, 16},
        {"sine stereo 4", sine, 3200, 2, 200, 2, false, 4},
        {"sine stereo 1", sine, 3200, 2, 200, 4, false, 1},
        {"sine stereo fractional", sine, 3200, 2, 300, 0, false, 3200 / 300.0},
        {"click stereo 20", click, 4000, 2, 200, 0, false, 20},
        {"click mono 2", click, 3200, 1, 200, 3, false, 2},
        {"click fractional", click, 3200, 1, 700, 0, false, 3200 / 700.0},
        {"silence stereo 8", silence, 3200, 2, 200, 1, false, 8},
        // Above 20 frames per pixel the wave's peak data is drawn (built by
        // the drawer): at 48 kHz its finest peaks hold 120 frames, the next
        // 4800, so these read between peaks or span several.
        {"click wave peaks 20.5", click, 4100, 1, 200, 0, false, 20.5},
        {"sine wave peaks 240", sine, 48000, 2, 200, 0, false, 240},
        {"click wave peaks 480", click, 48000, 2, 100, 0, false, 480},
        {"silence wave peaks 240", silence, 48000, 1, 200, 0, false, 240},
        // Peak data alone, at every zoom: its length is its peaks' length.
        {"sine peak data 120", sine, 47999, 2, 200, 1, true, 120},
        {"click peak data 240", click, 47999, 1, 200, 0, true, 240},
        {"click peak data coarse", click, 959999, 2, 200, 0, true, 4800},
        {"sine peak data 30", sine, 47999, 1, 200, 3, true, 30},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Made m = makeWave(c.frames, c.channels, c.signal);
        View v(Point(c.width, 100));
        std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks;
        if (c.fromPeakData) {
            peaks = std::make_shared<ZEZuvu::Wave::ReaPeaks>(*m.wave, KRLib::FS::FileInfo());
            v.drawer->peaks(peaks);
        } else {
            v.drawer->wave(m.wave);
        }
        v.drawer->zoom(c.zoom, 0, false);
        ASSERT_DOUBLE_EQ(v.drawer->spp(), c.spp);
        v.win.shot(std::string("wavedrawer-columns-") + std::to_string(&c - cases));
        // Only above 20 frames per pixel is peak data made for a wave, and then kept with it.
        EXPECT_EQ(bool(m.wave->peaks()), !c.fromPeakData && c.spp > 20);
        if (!peaks) peaks = m.wave->peaks();
        const double h = 100.0 / c.channels;
        float top = 0;
        for (unsigned lane = 0; lane < c.channels; ++lane) {
            const auto& pts = v.drawer->lanes[lane];
            const double centre = h * lane + h / 2;
            int x = 0;
            for (; x < int(c.width); ++x) {
                const auto span = peaks ? peakColumn(*peaks, lane, x, c.spp) : sampleColumn(m.samples[lane], x, c.spp);
                if (!span) break;
                ASSERT_LT(std::size_t(2 * x + 1), pts.size()) << "column " << x << " lane " << lane;
                const Point p = pts[std::size_t(2 * x)], q = pts[std::size_t(2 * x + 1)];
                const double yMax = centre - h / 2 * span->second;
                const double yMin = std::max(centre - h / 2 * span->first, yMax + 1);
                ASSERT_EQ(int(std::floor(p.x)), x) << "lane " << lane;
                ASSERT_EQ(p.x, q.x);
                ASSERT_NEAR(p.y, yMax, 1e-3) << "column " << x << " lane " << lane;
                ASSERT_NEAR(q.y, yMin, 1e-3) << "column " << x << " lane " << lane;
                if (lane == 0) top = std::max(top, span->second);
            }
            // Nothing is drawn past the last frame.
            EXPECT_EQ(pts.size(), std::size_t(2 * x));
        }
        if (std::string(c.name).starts_with("sine")) {
            EXPECT_NEAR(top, 0.8f, 0.01f);
        }
    }
}

// A click one frame long shows at every zoom, at least half as loud as it
// is: between two readings of the samples, and in the peaks a column
// spans when it spans several.
TEST(WaveDrawer, AOneFrameClickShowsAtEveryZoom) {
    // Widths that put the click between readings, and peak levels read
    // between two peaks or spanning up to forty.
    const double widths[] = {200, 300, 700, 173, 97, 61, 25, 13};
    for (std::uint32_t frames : {4100u, 48000u, 479999u}) {
        Made m = makeWave(frames, 1, [](unsigned, unsigned i) { return i == 1237 ? 0.9f : 0.0f; });
        for (const double width : widths) {
            View v(Point(width, 100));
            v.drawer->wave(m.wave);
            SCOPED_TRACE(std::to_string(frames) + " frames at " + std::to_string(v.drawer->spp()) + " a pixel");
            v.win.shot("wavedrawer-click");
            const auto& pts = v.drawer->lanes[0];
            double top = 100;
            for (std::size_t i = 0; i < pts.size(); i += 2) top = std::min(top, pts[i].y);
            EXPECT_LE(top, 50 - 50 * 0.45);
        }
    }
}

TEST(WaveDrawer, ZoomedInPastAFramePerPixelDrawsALineThroughTheFrames) {
    Made m = makeWave(100, 1, sine);
    View v(Point(200, 80));
    v.drawer->wave(m.wave);
    ASSERT_DOUBLE_EQ(v.drawer->spp(), 0.5);
    v.win.shot("wavedrawer-polyline");
    const auto& pts = v.drawer->lanes[0];
    ASSERT_EQ(pts.size(), 2u * 99u);
    for (unsigned j = 0; j + 1 < 100; ++j) {
        EXPECT_DOUBLE_EQ(pts[2 * j].x, 2.0 * j);
        EXPECT_NEAR(pts[2 * j].y, 40 - 40 * m.samples[0][j], 1e-3);
        EXPECT_DOUBLE_EQ(pts[2 * j + 1].x, 2.0 * (j + 1));
        EXPECT_NEAR(pts[2 * j + 1].y, 40 - 40 * m.samples[0][j + 1], 1e-3);
    }
}

TEST(WaveDrawer, StereoLanesShowTheirChannelsAndSilenceIsACentreLine) {
    Made tone = makeWave(3200, 2, sine);
    View v(Point(200, 100));
    v.drawer->wave(tone.wave);
    const TestImage img = v.win.shot("wavedrawer-stereo-sine");
    // Lane 0 (rows 0..49, centre 25) reaches 0.8 of its half height: row 5;
    // lane 1 (rows 50..99, centre 75) reaches 0.5: rows 62.5 to 87.5.
    auto rowHasWave = [](const TestImage& i, int y) {
        for (int x = 0; x < 200; ++x)
            if (isWave(i.at(x, y))) return true;
        return false;
    };
    EXPECT_TRUE(rowHasWave(img, 7));
    EXPECT_FALSE(rowHasWave(img, 2));
    EXPECT_TRUE(rowHasWave(img, 43));
    EXPECT_FALSE(rowHasWave(img, 48));
    EXPECT_TRUE(rowHasWave(img, 64));
    EXPECT_FALSE(rowHasWave(img, 59));
    EXPECT_TRUE(rowHasWave(img, 86));
    EXPECT_FALSE(rowHasWave(img, 91));

    // Zoomed up five times the loud lane stays inside its own half.
    Made loud = makeWave(3200, 2, [](unsigned c, unsigned i) { return c ? 0.0f : sine(0, i); });
    v.drawer->wave(loud.wave);
    v.drawer->zoom(0, 4, false);
    const TestImage clipped = v.win.shot("wavedrawer-lanes-clipped");
    EXPECT_TRUE(rowHasWave(clipped, 1));
    EXPECT_TRUE(rowHasWave(clipped, 48));
    for (int y = 51; y < 100; ++y) {
        if (y >= 74 && y <= 76) continue; // the silent lane's centre line
        for (int x = 0; x < 200; ++x) ASSERT_FALSE(isWave(clipped.at(x, y))) << x << "," << y;
    }

    Made quiet = makeWave(3200, 2, silence);
    v.drawer->wave(quiet.wave);
    v.drawer->zoom(1, 0, false);
    const TestImage flat = v.win.shot("wavedrawer-silence");
    for (int x : {0, 57, 199}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(isWave(flat.at(x, 25)));
        EXPECT_TRUE(isWave(flat.at(x, 75)));
        for (int y : {22, 28, 50, 72, 78}) EXPECT_FALSE(isWave(flat.at(x, y))) << y;
    }
}

TEST(WaveDrawer, ZoomLevelsStayWithinTheirLimits) {
    Made m = makeWave(3200, 1, sine);
    View v(Point(200, 60));
    v.drawer->wave(m.wave);
    v.drawer->zoom(-3, -2, false);
    EXPECT_EQ(v.drawer->zoomH(), 0);
    EXPECT_EQ(v.drawer->zoomV(), 0);
    // 16 frames per pixel: nine doublings pass 40 pixels per frame (32 -> 64).
    for (int i = 0; i < 20; ++i) v.drawer->zoom(1, 1, false);
    EXPECT_EQ(v.drawer->zoomH(), 10);
    EXPECT_DOUBLE_EQ(v.drawer->pps(), 64);
    EXPECT_EQ(v.drawer->zoomV(), 4);
    // Zoomed in, the drawer is as wide as the wave at its scale.
    EXPECT_DOUBLE_EQ(v.drawer->minimalSize().x, 3200 * 64.0);

    // The vertical zoom multiplies the amplitude by its level plus one.
    v.drawer->zoom(-10, -2, false);
    v.win.shot("wavedrawer-vertical-zoom");
    const auto& pts = v.drawer->lanes[0];
    ASSERT_GE(pts.size(), 8u);
    const auto span = sampleColumn(m.samples[0], 3, v.drawer->spp());
    EXPECT_NEAR(pts[6].y, 30 - 3 * 30 * span->second, 1e-3);
}

TEST(WaveDrawer, OnlyAnotherSourceResetsTheZoom) {
    Made a = makeWave(3200, 1, sine), b = makeWave(3200, 1, click);
    View v(Point(200, 60));
    EXPECT_FALSE(v.drawer->wantsIdle());
    const TestImage empty = v.win.shot("wavedrawer-empty");
    EXPECT_EQ(countPixels(empty, Rect(0, 0, 200, 60), isWave), 0);
    v.drawer->wave(a.wave);
    v.drawer->zoom(2, 1, false);
    v.drawer->wave(a.wave);
    EXPECT_EQ(v.drawer->zoomH(), 2);
    EXPECT_EQ(v.drawer->zoomV(), 1);
    v.drawer->wave(b.wave);
    EXPECT_EQ(v.drawer->zoomH(), 0);
    EXPECT_EQ(v.drawer->zoomV(), 0);
    EXPECT_EQ(v.drawer->wave().get(), b.wave.get());
    v.drawer->wave(nullptr);
    EXPECT_FALSE(v.drawer->wave());
}

TEST(WaveDrawer, InvalidateVisitsTheValuesInOnlyOneList) {
    struct Case {
        std::vector<std::uint32_t> a, b, expected;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{5}, {5}, {}},
        {{5}, {}, {5}},
        {{}, {3, 9}, {3, 9}},
        {{1, 4, 7}, {4, 8}, {1, 7, 8}},
        {{2, 2, 6}, {2, 3}, {3, 6}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> seen;
        QX::Ui::invalidate(c.a.begin(), c.a.end(), c.b.begin(), c.b.end(), [&](std::uint32_t v) { seen.push_back(v); });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(WaveDrawer, PlayCursorsFollowThePlayPositions) {
    Made m = makeWave(3200, 1, silence);
    std::vector<std::uint32_t> playing{1600, 400};
    View v(Point(200, 60), [&] { return playing; });
    v.drawer->wave(m.wave);
    EXPECT_TRUE(v.drawer->wantsIdle());
    v.drawer->onIdle();
    EXPECT_EQ(v.drawer->lastPositions(), (std::vector<std::uint32_t>{400, 1600}));
    const TestImage img = v.win.shot("wavedrawer-cursors");
    auto isCursor = [](Rgba p) { return p.r > 150 && p.g < 110 && p.b < 110; };
    auto cursorPixels = [&](const TestImage& i, int x) {
        int n = 0;
        for (int y = 0; y < 60; ++y) n += isCursor(i.at(x, y)) && (y < 28 || y > 32);
        return n;
    };
    // 16 frames per pixel: columns 25 and 100, dashed over the full height.
    EXPECT_GT(cursorPixels(img, 25), 10);
    EXPECT_GT(cursorPixels(img, 100), 10);
    EXPECT_EQ(cursorPixels(img, 60), 0);

    playing = {800};
    v.drawer->onIdle();
    const TestImage moved = v.win.shot("wavedrawer-cursor-moved");
    EXPECT_GT(cursorPixels(moved, 50), 10);
    EXPECT_EQ(cursorPixels(moved, 25), 0);
    EXPECT_EQ(cursorPixels(moved, 100), 0);

    // A new source starts without cursors.
    Made other = makeWave(3200, 1, silence);
    v.drawer->wave(other.wave);
    EXPECT_TRUE(v.drawer->lastPositions().empty());
}

// A loop's view draws the wave again shifted by the loop's length beside
// it; shifted right past the whole clip, nothing of the wave is there to see.
TEST(WaveDrawer, AShiftedDrawingLeftOfTheWavesStartDrawsNothing) {
    class Shifted : public Recorder {
    public:
        using Recorder::Recorder;
        double dx = 0;
        void paintComponent(Graphics& g) override {
            for (auto& l : lanes) l.clear();
            paint(g, source(), dx);
        }
    };
    Made m = makeWave(3200, 2, sine);
    WidgetWindow win(Point(200, 80));
    auto& drawer = win.put(KRLib::make_ref<Shifted>(), Rect(Point(), Point(200, 80)));
    win.open();
    drawer.wave(m.wave);
    for (const double dx : {200.0, 201.5, 1000.0, -50.0}) {
        SCOPED_TRACE(dx);
        drawer.dx = dx;
        win.shot("wavedrawer-shifted");
        EXPECT_EQ(drawer.lanes[0].empty(), dx >= 200);
    }
}
