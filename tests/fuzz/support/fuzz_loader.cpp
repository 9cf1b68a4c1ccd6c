/*
 * Loads a set of files through the sampler's loader and then reads what came out. loadFiles
 * installs the schema source, writes the set to a scratch folder and loads the first file into an
 * empty bank. lookAt then visits regions, icons and waves, even when loading ended in an exception
 * and the bank is only partly filled.
 */
#include "tests/fuzz/support/fuzz_loader.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/filename.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/support/testenv.h"

namespace qxfuzz {

namespace {

void lookAt(const QX::Bank& bank) {
    std::size_t regions = 0;
    for (const QX::ProgramRef& p : bank.programs) {
        for (const QX::GroupRef& g : p->groups) regions += g->regions.size();
        // The editor shows the program's icon: that is when it is decoded.
        if (p->icon && p->icon->bitmap()) use(p->icon->bitmap()->size());
    }
    for (const KRLib::Ref<QX::Wave>& w : bank.waves) {
        if (!w->active()) continue;
        // Reading at most 4096 frames bounds the work per wave, however many frames its info
        // reports.
        const ZEZuvu::Wave::Data d = w->load(0, std::min(w->info().frames, 4096u));
        use(d.frames);
    }
    use(regions + bank.performances.size() + bank.matrices.size());
}

} // namespace

void useDocumentSchemas() {
    // The initialiser of the static runs once per process, so repeated inputs install the source a
    // single time.
    static const bool once = [] {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_FUZZ_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
        return true;
    }();
    use(once);
}

void loadFiles(QX::Bank::Item kind, bool bankDocument, const std::vector<InputFile>& files) {
    useDocumentSchemas();
    // Declared before the context and the bank, so it is destroyed after them: the files are still
    // on disk while lookAt loads waves. The set must not be empty, as its first file is taken
    // below.
    const ScratchFolder folder;
    folder.write(files);
    if (std::none_of(files.begin(), files.end(), [](const InputFile& f) { return f.name == "a.wav"; }))
        folder.write("a.wav", smallWave(64));
    QX::DeferredWaveContext context;
    QX::Bank bank;
    const KRLib::URL main(KRLib::FS::Filename(folder.file(files.front().name)));
    try {
        QX::Loader loader(bankDocument ? std::optional<KRLib::URL>(main) : std::nullopt, bank, KRLib::FS::Paths(),
                          context);
        if (bankDocument) loader.loadBank();
        else loader.load(kind, main);
    } catch (const std::exception&) {
    }
    lookAt(bank);
}

} // namespace qxfuzz
