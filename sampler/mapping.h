#pragma once
// How one sound item is played: which wave or wave matrix, from memory,
// from disk or as slices, with which loops, direction, gain, pan and tuning,
// and an optional root that takes the place of the wave's own. Holds the
// loaded range the engine plays from; voices read that buffer without a
// reference (see wavecontext.h). Code that makes or drops a Mapped value
// needs both item types complete: include sampler/model.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "foundation/ref.h"
#include "plugin/enumnames.h"
#include "plugin/sounditem.h"
#include "plugin/wave/wavedata.h"
#include "sampler/wavecontext.h"

namespace QX {

class Wave;
class WaveMatrix;

class Mapping : public KRLib::ModCounted {
public:
    enum class Mode : std::uint8_t {
        Auto = 0,  // "--": memory or disk, decided at the first buffer set-up
        RAM = 1,   // the whole wave in memory
        DFD = 2,   // a head in memory, the rest streamed from disk
        Slice = 3, // the whole wave in memory, played as slices
    };
    static const ZEZuvu::EnumTable& mode_table();

    using Mapped = std::variant<KRLib::Ref<Wave>, KRLib::Ref<WaveMatrix>>;
    enum Type : std::size_t { WaveType = 0, MatrixType = 1 };
    static constexpr std::size_t npos = ~std::size_t(0);

    static constexpr float MaxAttenuation = 64.0f;
    static constexpr int MaxShift = 127;
    static constexpr int MaxTune = 50;

    Mapping();
    Mapping(Mapped mapped, const ZEZuvu::Wave::Info* info, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root = {},
            std::optional<std::size_t> loop = {}, std::optional<std::size_t> release = {});
    Mapping(Mapped mapped, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root = {},
            std::optional<std::size_t> loop = {}, std::optional<std::size_t> release = {});
    // A copy carries the change count but not the saved mark.
    Mapping(const Mapping& o);
    Mapping(Mapping&& o) noexcept;
    Mapping& operator=(const Mapping& o);
    Mapping& operator=(Mapping&& o) noexcept;
    ~Mapping() override;

    bool operator==(const Mapping& o) const;

    const Mapped& mapped() const noexcept { return mapped_; }
    void mapped(Mapped item);
    const KRLib::Ref<Wave>& wave() const;
    void wave(KRLib::Ref<Wave> wave);
    const KRLib::Ref<WaveMatrix>& matrix() const;
    void matrix(KRLib::Ref<WaveMatrix> matrix);
    // The mapped wave or matrix; good while the mapping holds it.
    ZEZuvu::SoundItem* item() const;
    std::size_t type() const noexcept { return mapped_.index(); }

    Mode mode() const noexcept { return mode_; }
    void mode(Mode m);
    // The mode a document gives. Asked to stream a wave that cannot stream
    // for now (its audio processed into memory and kept so by a state, its
    // end set short of the head), the mapping keeps the mode and plays the
    // wave whole from memory, as it does after the edit that stopped the
    // streaming: the stored mode comes back as it was stored. A wave whose
    // audio can never stream is played from memory, as `mode` has it.
    void storedMode(Mode m);
    // Whether a note of it streams from disk: a wave mapping in mode "DFD"
    // whose context does not hold the wave whole.
    bool dfd() const;
    bool slice() const noexcept { return mode_ == Mode::Slice; }
    bool reverse() const noexcept { return type() == WaveType && reverse_; }
    void reverse(bool b);
    std::size_t loop() const noexcept { return loop_; }
    void loop(std::size_t i) noexcept { loop_ = i; }
    std::size_t release() const noexcept { return release_; }
    void release(std::size_t i) noexcept { release_ = i; }
    const KRLib::Ref<RangedWaveBuffer>& buffer() const noexcept { return buffer_; }

    const ZEZuvu::Wave::Info& waveInfo() const;
    ZEZuvu::Wave::RootInfo rootInfo() const;
    int root() const;
    int fine() const;
    bool hasPitch() const { return root() >= 0; }
    void root(int key);
    void fine(int cents);
    void root(ZEZuvu::Wave::RootInfo r);
    bool hasRootOverride() const noexcept { return override_.has_value(); }
    const std::optional<ZEZuvu::Wave::RootInfo>& rootOverride() const noexcept { return override_; }
    void clearRootOVerride() noexcept { override_.reset(); }
    // Makes the override the mapped item's own root.
    void bakeRootOverride();

    std::size_t normalize_loop(std::size_t i) const;
    void normalize(bool slices);
    void initBuffer();
    void initBuffer(const ZEZuvu::Wave::Info& info);
    bool activeMapping() const;
    bool modified() const override;
    std::string name() const;

    float attenuation = 1.0f; // linear gain, 0..64
    float pan = 0.0f;         // -1..1
    std::int8_t shift = 0;    // semitones, -127..127
    std::int8_t tune = 0;     // cents, -50..50

private:
    void clampLoops();

    Mapped mapped_;
    KRLib::Ref<RangedWaveBuffer> buffer_;
    std::size_t loop_ = npos;
    std::size_t release_ = npos;
    std::optional<ZEZuvu::Wave::RootInfo> override_;
    Mode mode_ = Mode::Auto;
    bool reverse_ = false;
};

} // namespace QX
