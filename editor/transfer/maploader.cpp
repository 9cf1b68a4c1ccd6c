/*
 * Resolves a drag to map sources while it hovers and to new regions when it drops. `begin` and
 * `make` test the flavours in the same order (waves, matrices, regions, URLs), and a region or an
 * unread file is represented by its index in the dragged list, so `make` needs sources that
 * `begin` laid out for the same drag. What hovering loaded waits in `items_`, where `MyLoadFilter`
 * finds it for the drop's load. On that path `make` records the load as an edit of the editor
 * before it builds the regions.
 */
#include "editor/transfer/maploader.h"

#include "editor/core/editing.h"
#include "editor/core/wavebuffercache.h"
#include "editor/core/wavesnapshots.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/preview.h"
#include "editor/transfer/selectionlistflavour.h"
#include "sampler/formats/loader.h"
#include "sampler/quillo.h"

#include <stdexcept>

namespace QX::Ui {

namespace {

QX::URLFilter const& mappable() {
    static QX::URLFilter const filter({QX::Bank::Item::Wave, QX::Bank::Item::WaveMatrix});
    return filter;
}

constexpr ZEZuvu::Midi::Bounds FullRange{0, 0, 127, 127};

// Takes the items that hovering loaded instead of loading them again.
class MyLoadFilter final : public QX::LoadFilter {
public:
    // Keeps a reference to the list, not a copy, so the list must outlive the filter and stay
    // unchanged while a load asks it.
    explicit MyLoadFilter(std::vector<MapLoader::Item> const& items) : items_(items) {}
    QX::Bank::Loaded loaded(QX::Bank::Item kind, KRLib::URL const& url) const override {
        for (MapLoader::Item const& item : items_) {
            if (!item) continue;
            if (kind == QX::Bank::Item::Wave)
                if (auto const* w = std::get_if<KRLib::Ref<QX::Wave>>(&*item); w && (*w)->url == url) return *w;
            if (kind == QX::Bank::Item::WaveMatrix)
                if (auto const* m = std::get_if<KRLib::Ref<QX::WaveMatrix>>(&*item); m && (*m)->url == url) return *m;
        }
        // An empty answer lets the loader read the file itself.
        return {};
    }

private:
    std::vector<MapLoader::Item> const& items_;
};

// The first match wins. Without a match the empty reference tests false, on which `make` relies to
// go from waves to matrices to the error.
template <class T>
KRLib::Ref<T> find_by_url(std::vector<KRLib::Ref<T>> const& list, KRLib::URL const& url) {
    for (auto const& item : list)
        if (item->url == url) return item;
    return {};
}

} // namespace

MapLoader::MapLoader(Editor& editor) : editor_(editor) {}

MapLoader::~MapLoader() = default;

// `begin` only appends to both lists, so what earlier drags loaded stays held until this runs.
void MapLoader::clear() {
    items_.clear();
    banks_.clear();
}

void MapLoader::withdrawPreview() const {
    if (Preview* preview = editor_.helpers().preview) preview->withdraw();
}

QX::MapSources MapLoader::begin(KRUi::TransferSupport const& d, QX::Bank* bank) {
    QX::MapSources sources;
    if (!d.transferable) return sources;
    withdrawPreview();
    KRUi::Transferable const& t = *d.transferable;
    if (wave_flavour.is_supported(t)) {
        for (QX::Wave* w : wave_flavour.get(t)) {
            // The source carries a bare pointer to the wave; this reference keeps the wave alive
            // until the drop reads it.
            items_.emplace_back(KRLib::Ref<QX::Wave>(w));
            sources.emplace_back(w);
        }
        return sources;
    }
    if (matrix_flavour.is_supported(t)) {
        for (QX::WaveMatrix* m : matrix_flavour.get(t)) {
            items_.emplace_back(KRLib::Ref<QX::WaveMatrix>(m));
            sources.emplace_back(m);
        }
        return sources;
    }
    if (region_flavour.is_supported(t)) {
        // The source stores the region's position in the dragged list, which `make` uses to find
        // the original again: the third region gets 2.
        std::uint64_t i = 0;
        for (QX::Region* r : region_flavour.get(t)) sources.emplace_back(i++, r->bounds, r->rootInfo());
        return sources;
    }
    std::optional<std::vector<KRLib::URL>> const urls = transfer_urls(t);
    if (!urls) return sources;
    if (!bank) {
        // Each bank is held by pointer, so the address given to the loader stays valid when
        // `banks_` grows in a later call.
        banks_.push_back(std::make_unique<QX::Bank>());
        bank = banks_.back().get();
    }
    QX::Loader loader(std::nullopt, *bank, search_paths(editor_), editor_.waveContext(), QX::LoadFilter::none(),
                      QX::FindMissing::none());
    for (std::uint64_t i = 0; i < urls->size(); ++i) {
        KRLib::URL const& url = (*urls)[i];
        if (QX::URLFilter::is_quick_load_wave(url)) {
            KRLib::Ref<QX::Wave> wave;
            // Hovering must not fail: a file that does not load now is
            // loaded again on the drop, where its failure is reported.
            try {
                QX::LoadResult const r = loader.load(QX::Bank::Item::Wave, url);
                if (auto const* w = std::get_if<KRLib::Ref<QX::Wave>>(&r)) wave = *w;
            } catch (std::exception const&) {
            }
            // A wave that is missing or not active falls through to the placeholder below and is
            // left to the drop.
            if (wave && wave->active()) {
                sources.emplace_back(wave.get());
                items_.emplace_back(std::move(wave));
                continue;
            }
        }
        // One file that cannot be mapped refuses the whole drag: with two waves followed by a
        // program, the two sources already made are discarded as well.
        if (!mappable().type(url)) return {};
        // Every URL yields one source or ends the function, so `i` is the position in both the URL
        // list and the sources.
        sources.emplace_back(i, FullRange, ZEZuvu::Wave::RootInfo{-1, 0});
    }
    return sources;
}

std::vector<RegionRef> MapLoader::load(KRUi::TransferSupport const& d, QX::MapSources const& sources) {
    withdrawPreview();
    QX::Bank bank;
    try {
        // An abort is the user's own choice and gives no regions without a report; any other
        // exception is reported first.
        return make(d, bank, sources, true);
    } catch (QX::AbortLoading const&) {
        return {};
    } catch (...) {
        // A drop is the end of the user's gesture: nobody above it tells
        // the user why nothing was mapped, so the instance's report does,
        // as for a drop on the window.
        try {
            // Called inside the handler, while the exception is still the current one. The inner
            // catch keeps a failing report from escaping into the drop.
            editor_.qx().onException();
        } catch (...) {
        }
        return {};
    }
}

std::vector<RegionRef> MapLoader::regions(KRUi::TransferSupport const& d, QX::Bank& bank,
                                          QX::MapSources const& sources) {
    // Exceptions reach the caller here, among them the one `make` throws for a file it cannot find
    // in `bank`.
    return make(d, bank, sources, false);
}

std::vector<RegionRef> MapLoader::make(KRUi::TransferSupport const& d, QX::Bank& bank, QX::MapSources const& sources,
                                       bool load) {
    std::vector<RegionRef> out;
    out.reserve(sources.size());
    if (!d.transferable) return out;
    KRUi::Transferable const& t = *d.transferable;
    if (wave_flavour.is_supported(t) || matrix_flavour.is_supported(t)) {
        for (QX::MapSource const& s : sources) out.push_back(KRLib::make_ref<QX::Region>(s, QX::Mapping::Mode::Auto));
        return out;
    }
    if (region_flavour.is_supported(t)) {
        std::vector<QX::Region*> const dragged = region_flavour.get(t);
        bool const drag = d.mode == KRUi::TransferMode::DragAndDrop;
        // One set of copies for the whole drop: regions of another bank that
        // play one wave go on playing one copy of it.
        ForeignCopies copies;
        for (QX::MapSource const& s : sources) {
            // `at` throws when the index does not fit the dragged list, rather than reading past
            // its end.
            QX::Region const& original = *dragged.at(std::get<std::uint64_t>(s.source));
            RegionRef copy = deep_clone_foreign(editor_, original, &copies);
            // Only a drag takes the laid-out bounds; any other transfer keeps the bounds and fades
            // of the copy.
            if (drag) {
                ZEZuvu::Midi::Bounds const oldBounds = original.bounds, oldFade = original.fade;
                copy->bounds = s.bounds;
                // The fade starts out equal to the new bounds, then its key limits move by as much
                // as the bounds did. With an old high key of 60, a fade limit of 64 and a new high
                // key of 72, the limit becomes 64 + 72 - 60 = 76.
                copy->fade = s.bounds;
                copy->update_high_fade_key(std::int8_t(oldFade.highKey + s.bounds.highKey - oldBounds.highKey));
                copy->update_low_fade_key(std::int8_t(oldFade.lowKey + s.bounds.lowKey - oldBounds.lowKey));
            }
            out.push_back(std::move(copy));
        }
        return out;
    }
    std::optional<std::vector<KRLib::URL>> const urls = transfer_urls(t);
    if (!urls) return out;
    if (load) {
        MyLoadFilter const reuse(items_);
        // A document's description of a wave the bank holds unedited applies
        // to that wave as it loads, as in every load: the step takes it back
        // with the rest.
        Editing whole(editor_, Editor::State::Structure);
        auto infos = std::make_unique<WaveDataSnapshot>(editor_, editor_.bank().waves);
        struct Record {
            Editor& editor;
            std::unique_ptr<WaveDataSnapshot>& infos;
            // Locals are destroyed in reverse order, so this runs while `whole` is still open, and
            // also when the load throws. The snapshot, taken before the load, thus joins the same
            // step.
            ~Record() { editor.add(std::move(infos)); }
        } const record{editor_, infos};
        Editor::States const states = GlobalTransferHandler::Impl::load(editor_, *urls, mappable(), bank, &reuse);
        // The load reports which states it touches, and the edit must cover them before the bank's
        // content enters the editor.
        Editing edit(editor_, states);
        editor_.load(bank, false, false);
    }
    // A hovered wave maps what the load gave for its file: itself, or the
    // wave the bank held already when the drop kept what is loaded.
    for (QX::MapSource const& s : sources) {
        auto const* index = std::get_if<std::uint64_t>(&s.source);
        auto const* hovered = std::get_if<QX::Wave const*>(&s.source);
        // A source that is neither an index nor a hovered wave already holds what it maps and
        // needs no lookup.
        if (!index && !hovered) {
            out.push_back(KRLib::make_ref<QX::Region>(s, QX::Mapping::Mode::Auto));
            continue;
        }
        KRLib::URL const& url = index ? urls->at(*index) : (*hovered)->url;
        QX::Mapping::Mapped mapped;
        // The lookup goes by URL, because the filter or the editor's bank may have supplied an
        // object other than the hovered one.
        if (auto w = find_by_url(bank.waves, url)) mapped = w;
        else if (auto m = find_by_url(bank.matrices, url)) mapped = m;
        else throw std::runtime_error("Unmappable: " + url.str());
        out.push_back(KRLib::make_ref<QX::Region>(mapped, QX::Mapping::Mode::Auto, s.root, s.bounds));
    }
    return out;
}

} // namespace QX::Ui
