#pragma once
// Draws one wave: its samples when zoomed in, its peak data when zoomed
// out, one lane per channel, with a vertical cursor at every sounding play
// position. Knows nothing of markers or editing; the wave editor and the
// file preview derive from it and paint their layers on top. UI thread only.
#include "foundation/ref.h"
#include "plugin/wave/peaks.h"
#include "sampler/wave.h"
#include "ui/brush.h"
#include "ui/component.h"
#include "ui/graphics.h"
#include "ui/line.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace QX::Ui {

// Calls fn for every value that stands in only one of the two ascending
// ranges, each once, in ascending order.
template <class It1, class It2, class Fn>
void invalidate(It1 first1, It1 last1, It2 first2, It2 last2, Fn&& fn) {
    while (first1 != last1 || first2 != last2) {
        if (first2 == last2 || (first1 != last1 && *first1 < *first2)) {
            fn(*first1++);
        } else if (first1 == last1 || *first2 < *first1) {
            fn(*first2++);
        } else {
            const auto v = *first1;
            while (first1 != last1 && *first1 == v) ++first1;
            while (first2 != last2 && *first2 == v) ++first2;
        }
    }
}

class WaveDrawer : public KRUi::Component {
public:
    using Peaks = std::shared_ptr<ZEZuvu::Wave::ReaPeaks>;
    using Source = std::variant<std::monostate, KRLib::Ref<QX::Wave>, Peaks>;
    using Positions = std::function<std::vector<std::uint32_t>()>;

    static constexpr const char* StyleClass = "wave-drawer";
    // Above this many frames per pixel only peak data is read.
    static constexpr double PeaksAbove = 20;
    // No zooming in once a frame spans this many pixels.
    static constexpr double MaxPixelsPerFrame = 40;
    static constexpr int MaxZoomV = 4;
    // Points a lane's buffer holds before it is drawn: 64 segments.
    static constexpr std::size_t BatchPoints = 128;

    explicit WaveDrawer(Positions positions = {});
    ~WaveDrawer() override;

    void source(Source v);
    const Source& source() const noexcept { return _source; }
    void wave(KRLib::Ref<QX::Wave> w);
    void peaks(Peaks p);
    KRLib::Ref<QX::Wave> wave() const;

    void zoom(std::int32_t dh, std::int32_t dv, bool force);
    // Draws the source into the current clip, in the component's own
    // coordinates; shifted right by dx pixels (a view that shows another
    // part of the wave beside its place).
    void paint(KRUi::Graphics& g, const Source& source, double dx = 0);
    using KRUi::Component::paint;
    void invalidate_playing(std::uint32_t position);

    double spp() const noexcept { return _spp; }
    double pps() const noexcept { return _pps; }
    std::int32_t zoomH() const noexcept { return _zoom_h; }
    std::int32_t zoomV() const noexcept { return _zoom_v; }
    const std::vector<std::uint32_t>& lastPositions() const noexcept { return _last_positions; }
    const KRUi::LineAttributes& cursor() const noexcept { return _cursor; }

    // The length of a source in frames, as the scale counts it.
    static double length(const Source& source);

    void applyStyle(KRUi::Style const& style) override;
    // At least the whole wave at the current zoom, which the enclosing pane
    // scrolls.
    KRUi::Point minimalSize() const override;
    // What the drawer needs whatever its zoom: the least room to show the
    // whole wave in.
    KRUi::Point unzoomedMinimalSize() const;
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeBoth; }
    void paintComponent(KRUi::Graphics& g) override;
    void onSizeChanged() override;
    void onIdle() override;

protected:
    // Strokes n segments (2n points) of one lane; every segment the drawer
    // makes passes through here.
    virtual void strokeSegments(KRUi::Graphics& g, unsigned lane, const KRUi::Point* points, std::size_t n);

    Source _source;
    KRLib::Ref<KRUi::Brush> _brush;
    KRUi::LineAttributes _cursor;
    double _spp = 1.0;
    double _pps = 1.0;
    std::int32_t _zoom_h = 0;
    std::int32_t _zoom_v = 0;
    Positions _positions;
    std::vector<std::uint32_t> _last_positions;
    std::array<std::vector<KRUi::Point>, 2> _points;

private:
    struct Lanes;
    void paintClipped(KRUi::Graphics& g, const Source& source, const KRUi::Rect& clip);
    void paintSamples(KRUi::Graphics& g, const QX::Wave& w, const Lanes& lanes);
    void paintPeaks(KRUi::Graphics& g, const ZEZuvu::Wave::ReaPeaks& p, const Lanes& lanes);
    void flush(KRUi::Graphics& g, const Lanes& lanes, unsigned lane);
    void updateIdle();
};

} // namespace QX::Ui
