#include "editor/core/backgroundloader.h"

#include "editor/core/editor.h"
#include "editor/core/wavebuffercache.h"
#include "foundation/filename.h"
#include "plugin/uikit/asynctasks.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/settings.h"

#include <optional>
#include <string>
#include <utility>

namespace QX::Ui {

// Reference counts of the system's objects are not shared between threads,
// so a worker's waves get a context of their own. It passes released
// buffers on to the editor's context, which parks them under its lock.
class BackgroundLoader::WorkerContext final : public QX::WaveContext {
public:
    WorkerContext(WaveContextImpl& target, std::uint32_t bufferSize) : target_(target), bufferSize_(bufferSize) {}
    std::uint32_t buffer_size() const override { return bufferSize_; }
    using WaveContext::destroy;
    void destroy(RangedWaveBuffer* buffer) override { target_.destroy(buffer); }

private:
    WaveContextImpl& target_;
    std::uint32_t bufferSize_;
};

namespace {
std::size_t index(Bank::Item kind) { return std::size_t(kind) & 3; }
} // namespace

BackgroundLoader::Handle::Handle(BackgroundLoader& loader, Kinds kinds)
    : counts_(loader.counts_), kinds_(std::move(kinds)) {
    for (Bank::Item k : kinds_) ++(*loader.counts_)[index(k)];
}

BackgroundLoader::Handle::~Handle() {
    if (auto counts = counts_.lock())
        for (Bank::Item k : kinds_) --(*counts)[index(k)];
}

BackgroundLoader::BackgroundLoader(Editor& editor, WaveContextImpl& context)
    : editor_(editor), context_(context), shared_(std::make_shared<Shared>()),
      counts_(std::make_shared<std::array<std::size_t, 4>>()) {}

BackgroundLoader::~BackgroundLoader() = default;

KRLib::notification_key BackgroundLoader::addListener(Listener listener, Kinds kinds) {
    auto handle = std::make_shared<Handle>(*this, std::move(kinds));
    return shared_->listeners.add(
        [listener = std::move(listener), handle](Result const& result, KRLib::VFS::ItemRef const& item) {
            listener(result, item);
        });
}

std::size_t BackgroundLoader::listeners(Bank::Item kind) const { return (*counts_)[index(kind)]; }

void BackgroundLoader::process(KRLib::VFS::ItemRef item) {
    if (!item) return;
    KRLib::URL const url = item->url();
    std::optional<Bank::Item> const kind = URLFilter::is_loadable(url);
    if (!kind) return;

    // What the worker reads is copied here, on the main thread.
    Settings const& settings = editor_.settings();
    std::string const urlText = url.str();
    std::deque<std::string> const folders = settings.paths();
    Loader::Options options;
    options.ignoreWavefileLoopRepeats = bool(settings.ignoreWavefileLoopRepeats);
    KRLib::Ref<WorkerContext> context = KRLib::make_ref<WorkerContext>(context_, context_.buffer_size());
    WorkerContext* worker = context.get();
    workerContexts_.push_back(std::move(context));

    // The bank is made and let go on the main thread: the worker moves the
    // counts of the items it loads alone, and the shared empty items that
    // every thread refers to count no references.
    struct Outcome {
        Result result;
        std::unique_ptr<Bank> bank;
    };
    auto work = [worker, urlText, folders, options, kind = *kind,
                 bank = std::make_unique<Bank>()]() mutable -> std::shared_ptr<Outcome> {
        auto out = std::make_shared<Outcome>();
        try {
            KRLib::FS::Paths paths;
            for (std::string const& f : folders) paths.append(f);
            {
                Loader loader(KRLib::URL(urlText), *bank, std::move(paths), *worker, LoadFilter::none(),
                              FindMissing::none(), options);
                out->result = loader.load(kind);
            }
        } catch (...) {
            // A file that cannot be loaded is simply not shown.
            out->result = Result{};
        }
        out->bank = std::move(bank);
        return out;
    };
    std::weak_ptr<Shared> shared = shared_;
    editor_.tasks().run(std::move(work), [shared, item = std::move(item)](std::shared_ptr<Outcome> const& outcome) {
        if (outcome->result.index() == 0) return;
        if (auto s = shared.lock()) s->listeners.notify(outcome->result, item);
    });
}

} // namespace QX::Ui
