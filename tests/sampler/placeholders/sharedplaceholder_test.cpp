// The shared placeholder items ("<none>" wave, program, performance, ...)
// are used by every thread that makes model items: the file browser loads
// programs on worker threads while the editor makes and drops items on the
// main thread. Run under ThreadSanitizer (label "threads"), the test shows
// whether the two meet on a placeholder's count.
#include "foundation/filename.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/model.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string programWithRegions(int regions) {
    std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="P">
<qx:wave qx:id="1" qx:path="A.wav"/>
<qx:group qx:name="G">)";
    for (int i = 0; i < regions; ++i)
        doc += R"(<qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region>)";
    doc += "</qx:group>\n</qx:program>\n";
    return doc;
}

} // namespace

TEST(SharedPlaceholders, AProgramLoadsOnAWorkerWhileTheMainThreadMakesItems) {
    QX::DocumentSchemas::source([](const std::string& resource) {
        return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
    });
    qxtest::TempDir dir;
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1", (dir / "A.wav").string(),
                                  "synth", "0.05", "sine", "440"}),
              0);
    qxtest::writeFile(dir / "P.qxprog", programWithRegions(64));
    const std::string url = KRLib::URL(KRLib::FS::Filename((dir / "P.qxprog").string())).str();

    for (int round = 0; round < 4; ++round) {
        // As the browser does: the bank is made and let go here.
        auto bank = std::make_unique<QX::Bank>();
        std::atomic<bool> done{false};
        std::size_t regions = 0;
        std::thread worker([&] {
            QX::DeferredWaveContext context;
            {
                QX::Loader loader(KRLib::URL(url), *bank, KRLib::FS::Paths(), context, QX::LoadFilter::none(),
                                  QX::FindMissing::none());
                const QX::LoadResult r = loader.load(QX::Bank::Item::Program);
                if (const auto* p = std::get_if<QX::ProgramRef>(&r))
                    for (const QX::GroupRef& g : (*p)->groups) regions += g->regions.size();
            }
            done.store(true, std::memory_order_release);
        });
        // The main thread goes on making and dropping items meanwhile,
        // as the editor does, until the worker is through (bounded).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
            QX::Region region;
            QX::ProgramSlot slot;
            KRLib::Ref<QX::Wave> none = QX::Wave::none();
            (void)none;
        }
        worker.join();
        EXPECT_TRUE(done.load());
        EXPECT_EQ(regions, 64u);
    }
}
