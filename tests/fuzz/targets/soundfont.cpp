// SoundFont 2 files: the reader's lists (presets, instruments, samples,
// headers), then every preset and sample loaded as the loader loads a font,
// and the audio of each wave read.
#include <algorithm>
#include <exception>

#include "foundation/filename.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::ScratchFolder folder;
    folder.write("main.sf2", qxfuzz::text(data, size));
    QX::DeferredWaveContext context;
    try {
        QX::SoundFont font(KRLib::URL(KRLib::FS::Filename(folder.file("main.sf2"))));
        qxfuzz::use(font.presets().size() + font.samples().size() + font.headers().size() + font.instruments().size());
        QX::ProcessCallbacks callbacks;
        const QX::Bank bank = font.loadAll(context, callbacks);
        for (const KRLib::Ref<QX::Wave>& w : bank.waves) {
            if (!w->active()) continue;
            qxfuzz::use(w->load(0, std::min(w->info().frames, 4096u)).frames);
        }
        for (const QX::ProgramRef& p : bank.programs) qxfuzz::use(p->groups.size());
    } catch (const std::exception&) {
    }
    return 0;
}
