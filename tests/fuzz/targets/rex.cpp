// REX2 loops through the reader over our test library, installed where the
// loader looks for the vendor's library.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/stream.h"
#include "plugin/wave/rex.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

// The library installed in a folder of the run's own, which goes when the
// run ends.
struct RexLibrary {
    fs::path folder;
    std::unique_ptr<ZEZuvu::Wave::Rex2Handler> handler;

    // The order matters: the bundle is complete on disk and XDG_DATA_HOME points at its folder
    // before the handler is made.
    RexLibrary() {
        // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds
        // the real path, which is also what setenv receives.
        char pattern[] = "/tmp/qxfuzz-rex-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        const fs::path contents = folder / "Propellerhead Software/Rex/REX Shared Library.bundle/Contents";
        fs::create_directories(contents / "MacOS");
        fs::copy_file(QX_REX_TESTLIB, contents / "MacOS/REX Shared Library", fs::copy_options::overwrite_existing);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the handler exists.
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>REX Shared Library</string>"
               "<key>CFBundleIdentifier</key><string>fuzz.rex</string>"
               "<key>CFBundleVersion</key><string>1.5.0</string></dict></plist>\n";
        ::setenv("XDG_DATA_HOME", pattern, 1);
        handler = std::make_unique<ZEZuvu::Wave::Rex2Handler>();
    }
    ~RexLibrary() {
        // Members are destroyed after this body, so without the reset the handler would outlive
        // the folder its library was installed in.
        handler.reset();
        std::error_code ec;
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        fs::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for all later ones, so the copy and the handler are made
    // once; the destructor runs at normal exit.
    static const RexLibrary library;
    const std::unique_ptr<ZEZuvu::Wave::Rex2Handler>& handler = library.handler;
    try {
        KRLib::IO::ByteInStream in(data, size);
        KRLib::IO::Reader reader(in);
        // A null source means the input was declined, and there is nothing to load.
        if (auto source = handler->parse(reader, ZEZuvu::Wave::File::file_source_type())) {
            // The frame count comes from the input, so the load is capped at 65536: a loop of
            // 100000 frames is read in part, one of 2000 in full.
            const ZEZuvu::Wave::Data d = source->load(0, std::min(source->info().frames, 1u << 16));
            qxfuzz::use(d.frames + source->info().loops.size());
        }
    } catch (const std::exception&) {
    }
    return 0;
}
