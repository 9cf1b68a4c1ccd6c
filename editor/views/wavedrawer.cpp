#include "editor/views/wavedrawer.h"

#include "ui/macos/graphicsimpl.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;

namespace {

const KRUi::LineAttributes& defaultCursor() {
    static const KRUi::LineAttributes a(KRLib::make_ref<KRUi::SolidColor>(KRUi::Color(204, 42, 42, 200)),
                                        KRUi::LineStyle::OnOffDash, 1);
    return a;
}

KRLib::Ref<KRUi::Brush> defaultBrush() {
    return KRLib::make_ref<KRUi::LinearGradient>(
        KRUi::LinearGradient::Top, KRUi::LinearGradient::Bottom, 0.0,
        std::vector<KRUi::ColorStop>{{0.0, KRUi::Color::Red},
                                     {0.4, KRUi::Color::Yellow},
                                     {0.6, KRUi::Color::Yellow},
                                     {1.0, KRUi::Color::Red}});
}

} // namespace

// Where the lanes of one paint lie, in the component's own coordinates.
struct WaveDrawer::Lanes {
    Rect clip;
    double x0 = 0, x1 = 0; // pixel columns of the clip: [x0, x1)
    double height = 0;     // of one lane
    double amplitude = 1;  // zoom factor on top of half a lane
    unsigned count = 0;

    double centre(unsigned lane) const { return height * lane + height / 2; }
    double y(unsigned lane, double v) const { return centre(lane) - amplitude * (height / 2) * v; }
    Rect rect(unsigned lane) const { return Rect(clip.left, height * lane, clip.right, height * (lane + 1)); }
};

WaveDrawer::WaveDrawer(Positions positions)
    : _brush(defaultBrush()), _cursor(defaultCursor()), _positions(std::move(positions)) {
    styleclass(StyleClass);
    for (auto& p : _points) p.reserve(BatchPoints);
}

WaveDrawer::~WaveDrawer() = default;

void WaveDrawer::source(Source v) {
    const bool same = v.index() == _source.index() &&
                      std::visit(
                          [&](const auto& cur) {
                              using T = std::decay_t<decltype(cur)>;
                              if constexpr (std::is_same_v<T, std::monostate>)
                                  return true;
                              else
                                  return std::get<T>(v).get() == cur.get();
                          },
                          _source);
    if (same) return;
    _source = std::move(v);
    _zoom_h = 0;
    _zoom_v = 0;
    _last_positions.clear();
    zoom(0, 0, true);
    updateIdle();
}

void WaveDrawer::wave(KRLib::Ref<QX::Wave> w) {
    if (!w) source(std::monostate{});
    else source(Source(std::move(w)));
}

void WaveDrawer::peaks(Peaks p) {
    if (!p) source(std::monostate{});
    else source(Source(std::move(p)));
}

KRLib::Ref<QX::Wave> WaveDrawer::wave() const {
    if (auto w = std::get_if<KRLib::Ref<QX::Wave>>(&_source)) return *w;
    return {};
}

void WaveDrawer::updateIdle() { wantsIdle(!std::holds_alternative<std::monostate>(_source) && bool(_positions)); }

double WaveDrawer::length(const Source& source) {
    if (auto w = std::get_if<KRLib::Ref<QX::Wave>>(&source)) return double((*w)->info().frames);
    if (auto p = std::get_if<Peaks>(&source)) {
        const auto level = (*p)->front();
        if (level.channels == 0) return 1;
        return double(level.end - level.begin) * level.samplesPerPeak / level.channels;
    }
    return 1;
}

void WaveDrawer::zoom(std::int32_t dh, std::int32_t dv, bool force) {
    const std::int32_t oldH = _zoom_h, oldV = _zoom_v;
    const double oldPps = _pps;
    if (!(dh > 0 && _pps >= MaxPixelsPerFrame)) _zoom_h = std::max(0, _zoom_h + dh);
    const std::int32_t s = _zoom_v + dv;
    _zoom_v = s <= 0 ? 0 : std::min(s, MaxZoomV);
    const double len = std::max(length(_source), 1.0);
    _pps = visibleArea().width() / len * std::ldexp(1.0, _zoom_h);
    _spp = _pps > 0 ? 1.0 / _pps : 0.0;
    if (_zoom_h != oldH || oldPps == 0 || force || _zoom_v != oldV) {
        recomputeSize(false);
        invalid();
    }
}

Point WaveDrawer::unzoomedMinimalSize() const {
    Point s = Component::minimalSize();
    // Narrow enough for the browser's preview beside a slot's whole strip.
    s.unite(Point(192, 64));
    return s;
}

Point WaveDrawer::minimalSize() const {
    Point s = unzoomedMinimalSize();
    if (_zoom_h != 0)
        if (auto w = std::get_if<KRLib::Ref<QX::Wave>>(&_source))
            s.x = std::max(s.x, std::max<double>((*w)->info().frames, 1) * _pps);
    return s;
}

void WaveDrawer::onSizeChanged() { zoom(0, 0, false); }

void WaveDrawer::applyStyle(KRUi::Style const& style) {
    Component::applyStyle(style);
    _brush = style.fillBrush(defaultBrush(), KRUi::PsuedoNone);
    style.applyChild([&](KRUi::Style const& s) { _cursor = s.lineAttributes(defaultCursor(), KRUi::PsuedoNone); },
                     "", "", std::string("playing"), KRUi::PsuedoNone);
}

void WaveDrawer::paintComponent(KRUi::Graphics& g) {
    if (std::holds_alternative<std::monostate>(_source)) return;
    g.strokeColor(_brush);
    paint(g, _source);
    if (_last_positions.empty()) return;
    g.lineAttributes(_cursor);
    const double h = area().height();
    for (std::uint32_t p : _last_positions) {
        const double x = std::floor(p * _pps) + 0.5;
        g.drawLines({Point(x, 0), Point(x, h)});
    }
}

void WaveDrawer::strokeSegments(KRUi::Graphics& g, unsigned, const Point* points, std::size_t n) {
    g.drawLines(points, n);
}

void WaveDrawer::flush(KRUi::Graphics& g, const Lanes& lanes, unsigned lane) {
    auto& buf = _points[lane];
    if (buf.size() >= 2) {
        KRUi::PushClip clip(g.impl(), lanes.rect(lane));
        strokeSegments(g, lane, buf.data(), buf.size() / 2);
    }
    buf.clear();
}

void WaveDrawer::paint(KRUi::Graphics& g, const Source& source, double dx) {
    if (std::holds_alternative<std::monostate>(source) || !(_pps > 0)) return;
    const Point shift(dx, 0);
    Rect clip = g.clip();
    // A component far wider than its view gets the whole of itself as clip;
    // only what can be seen is worth drawing.
    const Rect seen = visibleArea();
    if (!seen.empty()) clip.bound(seen.offset(Point() - area().topLeft()));
    if (dx == 0) {
        paintClipped(g, source, clip);
        return;
    }
    // Drawn where it lands: the same clip, in the shifted coordinates.
    KRUi::PushTransform move(g.impl(), KRUi::Transform::translation(dx, 0));
    KRUi::PushClip inside(g.impl(), clip.offset(Point() - shift));
    paintClipped(g, source, clip.offset(Point() - shift));
}

void WaveDrawer::paintClipped(KRUi::Graphics& g, const Source& source, const Rect& clip) {
    Lanes lanes;
    lanes.clip = Rect(std::floor(clip.left), std::floor(clip.top), std::ceil(clip.right), std::ceil(clip.bottom));
    if (lanes.clip.empty()) return;
    lanes.x0 = std::max(0.0, lanes.clip.left);
    lanes.x1 = lanes.clip.right;
    // A clip wholly left of the wave's start (the view scrolled past it
    // while a shifted repaint was pending) covers no frame.
    if (lanes.x1 <= lanes.x0) return;
    lanes.amplitude = _zoom_v + 1;
    g.lineWidth(1);
    g.lineStyle(KRUi::LineStyle::Solid);
    for (auto& p : _points) p.clear();

    if (auto p = std::get_if<Peaks>(&source)) {
        paintPeaks(g, **p, lanes);
        return;
    }
    QX::Wave& w = *std::get<KRLib::Ref<QX::Wave>>(source);
    if (_spp > PeaksAbove) {
        if (!w.peaks()) {
            try {
                w.peaks(std::make_shared<ZEZuvu::Wave::ReaPeaks>(w, KRLib::FS::FileInfo()));
            } catch (const std::exception&) {
                // A wave whose audio cannot be read shows nothing.
                return;
            }
        }
        paintPeaks(g, *w.peaks(), lanes);
    } else {
        paintSamples(g, w, lanes);
    }
}

void WaveDrawer::paintSamples(KRUi::Graphics& g, const QX::Wave& w, const Lanes& base) {
    Lanes lanes = base;
    const std::uint32_t frames = w.info().frames;
    lanes.count = std::min<unsigned>(w.info().channels, 2);
    if (lanes.count == 0 || frames == 0) return;
    lanes.height = area().height() / lanes.count;
    const double spp = _spp, pps = _pps;

    if (pps <= 1) {
        // Column x reads the wave at x spp, x spp + 1, ... (every whole step
        // below spp), each value interpolated between its two frames, with
        // the zero line always inside its span. A value needs the frame after
        // its own, so every frame is held until the next one arrives.
        const auto steps = unsigned(std::ceil(spp));
        const std::uint64_t first = std::min<std::uint64_t>(std::uint64_t(std::floor(lanes.x0 * spp)), frames);
        const std::uint64_t last =
            std::min<std::uint64_t>(std::uint64_t(std::floor(lanes.x1 * spp)) + 2, frames);
        if (last <= first) return;
        struct Column {
            double x = 0;
            unsigned k = 0; // the next reading of the column
            float mn = 0, mx = 0;
            bool any = false;
            double at(double spp) const { return x * spp + k; }
        };
        std::array<Column, 2> cols;
        std::array<float, 2> held{};
        for (auto& c : cols) c.x = lanes.x0;
        const auto emit = [&](unsigned lane, Column& c) {
            const double x = c.x + 0.5;
            const double top = lanes.y(lane, c.mx);
            _points[lane].push_back(Point(x, top));
            _points[lane].push_back(Point(x, std::max(lanes.y(lane, c.mn), top + 1)));
            if (_points[lane].size() >= BatchPoints - 1) flush(g, lanes, lane);
        };
        // Frame i's value a, the next one's b: every reading that falls
        // between them.
        const auto readings = [&](unsigned lane, std::uint64_t i, float a, float b) {
            Column& c = cols[lane];
            for (double p = c.at(spp); c.x < lanes.x1 && std::uint64_t(p) == i; p = c.at(spp)) {
                const float v = float(a + (p - double(i)) * (b - a));
                c.mn = std::min(c.mn, v);
                c.mx = std::max(c.mx, v);
                c.any = true;
                if (++c.k == steps) {
                    emit(lane, c);
                    c = Column{c.x + 1};
                }
            }
        };
        std::uint64_t pos = first;
        w.process(
            [&](const ZEZuvu::Wave::Data& data, unsigned offset, unsigned count) {
                for (unsigned lane = 0; lane < lanes.count; ++lane) {
                    const float* in = data.channel(lane) + offset;
                    for (unsigned j = 0; j < count; ++j) {
                        const std::uint64_t i = pos + j;
                        if (i > first) readings(lane, i - 1, held[lane], in[j]);
                        held[lane] = in[j];
                    }
                }
                pos += count;
                return true;
            },
            unsigned(first), unsigned(last - first), 0);
        for (unsigned lane = 0; lane < lanes.count; ++lane) {
            // The wave's last frame has no frame after it: its own value.
            if (pos > first && pos == frames) readings(lane, pos - 1, held[lane], held[lane]);
            if (cols[lane].any) emit(lane, cols[lane]);
            flush(g, lanes, lane);
        }
        return;
    }

    // Zoomed in past a frame per pixel: a line through the frames, from the
    // one before the clip to the one after it.
    const std::uint64_t first = std::min<std::uint64_t>(std::uint64_t(std::floor(lanes.x0 * spp)), frames);
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t(std::ceil(lanes.x1 * spp)) + 1, frames);
    if (last <= first) return;
    std::array<Point, 2> prev{};
    std::array<bool, 2> hasPrev{false, false};
    std::uint64_t pos = first;
    w.process(
        [&](const ZEZuvu::Wave::Data& data, unsigned offset, unsigned count) {
            for (unsigned lane = 0; lane < lanes.count; ++lane) {
                const float* in = data.channel(lane) + offset;
                auto& buf = _points[lane];
                for (unsigned i = 0; i < count; ++i) {
                    const Point pt(double(pos + i) * pps, lanes.y(lane, in[i]));
                    if (hasPrev[lane]) {
                        buf.push_back(prev[lane]);
                        buf.push_back(pt);
                        if (buf.size() >= BatchPoints - 1) flush(g, lanes, lane);
                    }
                    prev[lane] = pt;
                    hasPrev[lane] = true;
                }
                flush(g, lanes, lane);
            }
            pos += count;
            return true;
        },
        unsigned(first), unsigned(last - first), 0);
}

void WaveDrawer::paintPeaks(KRUi::Graphics& g, const ZEZuvu::Wave::ReaPeaks& peaks, const Lanes& base) {
    Lanes lanes = base;
    const auto level = peaks.peaks(std::uint32_t(std::min(_spp, 4294967295.0)));
    const std::uint32_t F = level.samplesPerPeak;
    const unsigned n = level.channels;
    if (n == 0 || F == 0) return;
    const std::uint64_t steps = std::uint64_t(level.end - level.begin) / n;
    if (steps == 0) return;
    lanes.count = std::min(n, 2u);
    lanes.height = area().height() / lanes.count;
    // Peaks per pixel: each column reads the level at its start, between the
    // two peaks around it. The level is the coarsest one not coarser than a
    // column, so a column may span several peaks: those whose start lies
    // inside it count as well, or a short loud stretch between two columns'
    // readings would not show at all.
    const double r = _spp / F;
    const auto peak = [&](std::uint64_t i, unsigned lane) -> const ZEZuvu::Wave::ReaPeaks::Peak& {
        return level.begin[i * n + lane];
    };
    for (unsigned lane = 0; lane < lanes.count; ++lane) {
        const auto segment = [&](double x, float mx, float mn) {
            const double top = lanes.y(lane, mx);
            _points[lane].push_back(Point(x + 0.5, top));
            _points[lane].push_back(Point(x + 0.5, std::max(lanes.y(lane, mn), top + 1)));
            if (_points[lane].size() >= BatchPoints - 1) flush(g, lanes, lane);
        };
        // Column x reads at x r, not at a running sum, so that a part of
        // the view painted again reads where the whole paint did.
        double x = lanes.x0;
        double l = x * r;
        for (; l < double(steps - 1) && x < lanes.x1; x += 1, l = x * r) {
            const auto i = std::uint64_t(l);
            const float t = float(l - double(i));
            const auto& a = peak(i, lane);
            const auto& b = peak(i + 1, lane);
            float mx = a.max + t * (b.max - a.max);
            float mn = a.min + t * (b.min - a.min);
            if (r > 1) {
                const auto end = std::min<std::uint64_t>(std::uint64_t(std::ceil(l + r)), steps);
                for (std::uint64_t j = i + 1; j < end; ++j) {
                    mx = std::max(mx, peak(j, lane).max);
                    mn = std::min(mn, peak(j, lane).min);
                }
            }
            segment(x, mx, mn);
        }
        if (l < double(steps) && x < lanes.x1) {
            const auto& p = peak(std::uint64_t(l), lane);
            segment(x, p.max, p.min);
        }
        flush(g, lanes, lane);
    }
}

void WaveDrawer::invalidate_playing(std::uint32_t position) {
    const double x = area().left + std::floor(position * _pps) + 0.5;
    const double w = _cursor.width;
    invalidRect(Rect(x - w, area().top, x + 2, area().bottom));
}

void WaveDrawer::onIdle() {
    if (!_positions) return;
    std::vector<std::uint32_t> now = _positions();
    std::sort(now.begin(), now.end());
    invalidate(now.begin(), now.end(), _last_positions.begin(), _last_positions.end(),
               [&](std::uint32_t p) { invalidate_playing(p); });
    _last_positions = std::move(now);
}

} // namespace QX::Ui
