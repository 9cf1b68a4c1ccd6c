#pragma once
// The one road by which files and URLs from outside the bank reach it: a
// drop or paste of a URL list on a component that carries this handler,
// the load commands, and the previews all load into a bank of their own
// first, which the editor then installs inside edit transactions, so that
// one undo step covers the whole load. Listeners hear of a drop after it
// was loaded and may build on what it brought (map new waves, say).
// Main thread only; loads are synchronous, their questions modal.
#include "editor/core/editor.h"
#include "foundation/filename.h"
#include "foundation/notifications.h"
#include "foundation/url.h"
#include "sampler/formats/loadfilter.h"
#include "ui/transferhandler.h"

#include <functional>
#include <vector>

namespace KRUi {
class Frame;
}

namespace QX::Ui {

class GlobalTransferHandler : public KRUi::TransferHandler,
                              public KRLib::Notifications<KRUi::TransferSupport const&, Editor&, QX::Bank&> {
public:
    using Completion = std::function<void(QX::Bank&)>;

    class Impl {
    public:
        Impl(Editor& editor, QX::URLFilter filter) : editor(editor), filter(std::move(filter)) {}
        // Loads the URLs into `bank` and answers the lists that changed
        // (Structure: a bank file replaces everything). Throws "Unhandled
        // file type" for a URL the filter refuses, and whatever the
        // loader throws; AbortLoading when the user aborts.
        static Editor::States load(Editor& editor, std::vector<KRLib::URL> const& urls, QX::URLFilter const& filter,
                                   QX::Bank& bank, QX::LoadFilter const* loadFilter);

        Editor& editor;
        QX::URLFilter filter;
    };

    // An empty filter accepts bank files and every loadable kind.
    GlobalTransferHandler(Editor& editor, QX::URLFilter const& filter);
    ~GlobalTransferHandler() override;

    Editor& editor() const noexcept { return impl_.editor; }
    QX::URLFilter const& filter() const noexcept { return impl_.filter; }

    // Copy for a URL list that the filter accepts in full, else none.
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    // Copy when the drop was loaded; a failure reaches the user through
    // the instance's exception report.
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    // The target is not repainted: the load tells the views itself.
    void imported(KRUi::TransferSupport&, KRUi::Transfer) const override {}
    // Reports the exception being handled; call inside a catch block.
    void handleException() const;
    // A registration that lives as long as the handler.
    void keep(KRLib::notification_registration registration) { kept_.push_back(std::move(registration)); }

    // The common load. Nothing changes and the callback is not called when
    // nothing was loaded or the user aborted; other failures propagate.
    static void load(Editor& editor, std::vector<KRLib::URL> const& urls, QX::URLFilter const& filter,
                     QX::LoadFilter const* loadFilter, Completion const& done);
    static void load(Editor& editor, std::vector<KRLib::FS::Filename> const& files, QX::URLFilter const& filter,
                     Completion const& done);

private:
    std::vector<KRLib::notification_registration> kept_;
    Impl impl_;
};

// The folders the settings name for files that are not where a document
// says.
KRLib::FS::Paths search_paths(Editor& editor);

// The URLs a transfer offers as a URL list, or none when it offers none.
std::optional<std::vector<KRLib::URL>> transfer_urls(KRUi::Transferable const& t);

// Gives a component (the editor window, a panel) a global handler of the
// editor that accepts the filter's kinds, in front of the handler the
// component has already, and answers it for listeners. For the window:
// `install_global_transfer_handler(*frame, editor)`; it also becomes the
// owner of the progress screens and questions of the editor's loads.
KRLib::Ref<GlobalTransferHandler> install_global_transfer_handler(KRUi::Component& component, Editor& editor,
                                                                  QX::URLFilter const& filter = QX::URLFilter());

// The editor window's handler in one call: every loadable kind and bank
// files, a dropped performance becomes the selected one, and the window
// owns the progress screens and questions of the editor's loads. Call
// `editor_window(editor, nullptr)` when the window goes.
KRLib::Ref<GlobalTransferHandler> install_window_transfer_handler(KRUi::Frame& window, Editor& editor);

} // namespace QX::Ui
