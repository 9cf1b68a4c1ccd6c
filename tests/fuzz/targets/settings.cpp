// The settings file ("settings.ini") as the sampler reads it at start,
// applies it, and writes it back when it ends.
#include <exception>

#include "foundation/appdir.h"
#include "sampler/settings.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::ScratchFolder folder;
    folder.write("settings.ini", qxfuzz::text(data, size));
    try {
        QX::Settings settings(KRLib::AppDir("Quillo", folder.path().string(), "settings.ini", false));
        qxfuzz::use(settings.paths().size() + settings.places.size() + settings.outputModes.size());
        settings.save();
        settings.load();
    } catch (const std::exception&) {
    }
    return 0;
}
