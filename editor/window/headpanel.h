#pragma once
// The bar across the top of the editor window: the action menu and the bank
// and performance commands, undo and redo, the playback quality, the MIDI
// select switch, the active-performance selector, the three editor sizes,
// the level meters and the version. It holds no document data: every
// control reads and changes the editor. The quality menu, the performance
// selector and the size buttons are its widgets: each gesture on them is
// one edit of the state they change. Main thread only.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/valuebinding.h"
#include "editor/window/models.h"
#include "plugin/enumnames.h"
#include "sampler/bank.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZEZuvu::Uix {
class DropdownSpinner;
}

namespace QX::Ui {

class ActionMenu;
class LevelMeters;
class MidiSelect;
class QualityMenu;

// The editor's UI sizes by name: "Minimal", "Medium", "Large".
ZEZuvu::EnumTable const& dimensions_table();

// The editor's UI size: 0 the smallest window, 1 the settings' "uiSize",
// 2 that at least four fifths of the screen high. Medium at first; it
// never holds another value.
class Dimensions : public ZEZuvu::EnumParam<&dimensions_table> {
public:
    static constexpr int Minimal = 0, Medium = 1, Large = 2;
    Dimensions() : EnumParam(Medium) {}
    explicit Dimensions(int v) : EnumParam(v) {}
};

// The file commands of the bar; set by whoever holds them (an empty one
// runs the editor's own command).
struct HeadCommands {
    std::function<void()> showHelp, loadBank, clearBank, newPerformance, duplicatePerformance, loadPerformance,
        deletePerformance, clearUndo, deleteUnused;
    std::function<void(bool saveAs)> saveBank, savePerformance;
};

class HeadPanel : public KRUi::Panel, public WidgetController<QX::BankParams, Editor> {
public:
    HeadPanel(Editor& editor, MidiSelect& midi, Dimensions& size, HeadCommands commands = {});
    ~HeadPanel() override;

    KRUi::Panel& controls() const { return *controls_; }
    KRUi::Button& button(std::string const& id, std::string const& cls = {}) const;
    KRUi::Label& version() const { return *version_; }
    ActionMenu& actions() const { return *actions_; }
    QualityMenu& quality() const { return *quality_; }
    ZEZuvu::Uix::DropdownSpinner& performances() const { return *performances_; }
    LevelMeters& meters() const { return *meters_; }
    // The window's switches of its lower area, at the end of the first line.
    void addWindowButtons(KRLib::Ref<KRUi::Component> buttons);

private:
    KRUi::Button& command(std::string const& id, std::string const& cls, std::string const& text, std::string const& tip,
                          std::function<void()> action, std::optional<KRUi::GridBagContraints> place = {});
    void buildActions();
    void buildPerformances();
    void buildMeters();
    void refresh();
    void refreshTooltips();

    Editor& editor_;
    Dimensions& size_;
    HeadCommands commands_;
    KRLib::Ref<KRUi::Panel> controls_;
    // Held: when the window goes, its tree is taken down from the leaves,
    // and edits the going views make still reach this panel's listeners.
    std::vector<KRLib::Ref<KRUi::Button>> buttons_;
    ActionMenu* actions_ = nullptr;
    QualityMenu* quality_ = nullptr;
    ZEZuvu::Uix::DropdownSpinner* performances_ = nullptr;
    LevelMeters* meters_ = nullptr;
    KRUi::Label* version_ = nullptr;
    std::vector<std::shared_ptr<KRUi::ValueModel>> sizeModels_;
    KRLib::notification_registration events_, queue_, perfs_;
};

} // namespace QX::Ui
