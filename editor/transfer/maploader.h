#pragma once
// Turns what is dragged onto the key map or the region and wave lists
// (waves or wave matrices of the editor's lists, regions, files) into new
// regions, in two phases: while the drag hovers, `begin` gives the sources
// to lay out, loading only the files that load quickly (WAV, AIFF, samples
// of a SoundFont) and holding placeholders for the others; on the drop,
// `load` loads what is still missing through the global transfer handler's
// load and makes one region per laid-out source. Main thread only.
#include "editor/core/editor.h"
#include "sampler/droplayout.h"
#include "sampler/model.h"
#include "ui/transfer.h"

#include <optional>
#include <variant>
#include <vector>

namespace QX::Ui {

class MapLoader {
public:
    using Item = std::optional<std::variant<KRLib::Ref<QX::Wave>, KRLib::Ref<QX::WaveMatrix>>>;

    explicit MapLoader(Editor& editor);
    ~MapLoader();
    MapLoader(MapLoader const&) = delete;
    MapLoader& operator=(MapLoader const&) = delete;

    // The drag's sources; empty when it cannot be mapped. Quick files load
    // into `bank`, or into a bank of the loader's own when none is given.
    QX::MapSources begin(KRUi::TransferSupport const& d, QX::Bank* bank);
    // The regions of the laid-out sources, loading what `begin` left; none
    // when the user aborts the load, or when it fails, which the instance's
    // exception report tells the user.
    std::vector<RegionRef> load(KRUi::TransferSupport const& d, QX::MapSources const& sources);
    // The same for files that were loaded into `bank` already.
    std::vector<RegionRef> regions(KRUi::TransferSupport const& d, QX::Bank& bank, QX::MapSources const& sources);
    // Forgets the items of the last `begin`.
    void clear();

    std::vector<Item> const& items() const noexcept { return items_; }

private:
    // The browser's audition placed in the bank is taken back before
    // anything loads: its wave would read as loaded already.
    void withdrawPreview() const;
    std::vector<RegionRef> make(KRUi::TransferSupport const& d, QX::Bank& bank, QX::MapSources const& sources,
                                bool load);

    Editor& editor_;
    std::vector<Item> items_;
    std::vector<std::unique_ptr<QX::Bank>> banks_;
};

} // namespace QX::Ui
