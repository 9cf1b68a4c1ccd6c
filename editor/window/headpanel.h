#pragma once
// The bar across the top of the editor window: the bank and performance
// commands, undo and redo, the playback quality, the MIDI select switch, the
// active-performance selector, the three editor sizes and the version. It
// holds no document data: every control reads and changes the editor.
// Main thread only.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/window/models.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QX::Ui {

class MidiSelect;

// The editor's UI size: 0 the smallest window, 1 the settings' "uiSize",
// 2 that at least four fifths of the screen high.
struct Dimensions {
    static constexpr int Minimal = 0, Medium = 1, Large = 2;
    int value = Medium;
};

// The file commands of the bar; set by whoever holds them (an empty one
// leaves its button without effect).
struct HeadCommands {
    std::function<void()> showHelp, loadBank, clearBank, newPerformance, duplicatePerformance, loadPerformance,
        deletePerformance, clearUndo, deleteUnused;
    std::function<void(bool saveAs)> saveBank, savePerformance;
};

class HeadPanel : public KRUi::Panel {
public:
    HeadPanel(Editor& editor, MidiSelect& midi, Dimensions& size, HeadCommands commands = {});
    ~HeadPanel() override;

    KRUi::Panel& controls() const { return *controls_; }
    KRUi::Button& button(std::string const& id, std::string const& cls = {}) const;
    KRUi::Label& version() const { return *version_; }
    KRUi::Label& performanceName() const { return *perfName_; }
    KRUi::Button& quality() const { return *quality_; }

private:
    KRUi::Button& command(std::string const& id, std::string const& cls, std::string const& caption,
                          std::string const& tip, std::function<void()> action, std::optional<int> column = {},
                          std::optional<int> row = {});
    void refresh();
    void refreshTooltips();
    void stepPerformance(int by);
    void stepQuality();
    void sizeChosen(int value);

    Editor& editor_;
    Dimensions& size_;
    HeadCommands commands_;
    KRLib::Ref<KRUi::Panel> controls_;
    std::vector<KRUi::Button*> buttons_;
    KRUi::Button* quality_ = nullptr;
    KRUi::Label* perfName_ = nullptr;
    KRUi::Label* version_ = nullptr;
    std::vector<KRUi::Button*> sizes_;
    std::vector<std::shared_ptr<KRUi::ValueModel>> sizeModels_;
    std::optional<Editing> open_;
    KRLib::notification_registration events_, queue_, perfs_;
};

} // namespace QX::Ui
