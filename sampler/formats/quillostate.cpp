// Kept out of the folder's unity batches: the instance's headers and the
// document reader's each declare the abort of a load.
#include "sampler/formats/quillostate.h"

#include "foundation/log.h"
#include "foundation/ref.h"
#include "sampler/formats/chunk.h"
#include "sampler/quillo.h"

#include <algorithm>

namespace QX {

namespace {

// The data type the SoundFont reader gives its samples.
constexpr std::uint32_t SoundFontSample = KRLib::make_fourcc("SF2W");

// A SoundFont's samples play from memory, as a SoundFont player holds them:
// each is a piece of the one sample chunk of its font, short beside a
// wave file of its own, and a streamed note of one would wait on the disk
// at every start. Other waves stream past the usual head.
class StateWaveContext final : public DeferredWaveContext {
public:
    std::uint32_t head_size(const ZEZuvu::Wave::DataInfo& info) const override {
        return info.type == SoundFontSample ? std::max(info.frames, buffer_size()) : buffer_size();
    }
};

ChunkEnvironment quillostate_environment(Quillo const& q) {
    ChunkEnvironment env;
    const KRLib::ProductInfo& product = Quillo::product_info();
    env.version = std::uint32_t(product.major * 10000 + product.minor * 100 + product.patch);
    env.productName = product.name;
    env.instanceId = q.identity;
    env.saveAllWavesInFXB = q.settings->saveAllWavesInFXB;
    env.saveWavesInProject = q.settings->saveWavesInProject;
    env.ignoreWavefileLoopRepeats = q.settings->ignoreWavefileLoopRepeats;
    env.places = q.settings->paths();
    env.waveContext = &quillostate_waves();
    if (InstanceEditor* editor = q.editor()) {
        env.storeView = [editor] { return editor->storeViewState(); };
        env.loadView = [editor](std::vector<std::uint8_t> view) { editor->loadViewState(std::move(view)); };
    }
    return env;
}

bool quillostate_store(Quillo const& q, KRLib::IO::OutStream& out, std::string const& path, bool bank) {
    StateChunk chunk(quillostate_environment(q), path);
    chunk.save(out, q.bank(), bank);
    return true;
}

bool quillostate_read(Quillo& q, KRLib::IO::InStream& in, std::string const& path, bool bank) {
    try {
        Bank target;
        ChunkEnvironment env = quillostate_environment(q);
        bool viewLoaded = false;
        if (env.loadView)
            env.loadView = [&viewLoaded, load = std::move(env.loadView)](std::vector<std::uint8_t> view) {
                load(std::move(view));
                viewLoaded = true;
            };
        StateChunk chunk(std::move(env), path);
        chunk.load(in, target, bank);
        target.prune();
        // A state of programs alone plays through a default performance.
        const bool defaults = target.performances.empty() && !target.programs.empty();
        q.load(std::move(target), bank, defaults);
        // The bank's views are rebuilt by now; the state's view goes over them.
        if (bank && viewLoaded)
            if (InstanceEditor* editor = q.editor()) editor->applyViewState();
        if (chunk.instanceId()) q.identity = *chunk.instanceId();
        return true;
    } catch (const AbortLoading&) {
        return false;
    } catch (...) {
        q.onException();
        return false;
    }
}

// The instance keeps its bank and id unless the whole state was read. The
// bank a restore replaced, or the one it failed to read, is gone by its end.
bool quillostate_load(Quillo& q, KRLib::IO::InStream& in, std::string const& path, bool bank) {
    const bool read = quillostate_read(q, in, path, bank);
    Plugin::collect(quillostate_waves());
    return read;
}

} // namespace

// Their released buffers are freed by the collection that ends each restore.
DeferredWaveContext& quillostate_waves() {
    static KRLib::Ref<DeferredWaveContext> context = KRLib::make_ref<StateWaveContext>();
    return *context;
}

const KRLib::ProductInfo& quillo_product() { return Quillo::product_info(); }

void install_quillo_state() {
    Quillo::installStateCodec(Quillo::StateCodec{&quillostate_store, &quillostate_load});
}

} // namespace QX
