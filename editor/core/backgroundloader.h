#pragma once
// Loads what the user points at in the file browser (a wave, a wave matrix,
// a program or a performance file) on a thread of its own, so the browser
// can show and audition it while the editor keeps going, and hands the
// loaded item to its listeners at the next idle tick on the main thread.
// Requests are independent: each finished one is delivered, none cancels
// another. Main thread only, except the work itself.
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "foundation/vfs.h"
#include "sampler/bank.h"

#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

namespace QX::Ui {

class Editor;
class WaveContextImpl;

class BackgroundLoader {
public:
    using Result = Bank::Loaded;
    using Kinds = std::set<Bank::Item>;
    using Listener = KRLib::invokable<void(Result const&, KRLib::VFS::ItemRef const&)>;

    // Carried by a listener: counts the listeners of each kind while the
    // listener is registered.
    class Handle {
    public:
        Handle(BackgroundLoader& loader, Kinds kinds);
        ~Handle();
        Handle(Handle const&) = delete;
        Handle& operator=(Handle const&) = delete;
        Kinds const& kinds() const noexcept { return kinds_; }

    private:
        std::weak_ptr<std::array<std::size_t, 4>> counts_;
        Kinds kinds_;
    };

    // Waves loaded here hand their buffers back to `context`; loaded items
    // live no longer than the context.
    BackgroundLoader(Editor& editor, WaveContextImpl& context);
    ~BackgroundLoader();
    BackgroundLoader(BackgroundLoader const&) = delete;
    BackgroundLoader& operator=(BackgroundLoader const&) = delete;

    // Starts loading the item; returns at once. Items of no loadable kind
    // are ignored, and so are loads that fail.
    void process(KRLib::VFS::ItemRef item);

    KRLib::notification_key addListener(Listener listener, Kinds kinds);

    // Listeners registered for a kind.
    std::size_t listeners(Bank::Item kind) const;

private:
    class WorkerContext;
    struct Shared {
        KRLib::Notifications<Result const&, KRLib::VFS::ItemRef const&> listeners;
    };

    Editor& editor_;
    WaveContextImpl& context_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::array<std::size_t, 4>> counts_;
    // One per request: a worker's waves refer to a context no other thread
    // touches while it runs. Kept while the editor lives, since loaded
    // waves point at theirs.
    std::vector<KRLib::Ref<WorkerContext>> workerContexts_;
};

} // namespace QX::Ui
