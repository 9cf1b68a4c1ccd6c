#pragma once
// One sample file known to the bank: a named sound item that is also a wave
// source, with the current description of its sample (root, markers,
// loops), its peak data and the cache of frame ranges mappings have loaded.
// Main thread only; voices read the loaded buffers, never the wave.
#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "foundation/containers.h"
#include "foundation/ref.h"
#include "foundation/url.h"
#include "plugin/sounditem.h"
#include "plugin/wave/peaks.h"
#include "plugin/wave/wavesource.h"
#include "sampler/sharedplaceholder.h"
#include "sampler/wavecontext.h"

namespace KRLib::FS {
class FileDeleter;
}

namespace QX {

class WaveMapper;

class Wave : public ZEZuvu::SoundItem, public ZEZuvu::Wave::Source, public SharedPlaceholder<Wave, ZEZuvu::SoundItem> {
public:
    // none() is counted by no one (see sharedplaceholder.h).
    using SharedPlaceholder<Wave, ZEZuvu::SoundItem>::_use;
    using SharedPlaceholder<Wave, ZEZuvu::SoundItem>::_drop;

    using Key = std::tuple<std::uint32_t, std::uint32_t>; // (offset, frames) as requested
    using Cache = std::unordered_map<Key, KRLib::WeakRef<RangedWaveBuffer>, KRLib::tuple_hash>;

    // The empty wave behind none().
    Wave();
    // Opens the file; files longer than the context's streaming threshold
    // stay on disk and are read on demand.
    Wave(const KRLib::URL& url, WaveContext& context);
    Wave(const KRLib::URL& url, ZEZuvu::Wave::File file, WaveContext& context);
    Wave(const KRLib::URL& url, const ZEZuvu::Wave::DataInfo& info, ZEZuvu::Wave::File file, WaveContext& context);
    // Copies share the loaded buffers, the peaks and the file's source.
    Wave(const Wave& o);
    Wave(Wave&& o);
    Wave& operator=(const Wave& o);
    Wave& operator=(Wave&& o);
    ~Wave() override;

    bool operator==(const Wave& o) const;

    static const KRLib::Ref<Wave>& none();
    bool active() const noexcept { return this != none().get(); }

    ZEZuvu::Wave::DataInfo& info() noexcept { return info_; }
    const ZEZuvu::Wave::DataInfo& info() const noexcept { return info_; }

    // The frames [offset, offset + frames) shared with every other mapping
    // that asks for the same pair; empty for the none wave.
    KRLib::Ref<RangedWaveBuffer> buffer(std::uint32_t offset, std::uint32_t frames);

    // Whether the wave is long enough to stream past the usual head: what a
    // mapping's stored mode is decided on.
    bool canStream() const;
    // Whether it plays from disk here: the context may hold some kinds of
    // wave whole (a SoundFont's samples), which then never stream.
    bool streamable() const override;
    std::shared_ptr<ZEZuvu::Wave::Stream> stream() const override;
    using ZEZuvu::Wave::Source::load;
    ZEZuvu::Wave::Data load(unsigned offset, unsigned frames) const override;
    void process(const ZEZuvu::Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                 unsigned blockSize = 0) const override;

    std::size_t usage() const override;
    bool modified() const override;
    void reset() override { ZEZuvu::SoundItem::reset(); }
    // Whether the saver may refer to the file instead of embedding the audio.
    bool can_reconstruct() const;
    // Time, size or name differ from the file's.
    bool fileChanged() const;
    void mapped_to(WaveMapper& mapper) const;

    // Points the wave at another file, after it was saved there.
    void reset(ZEZuvu::Wave::File file);
    // Replaces the audio by a processed source held in memory.
    void source(std::shared_ptr<ZEZuvu::Wave::Source> source);
    void peaks(std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) { peaks_ = std::move(peaks); }
    const std::shared_ptr<ZEZuvu::Wave::ReaPeaks>& peaks() const noexcept { return peaks_; }

    WaveContext* context() const noexcept { return context_; }
    const ZEZuvu::Wave::File& waveFile() const noexcept { return file_; }
    const Cache& buffers() const noexcept { return buffers_; }
    bool processed() const noexcept { return processed_; }
    bool embedded() const noexcept { return embedded_; }
    void setEmbedded() noexcept { embedded_ = true; }
    // A file of the program's own that holds the audio (the copy of audio a
    // state carried): removed once no copy of the wave is left.
    void ownFile(KRLib::FS::FileDeleter file);

private:
    // End marker minus start marker, in frames.
    std::uint32_t played() const;
    Cache buffers_;
    std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks_;
    WaveContext* context_ = nullptr;
    ZEZuvu::Wave::File file_;
    bool processed_ = false;
    bool embedded_ = false;
    std::shared_ptr<const KRLib::FS::FileDeleter> ownFile_;
};

} // namespace QX
