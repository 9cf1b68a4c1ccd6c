#pragma once
// The editor window's file browser: the toolkit's browser with the user's
// places, auditioning buttons ("play", "auto", "preview"), a strip with the
// selected wave's picture and a volume dial. Selecting a file hands it to
// the preview; opening one loads it for good (a SoundFont is browsed
// into); the favourite button adds or removes the folder shown as a place.
// Main thread only.
#include "editor/transfer/preview.h"
#include "editor/core/editor.h"
#include "plugin/uikit/filebrowser.h"
#include "ui/listmodel.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QX::Ui {

// The picture of the selected wave in the panel. The wave views draw it
// once the top editor library installs their drawer; until then the strip
// is plain.
class WaveStrip {
public:
    using Position = std::function<std::optional<long>()>;
    virtual ~WaveStrip() = default;
    virtual KRLib::Ref<KRUi::Component> component() = 0;
    // None clears the picture.
    virtual void peaks(std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) = 0;
    virtual std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks() const = 0;
    // Frames of the wave under one pixel of the strip.
    virtual double framesPerPixel() const = 0;
    // Where the preview plays now, while it plays.
    virtual void position(Position position) = 0;
};
using WaveStripFactory = std::unique_ptr<WaveStrip> (*)();
// Installs the drawer of the panels made from now on; none brings back the
// plain strip.
void set_wave_strip_factory(WaveStripFactory factory);

class FilePanel : public ZEZuvu::Uix::FileBrowser {
public:
    // The places: the home folder, the user's library folder, then the
    // places of the settings.
    class Model : public KRUi::ListModel {
    public:
        explicit Model(Editor& editor);
        using KRUi::ListModel::value;
        KRUi::Value value(KRUi::Row row) const override;
        KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
        KRUi::Row rows() const override { return shown_.size(); }
        bool editable(KRUi::Row) const override { return false; }
        void value0(KRUi::Value const&, KRUi::Row) override {}
        // Lists the settings' places again.
        void update();
        std::vector<KRLib::VFS::ItemRef> const& fixed() const noexcept { return fixed_; }
        std::vector<KRLib::VFS::ItemRef> const& shown() const noexcept { return shown_; }

    private:
        Editor& editor_;
        std::vector<KRLib::VFS::ItemRef> fixed_;
        std::vector<KRLib::VFS::ItemRef> shown_;
    };

    FilePanel(Editor& editor, Preview& preview);
    FilePanel(Editor& editor, Preview& preview, std::shared_ptr<Model> model);
    ~FilePanel() override;

    KRUi::Point preferredSize() const override;
    void applyStyle(KRUi::Style const& style) override;

    Model& places() const noexcept { return *model_; }
    WaveStrip& strip() const noexcept { return *strip_; }
    KRUi::Component& playButton() const noexcept { return *play_; }
    KRUi::Component& autoButton() const noexcept { return *auto_; }
    KRUi::Component& previewButton() const noexcept { return *previewButton_; }
    KRUi::Component& volumeDial() const noexcept { return *volume_; }

private:
    void selected(KRLib::VFS::ItemRef const& item);
    void opened(KRLib::VFS::ItemRef const& item);
    // The editor's alert: the item could not be opened, and why.
    void alertNotOpened(KRLib::VFS::Item const& item) const;
    void bookmarked(KRLib::VFS::ItemRef const& item);
    void loaded(QX::Bank::Loaded const& result, KRLib::VFS::ItemRef const& browsed);

    Editor& editor_;
    Preview& preview_;
    std::shared_ptr<Model> model_;
    std::unique_ptr<WaveStrip> strip_;
    KRLib::Ref<KRUi::Component> play_, auto_, previewButton_, volume_;
    std::vector<KRLib::notification_registration> registrations_;
    std::vector<std::uint64_t> peakTasks_;
};

} // namespace QX::Ui
