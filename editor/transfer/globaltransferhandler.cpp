#include "editor/transfer/globaltransferhandler.h"

#include "editor/core/editing.h"
#include "editor/core/wavebuffercache.h"
#include "editor/core/wavesnapshots.h"
#include "editor/transfer/loaddialogs.h"
#include "plugin/uikit/url_list_flavour.h"
#include "sampler/formats/loader.h"
#include "sampler/quillo.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "ui/timewatch.h"

#include <map>
#include <stdexcept>

namespace QX::Ui {

namespace {

using State = Editor::State;

struct KindRow {
    QX::Bank::Item kind;
    State list;
    bool timed;
};
constexpr KindRow kinds[] = {
    {QX::Bank::Item::Performance, State::PerformanceList, true},
    {QX::Bank::Item::Program, State::ProgramList, true},
    {QX::Bank::Item::WaveMatrix, State::MatrixList, true},
    {QX::Bank::Item::Wave, State::WaveList, false},
};

QX::Loader::Options loader_options(Editor& editor) {
    QX::Loader::Options options;
    options.ignoreWavefileLoopRepeats = bool(editor.settings().ignoreWavefileLoopRepeats);
    return options;
}

} // namespace

KRLib::FS::Paths search_paths(Editor& editor) {
    KRLib::FS::Paths paths;
    for (std::string const& f : editor.settings().paths()) paths.append(f);
    return paths;
}

std::optional<std::vector<KRLib::URL>> transfer_urls(KRUi::Transferable const& t) {
    auto const& flavour = ZEZuvu::Uix::url_list_flavour;
    if (!t.supports(flavour)) return std::nullopt;
    return std::any_cast<std::vector<KRLib::URL>>(t.data(flavour));
}

GlobalTransferHandler::GlobalTransferHandler(Editor& editor, QX::URLFilter const& filter) : impl_(editor, filter) {}

GlobalTransferHandler::~GlobalTransferHandler() = default;

KRUi::Transfer GlobalTransferHandler::supports(KRUi::TransferSupport& d) const {
    if (!d.transferable) return KRUi::Transfer::None;
    auto const urls = transfer_urls(*d.transferable);
    if (!urls) return KRUi::Transfer::None;
    for (KRLib::URL const& url : *urls)
        if (!impl_.filter.accept(url)) return KRUi::Transfer::None;
    return KRUi::Transfer::Copy;
}

KRUi::Transfer GlobalTransferHandler::import(KRUi::TransferSupport& d) const {
    try {
        if (!d.transferable) return KRUi::Transfer::None;
        auto const urls = transfer_urls(*d.transferable);
        if (!urls) return KRUi::Transfer::None;
        Editor& e = impl_.editor;
        // The listeners may remove this handler from its component.
        KRLib::Ref<GlobalTransferHandler> keep(const_cast<GlobalTransferHandler*>(this));
        load(e, *urls, impl_.filter, nullptr, [&](QX::Bank& bank) { notify(d, e, bank); });
        return KRUi::Transfer::Copy;
    } catch (QX::AbortLoading const&) {
        return KRUi::Transfer::None;
    } catch (...) {
        handleException();
        return KRUi::Transfer::None;
    }
}

void GlobalTransferHandler::handleException() const {
    QX::Quillo& plugin = impl_.editor.qx();
    try {
        plugin.onException();
    } catch (QX::AbortLoading const&) {
    } catch (...) {
        try {
            plugin.onException();
        } catch (...) {
        }
    }
}

void GlobalTransferHandler::load(Editor& editor, std::vector<KRLib::URL> const& urls, QX::URLFilter const& filter,
                                 QX::LoadFilter const* loadFilter, Completion const& done) {
    // Files dropped or pasted take no focus from a field still typed in:
    // its text is a step of the item it shows before the load changes what
    // the window shows.
    editor.leaveField();
    QX::Bank bank;
    bool replaced = false;
    // Whether the bank read is as its file holds it.
    bool asStored = false;
    try {
        Editing whole(editor, State::Structure);
        // A document's description of a wave the bank holds unedited (its
        // markers, loops and root) applies to that wave as it loads: the
        // step takes it back with the rest, and is named after its lists.
        // Waves the load leaves alone are pruned as the step ends.
        auto infos = std::make_unique<WaveDataSnapshot>(editor, editor.bank().waves);
        struct Record {
            Editor& editor;
            std::unique_ptr<WaveDataSnapshot>& infos;
            ~Record() { editor.add(std::move(infos)); }
        };
        Editor::States states;
        {
            Record const record{editor, infos};
            states = Impl::load(editor, urls, filter, bank, loadFilter);
            replaced = states.contains(State::Structure);
            if (bank.empty() && !replaced) return;
            Editing lists(editor, states);
            asStored = !bank.KRLib::ModCounted::modified();
            editor.load(bank, replaced, false);
        }
        if (done) done(bank);
    } catch (QX::AbortLoading const&) {
        return;
    }
    // After the transaction, or its own step would outlive the history
    // that a new bank forgets.
    // The step that took the old lists in marked the bank they went from as
    // edited, and the bank in their place is the one read: it has nothing
    // to save until it is changed. Done before the history is cleared: the
    // head bar reads the bank's state when the history changes.
    if (replaced && asStored) editor.bank().KRLib::ModCounted::reset();
    if (replaced) editor.queue().clear();
}

void GlobalTransferHandler::load(Editor& editor, std::vector<KRLib::FS::Filename> const& files,
                                 QX::URLFilter const& filter, Completion const& done) {
    std::vector<KRLib::URL> urls;
    urls.reserve(files.size());
    for (KRLib::FS::Filename const& f : files) urls.emplace_back(f);
    load(editor, urls, filter, nullptr, done);
}

Editor::States GlobalTransferHandler::Impl::load(Editor& editor, std::vector<KRLib::URL> const& urls,
                                                 QX::URLFilter const& filter, QX::Bank& bank,
                                                 QX::LoadFilter const* loadFilter) {
    LoadFilterDialog dialog(editor, LoadFilterDialog::Mode::BySettings, loadFilter);
    FindMissingDialog finder(editor);
    QX::Loader base(std::nullopt, bank, search_paths(editor), editor.waveContext(), dialog, finder,
                    loader_options(editor));
    Editor::States states;
    std::multimap<QX::Bank::Item, KRLib::URL const*> filed;
    for (KRLib::URL const& url : urls) {
        if (!filter.accept(url)) throw std::runtime_error("Unhandled file type");
        if (QX::URLFilter::is_bank(url)) {
            bank.clear();
            if (!KRUi::Dialogs::okCancel("Replace content?", "Load bank? This will replace all sampler content.",
                                         nullptr))
                return {};
            LoadFilterDialog again(editor, LoadFilterDialog::Mode::LoadAgain, nullptr);
            QX::Loader loader(url, bank, search_paths(editor), editor.waveContext(), again, finder,
                              loader_options(editor));
            loader.loadBank();
            states.insert(State::Structure);
            break;
        }
        std::optional<QX::Bank::Item> const kind = filter.type(url);
        if (!kind) throw std::runtime_error("Unhandled file type");
        filed.emplace(*kind, &url);
    }
    if (states.empty()) {
        for (KindRow const& row : kinds) {
            auto const [first, last] = filed.equal_range(row.kind);
            if (first == last) continue;
            KRUi::TimeWatch watch(editor.qx().logger, std::string(), false, KRLib::Logger::INFO);
            states.insert(row.list);
            for (auto it = first; it != last; ++it) {
                if (row.timed) watch.start();
                QX::Loader sub(*it->second, base);
                sub.load(row.kind, *it->second);
                watch.stop();
            }
        }
    }
    if (!bank.waves.empty()) states.insert(State::WaveList);
    if (!bank.matrices.empty()) states.insert(State::MatrixList);
    if (!bank.programs.empty()) states.insert(State::ProgramList);
    if (!bank.performances.empty()) states.insert(State::PerformanceList);
    return states;
}

KRLib::Ref<GlobalTransferHandler> install_global_transfer_handler(KRUi::Component& component, Editor& editor,
                                                                  QX::URLFilter const& filter) {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(editor, filter);
    KRLib::Ref<KRUi::TransferHandler> const own = component.transferHandler();
    if (own)
        component.transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(
            std::vector<KRLib::Ref<KRUi::TransferHandler>>{handler, own}));
    else
        component.transferHandler(handler);
    if (auto* frame = dynamic_cast<KRUi::Frame*>(&component)) editor_window(editor, frame);
    return handler;
}

KRLib::Ref<GlobalTransferHandler> install_window_transfer_handler(KRUi::Frame& window, Editor& editor) {
    KRLib::Ref<GlobalTransferHandler> handler = install_global_transfer_handler(window, editor);
    handler->keep(handler->add([](KRUi::TransferSupport const&, Editor& e, QX::Bank& loaded) {
        if (!loaded.performances.empty()) e.perfs().insert(loaded.performances.front(), true);
    }));
    return handler;
}

} // namespace QX::Ui
