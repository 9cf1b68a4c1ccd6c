/*
 * Ties a wave or a wave matrix to its playback choices: loops, root override, mode and direction.
 * Changes of item, mode or direction end in initBuffer, which picks the frames to hold in memory
 * and may itself correct the mode. Loop indices refer to the current item's loop list, with npos
 * for no loop, so they are clamped when the item changes. The root and fine tune come from the
 * item unless an override is set, and baking writes that override into the waves.
 */
#include "sampler/mapping.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sampler/wave.h"
#include "sampler/wavematrix.h"

namespace QX {

const ZEZuvu::EnumTable& Mapping::mode_table() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"--", "RAM", "DFD", "Slice"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

Mapping::Mapping() : mapped_(Wave::none()) {}

Mapping::Mapping(Mapped mapped, const ZEZuvu::Wave::Info* info, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root,
                 std::optional<std::size_t> loop, std::optional<std::size_t> release)
    : mapped_(std::move(mapped)), mode_(mode) {
    // Relies on mapped_ and mode_ being set already, because normalize_loop reads both. Without a
    // release choice the release follows the loop.
    loop_ = loop ? *loop : normalize_loop(0);
    release_ = release ? *release : loop_;
    // A given info sets the range to load instead of the wave's own, for instance to play just one
    // part of it.
    if (info) initBuffer(*info);
    else initBuffer();
    if (root) this->root(*root);
}

Mapping::Mapping(Mapped mapped, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root, std::optional<std::size_t> loop,
                 std::optional<std::size_t> release)
    : Mapping(std::move(mapped), nullptr, mode, root, loop, release) {}

Mapping::Mapping(const Mapping& o)
    : KRLib::ModCounted(), attenuation(o.attenuation), pan(o.pan), shift(o.shift), tune(o.tune), mapped_(o.mapped_),
      buffer_(o.buffer_), loop_(o.loop_), release_(o.release_), override_(o.override_), mode_(o.mode_),
      reverse_(o.reverse_) {
    // A copy takes the change count but starts with a saved count of 0, whereas a move hands over
    // both counts and zeroes the source's. Copy assignment keeps the target's own saved count.
    setCounts(o.modcount(), 0);
}

Mapping::Mapping(Mapping&& o) noexcept
    : KRLib::ModCounted(), attenuation(o.attenuation), pan(o.pan), shift(o.shift), tune(o.tune),
      mapped_(std::move(o.mapped_)), buffer_(std::move(o.buffer_)), loop_(o.loop_), release_(o.release_),
      override_(o.override_), mode_(o.mode_), reverse_(o.reverse_) {
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
}

Mapping& Mapping::operator=(const Mapping& o) {
    if (this == &o) return *this;
    attenuation = o.attenuation;
    pan = o.pan;
    shift = o.shift;
    tune = o.tune;
    mapped_ = o.mapped_;
    // reset takes the new buffer before giving back the old one.
    buffer_.reset(o.buffer_.get());
    loop_ = o.loop_;
    release_ = o.release_;
    override_ = o.override_;
    mode_ = o.mode_;
    reverse_ = o.reverse_;
    setCounts(o.modcount(), savedcount());
    return *this;
}

Mapping& Mapping::operator=(Mapping&& o) noexcept {
    if (this == &o) return *this;
    attenuation = o.attenuation;
    pan = o.pan;
    shift = o.shift;
    tune = o.tune;
    mapped_ = std::move(o.mapped_);
    buffer_ = std::move(o.buffer_);
    loop_ = o.loop_;
    release_ = o.release_;
    override_ = o.override_;
    mode_ = o.mode_;
    reverse_ = o.reverse_;
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
    return *this;
}

Mapping::~Mapping() = default;

bool Mapping::operator==(const Mapping& o) const {
    if (mode_ != o.mode_ || loop_ != o.loop_ || release_ != o.release_) return false;
    // Items compare by address, so two separate waves with the same content make the mappings
    // differ.
    if (mapped_.index() != o.mapped_.index() || item() != o.item()) return false;
    if (override_.has_value() != o.override_.has_value()) return false;
    if (override_ && (override_->root != o.override_->root || override_->fine != o.override_->fine)) return false;
    return reverse_ == o.reverse_ && attenuation == o.attenuation && pan == o.pan && shift == o.shift &&
           tune == o.tune && buffer_ == o.buffer_;
}

const KRLib::Ref<Wave>& Mapping::wave() const {
    // A mapping of a matrix yields the shared none wave here, so callers can dereference the
    // result without asking for the type first.
    if (auto* w = std::get_if<KRLib::Ref<Wave>>(&mapped_)) return *w;
    return Wave::none();
}

const KRLib::Ref<WaveMatrix>& Mapping::matrix() const {
    if (auto* m = std::get_if<KRLib::Ref<WaveMatrix>>(&mapped_)) return *m;
    return WaveMatrix::none();
}

ZEZuvu::SoundItem* Mapping::item() const {
    if (type() == WaveType) return wave().get();
    return matrix().get();
}

// The loop choices keep to the new item's loops, as a document read gives
// them: a loop index past them would play no loop here and the last loop
// once stored and read again.
void Mapping::mapped(Mapped item) {
    mapped_ = std::move(item);
    clampLoops();
    // Checks the mode against the new item, so DFD falls back to RAM when the new wave cannot
    // stream. It returns early when the mode stays the same, which is why the buffer is loaded
    // separately below.
    mode(mode_);
    initBuffer();
}

void Mapping::clampLoops() {
    const std::size_t n = waveInfo().loops.size();
    if (n == 0) return;
    // Index 5 in a list of 3 loops becomes 2. npos is left out because min would turn "no loop"
    // into the last loop.
    if (loop_ != npos) loop_ = std::min(loop_, n - 1);
    if (release_ != npos) release_ = std::min(release_, n - 1);
}

void Mapping::wave(KRLib::Ref<Wave> w) { mapped(Mapped(std::in_place_index<WaveType>, std::move(w))); }

void Mapping::matrix(KRLib::Ref<WaveMatrix> m) { mapped(Mapped(std::in_place_index<MatrixType>, std::move(m))); }

void Mapping::mode(Mode m) {
    if (m == Mode::DFD) m = wave()->canStream() ? Mode::DFD : Mode::RAM;
    if (m == mode_) return;
    mode_ = m;
    initBuffer();
}

// Unlike mode, this keeps a stored DFD for an active wave that cannot stream at present, provided
// it is embedded or its source is streamable. All other cases go through mode.
void Mapping::storedMode(Mode m) {
    const Wave& w = *wave();
    if (m == Mode::DFD && type() == WaveType && w.active() && !w.canStream() &&
        (w.embedded() || w.waveFile().source()->streamable())) {
        if (m == mode_) return;
        mode_ = m;
        initBuffer();
        return;
    }
    mode(m);
}

void Mapping::reverse(bool b) {
    if (b == reverse_) return;
    reverse_ = b;
    initBuffer();
}

const ZEZuvu::Wave::Info& Mapping::waveInfo() const {
    if (type() == MatrixType) return matrix()->waveInfo();
    return wave()->info();
}

ZEZuvu::Wave::RootInfo Mapping::rootInfo() const {
    if (override_) return *override_;
    const ZEZuvu::Wave::Info& info = waveInfo();
    return {info.root, info.fine};
}

int Mapping::root() const { return std::max<int>(rootInfo().root, -1); }

int Mapping::fine() const { return std::clamp<int>(rootInfo().fine, -MaxTune, MaxTune); }

void Mapping::root(int key) {
    // Changing one half carries the other half's current value into the override. The clamp keeps
    // the key within std::int8_t: 200 becomes 127.
    root(ZEZuvu::Wave::RootInfo{std::int8_t(std::clamp(key, -1, 127)), std::int8_t(fine())});
}

void Mapping::fine(int cents) {
    root(ZEZuvu::Wave::RootInfo{std::int8_t(root()), std::int8_t(std::clamp(cents, -MaxTune, MaxTune))});
}

void Mapping::root(ZEZuvu::Wave::RootInfo r) {
    // An override equal to the wave's own values is not kept, so the mapping goes on following the
    // wave. For a matrix it is always stored.
    override_.reset();
    if (type() == WaveType) {
        const ZEZuvu::Wave::Info& own = wave()->info();
        if (r.root == own.root && r.fine == own.fine) return;
    }
    override_ = r;
}

// Baking changes what is stored for the wave and the mapping alike, so both
// count it: a save afterwards must not skip them.
void Mapping::bakeRootOverride() {
    if (!override_ || !activeMapping()) return;
    const ZEZuvu::Wave::RootInfo r = *override_;
    if (type() == WaveType) {
        // The info belongs to the wave, so other mappings of the same wave that have no override
        // take on the new root as well.
        ZEZuvu::Wave::DataInfo& info = wave()->info();
        if (info.root != r.root || info.fine != r.fine) {
            info.root = r.root;
            info.fine = r.fine;
            wave()->touch();
        }
    } else {
        for (Mapping& cell : matrix()->cells()) {
            // root drops the cell's override if its wave already has these values, and the bake
            // below then returns at once; cells that share a wave therefore change it once.
            cell.root(r);
            cell.bakeRootOverride();
        }
        matrix()->touch();
    }
    override_.reset();
    touch();
}

std::size_t Mapping::normalize_loop(std::size_t i) const {
    const ZEZuvu::Wave::Info& info = waveInfo();
    const ZEZuvu::Wave::Loop& l = info.loop(i);
    // Slices are playable as loops in Slice mode only; in any other mode the choice becomes npos.
    if (l.slice() && mode_ != Mode::Slice) return npos;
    const int index = info.loop_index(l);
    return index < 0 ? npos : std::size_t(index);
}

void Mapping::normalize(bool slices) {
    clampLoops();
    // The loop is clamped by now, so the lookup uses an index from the list. A slice plays without
    // a release loop.
    if (slices && loop_ != npos && waveInfo().loop(loop_).slice()) {
        mode(Mode::Slice);
        release_ = npos;
    }
    if (override_) {
        ZEZuvu::Wave::RootInfo r = *override_;
        r.normalize();
        // Setting it again drops an override that equals the wave's own values once normalized.
        root(r);
    }
}

void Mapping::initBuffer() { initBuffer(waveInfo()); }

void Mapping::initBuffer(const ZEZuvu::Wave::Info& info) {
    if (type() == MatrixType) {
        matrix()->initializeBuffers();
        return;
    }
    Wave& w = *wave();
    const std::uint32_t length = w.info().frames;
    // mode_ is written directly here and below, since mode would call initBuffer again. An
    // inactive wave leaves Auto undecided.
    if (mode_ == Mode::Auto && w.active()) mode_ = w.canStream() ? Mode::DFD : Mode::RAM;
    // The default is the whole wave; only a streaming DFD wave narrows it to a head.
    std::uint32_t offset = 0, frames = length;
    if (mode_ == Mode::DFD && w.active()) {
        const std::uint32_t size = w.context() ? w.context()->buffer_size() : 0;
        // Streaming pays only if the head is at most half the wave: of 100000 frames, a head of
        // 60000 switches to RAM, while 40000 stays DFD.
        if (size > length / 2) {
            mode_ = Mode::RAM;
        } else if (!w.streamable()) {
            // Held whole by its context, given audio that lives in memory (a
            // step that processes it in place) or played over no more than
            // the head: it plays whole from memory and keeps the mode it is
            // stored with, which the wave's edits and their undo leave alone.
        } else if (reverse_) {
            // Reversed notes start at the end, so the head is the last part of the range: with end
            // 90000 and size 40000 it covers 50000 to 90000.
            const std::uint32_t end = std::min(info.end, length);
            frames = std::min(size, end);
            offset = end - frames;
        } else {
            // A range shorter than the head (a previewed slice) loads no
            // frames past its end, which its note would play from memory.
            offset = info.start;
            // From 10000 to 30000 with size 40000, 20000 frames are loaded. The comparison keeps
            // the unsigned difference from wrapping when end lies before start.
            frames = std::min(size, info.end > info.start ? info.end - info.start : 0u);
        }
    }
    // The old buffer goes only once the new one is loaded.
    KRLib::Ref<RangedWaveBuffer> next = w.buffer(offset, frames);
    buffer_ = std::move(next);
}

// The mode alone does not decide: a wave can keep DFD as its stored mode and yet play whole from
// memory.
bool Mapping::dfd() const { return type() == WaveType && mode_ == Mode::DFD && wave()->streamable(); }

bool Mapping::activeMapping() const {
    if (type() == WaveType) return wave()->active();
    return matrix()->active();
}

bool Mapping::modified() const {
    // A change to the wave or matrix counts as a change of the mapping, even if its own count is
    // unchanged.
    if (KRLib::ModCounted::modified()) return true;
    const ZEZuvu::SoundItem* i = item();
    return i && i->modified();
}

std::string Mapping::name() const {
    std::string n = item() ? item()->name : std::string();
    if (mode_ == Mode::Slice) {
        const ZEZuvu::Wave::Loop& l = waveInfo().loop(loop_);
        // A wave "Beat" with the slice "A" chosen reads "Beat # A"; an ordinary loop adds nothing.
        if (l.slice()) n += " # " + l.name;
    }
    return n;
}

} // namespace QX
