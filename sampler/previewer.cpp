#include "sampler/previewer.h"

#include "sampler/mix.h"
#include "sampler/model.h"

#include <mutex>
#include <utility>

namespace QX {

Plugin::Previewer::~Previewer() {
    // Destruction drops the callback without calling it.
    callback_ = nullptr;
    disableIdle();
}

void Plugin::Previewer::notify() {
    Callback done = std::move(callback_);
    callback_ = nullptr;
    disableIdle();
    if (done) done();
}

void Plugin::Previewer::trigger(KRLib::Ref<Wave> wave, Callback callback, std::optional<ZEZuvu::Wave::Range> range,
                                unsigned long loop) {
    using namespace ZEZuvu::Synth;
    notify();
    // No wave to start is a preview over before it began: what played
    // stops, and the caller hears at once that this one is done.
    if (!wave) {
        stop();
        notify(); // a preview the previous one's callback started
        if (callback) callback();
        return;
    }
    enableIdle();
    ZEZuvu::Wave::Info info = wave->info();
    const ZEZuvu::Wave::Range play = range ? *range : ZEZuvu::Wave::Range(info.start, info.end);
    // The samples load here, on the editor's thread, before the lock. A
    // streamed preview plays its first frames from the head the mapping
    // loads, so the mapping is told the range in place of the wave's own
    // markers: its head begins at the range's first frame, and holds no
    // more than the range, which must not play on past its end.
    info.start = play.start;
    info.end = play.end;
    std::optional<Mapping> mapping;
    Callback replaced;
    mapping.emplace(Mapping::Mapped(std::in_place_index<0>, wave), &info, Mapping::Mode::Auto,
                    ZEZuvu::Wave::RootInfo{info.root, info.fine}, std::size_t(loop));
    RangedWaveBuffer const* buffer = mapping->buffer().get();
    // As a voice has it: a wave too short for its head plays whole from
    // memory, though its file could stream.
    const bool streamed = mapping->dfd();
    {
        std::lock_guard lock(owner_.processLock);
        std::swap(mapping_, mapping);
        wave_ = std::move(wave);
        state_.clear();
        oscillator_.emplace<std::monostate>();
        // An empty range (a click at the wave's very end) has nothing to
        // play; an oscillator would hold it open for ever at its end.
        if (buffer && play.start < play.end) {
            ZEZuvu::Wave::DataInfo const& data = wave_->info();
            const Oscillator::Trigger trigger{{63, 127}, 2, false, 0.0f};
            auto const& ctx = owner_.context();
            if (streamed) {
                auto& osc = oscillator_.emplace<SingleWaveStreamOscillator>(owner_.streamer(), *wave_, data, play,
                                                                           buffer->data(), loop);
                osc.init(ctx, state_, trigger, nullptr);
            } else {
                auto& osc = oscillator_.emplace<SingleWaveRamSampleOscillator>(data, buffer->data(), play, loop);
                osc.init(ctx, state_, trigger, nullptr);
            }
        }
        ++starts_;
        // A callback stored meanwhile is that of a preview started by the
        // previous preview's callback, which this one replaces.
        replaced = std::exchange(callback_, std::move(callback));
    }
    // The previous mapping, and its samples, go only now.
    mapping.reset();
    if (replaced) replaced();
}

void Plugin::Previewer::kill() {
    const std::uint64_t started = starts_;
    notify();
    // The callback started the next preview: that one plays on.
    if (starts_ != started) return;
    stop();
}

void Plugin::Previewer::stop() {
    std::optional<Mapping> gone;
    KRLib::Ref<Wave> wave;
    {
        std::lock_guard lock(owner_.processLock);
        oscillator_.emplace<std::monostate>();
        state_.clear();
        wave = std::move(wave_);
        wave_ = nullptr;
        std::swap(gone, mapping_);
    }
}

long Plugin::Previewer::position() const {
    if (oscillator_.index() == 0) return wave_ ? -1 : 0;
    if (state_.ended || !state_.active()) return -1;
    return std::visit(
        [&](auto const& osc) -> long {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return 0;
            else
                return long(osc.position(state_));
        },
        oscillator_);
}

KRLib::Ref<Wave> Plugin::Previewer::wave() const {
    if (!wave_ || state_.ended) return nullptr;
    return wave_;
}

void Plugin::Previewer::onIdle() {
    // A preview that started nothing is over as well.
    if (wave_ && (oscillator_.index() == 0 || state_.ended || !state_.active())) kill();
}

KRLib::Async::Future<> Plugin::Previewer::process(Plugin& plugin, int offset, int frames) {
    auto const& ctx = plugin.context();
    channels_[0] = ctx.floatWork[0];
    channels_[1] = ctx.floatWork[1];
    if (oscillator_.index() == 0 || frames <= 0 || plugin.destinations() == 0)
        return KRLib::Async::Future<>(std::in_place);
    auto& bus = plugin.destination(0);
    const auto pins = std::uint8_t(bus.pins());
    const auto wanted = std::uint8_t(std::min<int>(pins, 2));
    const float gain = volume.value();
    auto rendered = std::visit(
        [&](auto& osc) -> KRLib::Async::Future<int, unsigned char> {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return KRLib::Async::Future<int, unsigned char>(std::in_place, 0, 0);
            else
                return osc.asyncRender(ctx, channels_, 0, frames, wanted, state_, nullptr,
                                       ZEZuvu::Synth::Oscillator::Modulation::None, 0);
        },
        oscillator_);
    return rendered.then([this, &plugin, offset, gain](int n, unsigned char c) {
        if (n <= 0 || c == 0) return;
        plugin.touchDestination(0);
        auto& out = plugin.destination(0);
        ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<ZEZuvu::Mix::AddOp>{}, channels_, 0, std::min<unsigned char>(c, 2),
                           out.buffers(), std::uint64_t(offset), std::uint8_t(out.pins()), std::uint64_t(n), gain);
    });
}

} // namespace QX
