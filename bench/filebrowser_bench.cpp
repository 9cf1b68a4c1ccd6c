// Listing a folder of 10,000 sound files in the file browser: reading the
// entries (what the background thread does: names, sizes and types once,
// in the items' order) and the whole listing as the main thread shows it
// (entries replaced, events, selection, table told).
#include "plugin/uikit/filebrowser.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "ui/fileselector.h"
#include "ui/modeladaptors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 10000;

// Made once per run, removed at exit.
struct BigFolder {
    fs::path path;
    BigFolder() {
        path = fs::temp_directory_path() / ("qx-filebrowser-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        for (int i = 0; i < FileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "take%05d.wav", i);
            std::ofstream(path / name) << "RIFF";
        }
    }
    ~BigFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

BigFolder const& bigFolder() {
    static BigFolder const folder;
    return folder;
}

void BM_ReadTenThousandEntries(benchmark::State& state) {
    auto const folder = KRLib::VFS::open(std::string_view(bigFolder().path.string()));
    for (auto _ : state) {
        auto listing = ZEZuvu::Uix::FileBrowser::Impl::read(*folder, nullptr);
        benchmark::DoNotOptimize(listing.entries.data());
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ReadTenThousandEntries)->Unit(benchmark::kMillisecond);

void BM_ListTenThousandEntries(benchmark::State& state) {
    using Places = KRUi::ListModelAdaptor<std::vector<KRLib::VFS::ItemRef>>;
    auto places = std::make_shared<Places>(
        std::vector<KRLib::VFS::ItemRef>{KRLib::VFS::open(std::string_view(bigFolder().path.string()))});
    auto browser = KRLib::make_ref<ZEZuvu::Uix::FileBrowser>(
        places, std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any}, ZEZuvu::Uix::FileBrowser::FavouriteTest{});
    for (auto _ : state) browser->engine().reload();
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ListTenThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace
