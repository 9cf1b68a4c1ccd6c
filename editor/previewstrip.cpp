/*
 * Adapts a WaveDrawer to the strip interface: peaks go straight into the drawer, while the play
 * position reaches it through a shared callback slot that it reads whenever it asks for its
 * cursors.
 */
#include "editor/previewstrip.h"

#include "editor/views/wavedrawer.h"

#include <utility>
#include <variant>
#include <vector>

namespace QX::Ui {

namespace {

class PreviewStrip final : public WaveStrip {
public:
    // The drawer may outlive the strip in the component tree: it asks for
    // the position through a holder it shares, never through the strip.
    PreviewStrip()
        : position_(std::make_shared<Position>()), drawer_(KRLib::make_ref<WaveDrawer>([held = position_] {
              std::vector<std::uint32_t> positions;
              // An unset callback, an empty answer or a negative position gives no cursor;
              // position 0 still gives one.
              if (*held)
                  if (auto at = (*held)(); at && *at >= 0) positions.push_back(std::uint32_t(*at));
              return positions;
          })) {}

    KRLib::Ref<KRUi::Component> component() override { return drawer_; }
    void peaks(std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) override {
        // Null peaks become the empty source, so that peaks() finds no Peaks alternative and
        // returns null.
        if (peaks) drawer_->peaks(std::move(peaks));
        else drawer_->source(std::monostate{});
    }
    std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks() const override {
        auto const* held = std::get_if<WaveDrawer::Peaks>(&drawer_->source());
        return held ? *held : nullptr;
    }
    double framesPerPixel() const override { return drawer_->spp(); }
    // Fills the existing holder, since the drawer's lambda keeps the pointer captured at
    // construction.
    void position(Position position) override { *position_ = std::move(position); }

private:
    std::shared_ptr<Position> position_;
    KRLib::Ref<WaveDrawer> drawer_;
};

} // namespace

std::unique_ptr<WaveStrip> make_preview_strip() { return std::make_unique<PreviewStrip>(); }

} // namespace QX::Ui
