#pragma once
// One entry for loading items of every kind into a bank: from the loader's
// own URL, from a URL, or from a reference text found in a document. The
// load filter may hand over an item already at hand; otherwise the URL's
// scheme and file type pick the reader. Document readers and importers load
// what they refer to through sub-loaders of the same loader, so relative
// paths, learned search folders, reuse and the missing-file policy are
// decided in one place. Loaders run on the caller's thread, never shared.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/filename.h"
#include "foundation/url.h"
#include "sampler/bank.h"
#include "sampler/formats/documentloader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/wavecontext.h"

namespace QX {

struct LoaderOptions {
    // Loops of wave files play on instead of stopping after their count.
    bool ignoreWavefileLoopRepeats = false;
};

class Loader : public DocumentLoader {
public:
    using Options = LoaderOptions;

    // A top loader; it owns the search paths its sub-loaders share.
    Loader(std::optional<KRLib::URL> base, Bank& bank, KRLib::FS::Paths paths, WaveContext& context,
           LoadFilter& filter = LoadFilter::none(), FindMissing& finder = FindMissing::none(), Options options = {});
    // A sub-loader for the items a file at url's folder refers to.
    Loader(const KRLib::URL& url, Loader& parent);
    // A top loader removes the placeholders of failed items and inactive
    // entries from the bank, once everything is read; sub-loaders leave the
    // lists alone, so "idx://#" positions stay put during a load.
    ~Loader() override;
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The loader's own URL as that kind; nothing without one.
    LoadResult load(Bank::Item kind);
    // With recovery: a URL that no longer exists is looked for like a
    // reference; an existing one that fails gives "Could not load " + URL
    // with the cause nested.
    LoadResult load(Bank::Item kind, const KRLib::URL& url);
    LoadResult load(Bank::Item kind, const std::string& reference) override;
    LoadResult load(Bank::Item kind, const char* reference) { return load(kind, std::string(reference)); }
    LoadResult load0(Bank::Item kind, const KRLib::URL& url);
    // Called while an error is being handled: the placeholder of the kind
    // when the finder lets the failure go, else the error again.
    LoadResult failed(Bank::Item kind, const KRLib::URL& url);
    // A bank document from the loader's URL into the bank.
    void loadBank();
    // Foreign instruments, each imported as one program. Called on the
    // sub-loader of the file's folder: the samples they name are looked up
    // inside that folder and the search folders, then loaded through this
    // loader like any other wave.
    ProgramRef loadSFZ(const KRLib::URL& url);
    ProgramRef loadEXS(const KRLib::URL& url);
    ProgramRef loadAKP(const KRLib::URL& url);

    LoadResult loaded(Bank::Item kind, const KRLib::URL& url) override;
    KRLib::URL resolve(const std::string& reference) override;
    Bank& bank() override { return *bank_; }
    // Logged and handed to the load filter.
    void dropped(Bank::Item kind, const std::string& reference, const std::string& reason) override;
    void alter(const std::function<void()>& change) override { filter_->alter(change); }
    const Bank& bank() const { return *bank_; }

    const std::optional<KRLib::URL>& base() const noexcept { return base_; }
    KRLib::FS::Paths& paths() noexcept { return *paths_; }
    WaveContext& waveContext() const noexcept { return *context_; }
    LoadFilter& filter() const noexcept { return *filter_; }
    FindMissing& finder() const noexcept { return *finder_; }
    const Options& options() const noexcept { return options_; }

    // The kind's placeholder, which stands for an item that failed.
    static LoadResult none(Bank::Item kind);

private:
    LoadResult dispatch(Bank::Item kind, const KRLib::URL& url);
    // A URL that no longer exists, looked for by its path.
    LoadResult relocate(Bank::Item kind, const KRLib::URL& url);
    LoadResult loadDocument(Bank::Item kind, const KRLib::URL& url);
    struct ImportScope;

    std::optional<KRLib::URL> base_;
    Bank* bank_;
    std::unique_ptr<KRLib::FS::Paths> ownPaths_;
    KRLib::FS::Paths* paths_;
    WaveContext* context_;
    LoadFilter* filter_;
    FindMissing* finder_;
    Options options_;
    bool top_;
    // Keeps the SoundFont readers this loader opened.
    SFVFSItem::Cache cache_;
};

} // namespace QX
