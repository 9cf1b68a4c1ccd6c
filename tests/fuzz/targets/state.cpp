// The plug-in state a host hands back (the container of waves, documents,
// icons and view state, in the current layout or an older one): the first
// byte picks the road, the bare state reader over a bank (bit 0 clear) or
// the sampler instance (bit 0 set), which keeps its bank when a state
// fails; bit 1 gives the state a project folder of its own.
#include <cstdlib>
#include <exception>

#include "foundation/stream.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/quillostate.h"
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/fuzz_loader.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

// The instance reads and writes its settings in the user's folder: a
// private one for the whole run.
const qxfuzz::ScratchFolder& userFolder() {
    static const qxfuzz::ScratchFolder folder;
    return folder;
}

void lookAt(const QX::Bank& bank) {
    for (const QX::ProgramRef& p : bank.programs)
        if (p->icon && p->icon->bitmap()) qxfuzz::use(p->icon->bitmap()->size());
    qxfuzz::use(bank.waves.size() + bank.programs.size() + bank.performances.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        ::setenv("XDG_DATA_HOME", userFolder().path().c_str(), 1);
        qxfuzz::useDocumentSchemas();
        QX::install_quillo_state();
        return true;
    }();
    qxfuzz::use(once);
    const qxfuzz::Split in = qxfuzz::split(data, size);
    KRLib::IO::ByteInStream bytes(in.data, in.size);
    if (in.choice & 1) {
        // One instance for the run, as a host keeps it while the user opens
        // project after project (making one takes longer than a state).
        static const KRLib::Ref<QX::Quillo> instance = KRLib::make_ref<QX::Quillo>();
        if (instance->loadBank(bytes, {})) lookAt(instance->bank());
        return 0;
    }
    const qxfuzz::ScratchFolder project;
    QX::DeferredWaveContext context;
    QX::Bank bank;
    QX::ChunkEnvironment env;
    env.waveContext = &context;
    try {
        QX::StateChunk(env, in.choice & 2 ? project.file("Song.project") : std::string()).load(bytes, bank, true);
    } catch (const std::exception&) {
    }
    lookAt(bank);
    return 0;
}
