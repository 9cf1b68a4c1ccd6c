#pragma once
// SoundFont 2 files (RIFF form "sfbk"): the presets and samples they hold,
// translated into the sampler's model. A sample (mono or a linked stereo
// pair) becomes a wave that reads its frames from the file; a preset a
// program of groups, regions and sound sets; the whole file a bank with one
// performance. The record lists are mapped and read in place; sample data
// is read only when a wave needs it. The records do not change once read,
// and the waves each load makes are kept under a lock, so loads on several
// threads (a restore beside the file browser's listing) may share a reader.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/url.h"
#include "plugin/sounditem.h"
#include "sampler/bank.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/wavecontext.h"

namespace QX {

class SoundFont : public ZEZuvu::SoundItem {
public:
    static constexpr std::uint16_t invalid_sf_index = 0xFFFF;

    struct Preset {
        std::string name;
        std::uint16_t index = 0; // of the preset header
        std::uint16_t bank = 0;
        std::uint16_t number = 0;
    };
    struct Sample {
        std::string name;
        std::uint8_t channels = 1;
        std::uint32_t size = 0; // bytes: frames x 2 x channels
        std::array<std::uint16_t, 2> index{invalid_sf_index, invalid_sf_index}; // left (or mono), right
    };
    // A sample header as the file gives it, its points relative to the file's
    // sample data (already kept inside that data).
    struct Header {
        std::string name;
        std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 0;
        std::uint8_t pitch = 0;
        std::int8_t correction = 0;
        std::uint16_t link = 0, type = 0;
    };
    struct Instrument {
        std::string name;
        std::uint16_t bag = 0;
    };

    // Parses the file; std::runtime_error with the reader's message for a
    // file that is not a SoundFont 2 or is damaged.
    explicit SoundFont(const KRLib::URL& url);
    ~SoundFont() override;
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;

    // Sorted by bank, then preset number.
    const std::vector<Preset>& presets() const;
    const Preset& preset(std::uint16_t i) const;
    const std::vector<Sample>& samples() const;
    // The sample that plays a sample header.
    const Sample& sample(std::uint16_t header) const;
    // Every record but the terminal one.
    std::vector<Header> headers() const;
    std::vector<Instrument> instruments() const;

    KRLib::Ref<Program> load(const Preset& preset, WaveContext& context, ProcessCallbacks& callbacks);
    KRLib::Ref<Wave> load(const Sample& sample, WaveContext& context, ProcessCallbacks& callbacks);
    Bank loadAll(WaveContext& context, ProcessCallbacks& callbacks);
    // Lets go of the waves made during that load (SFVFSItem::Cache::load).
    void forget(std::uint64_t load);

    // "sf2" URLs of one sample and one preset, each by the index of its
    // (first) header in the file: the one meaning every side reads, and the
    // one saved documents have always held.
    KRLib::URL sampleURL(std::uint16_t header) const;
    KRLib::URL presetURL(std::uint16_t header) const;
    // The position in presets() of the preset with that header index.
    std::uint16_t presetPosition(std::uint16_t header) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace QX
