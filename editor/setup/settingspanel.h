#pragma once
// The "Settings" tab: one row per user setting under a "Settings" header,
// its label in the first column and its widget after it. Check boxes,
// menus and number fields write their setting at once, each gesture one
// step of the editor's undo queue; the peak cache path's text field writes
// it without a step while its browse button's choice is one; the skin
// drop-down applies the chosen skin to the window and records it when it
// loaded (no step); the buffer-size drop-down runs the editor's command,
// which asks first and forgets the history. The rows edit the settings in
// memory only: "settings.ini" is written by the setup page's save button
// and when the instance goes. Main thread only.
#include "editor/core/valuebinding.h"
#include "editor/setup/setuppanel.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/settings.h"
#include "ui/layout.h"
#include "ui/panel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {
class Dropdown;
class Label;
} // namespace KRUi

namespace QX::Ui {

class SetupPanel::SettingsPanel : public KRUi::Panel, public WidgetController<QX::Settings, Editor> {
public:
    class Opt;
    // The rows under the header.
    static constexpr std::size_t Rows = 44;
    // The choices of the buffer-size drop-down: 4096 to 16384 frames.
    static constexpr std::uint64_t BufferStep = 4096;
    static constexpr std::size_t BufferChoices = 4;

    struct Row {
        KRUi::Label* label = nullptr;
        std::vector<KRUi::Component*> widgets;
    };

    SettingsPanel(Editor& editor, ZEZuvu::Uix::SkinnedUi& skins);
    ~SettingsPanel() override;

    // Row 1 to Rows, as the table of rows numbers them.
    Row const& row(std::size_t number) const { return rows_.at(number - 1); }
    std::size_t rows() const noexcept { return rows_.size(); }
    KRUi::Dropdown& skinChoice() const { return *skinChoice_; }
    KRUi::Dropdown& bufferChoice() const { return *bufferChoice_; }

    // The drop-down row of a stored buffer size, none outside the choices.
    static std::optional<std::size_t> bufferRow(std::uint64_t size);

    // Every other row lies on a stripe of the style's "stripe" part, so that
    // the eye follows a row from its label to its widget.
    void applyStyle(KRUi::Style const& style) override;
    void paintComponent(KRUi::Graphics& g) override;

private:
    KRLib::Ref<KRUi::Component> peaksBrowse();
    KRLib::Ref<KRUi::Component> skinDropdown();
    KRLib::Ref<KRUi::Component> bufferDropdown();
    void later(std::function<void()> f);
    void chooseSkin(std::string const& name);
    void chooseBufferSize(std::uint64_t size);

    ZEZuvu::Uix::SkinnedUi& skins_;
    std::vector<Row> rows_;
    KRUi::Dropdown* skinChoice_ = nullptr;
    KRUi::Dropdown* bufferChoice_ = nullptr;
    bool restoring_ = false;
    KRLib::Ref<KRUi::Brush> stripe_;
    std::vector<KRLib::notification_registration> registrations_;
};

// The row adder: each call adds the label in column 0 of the next row and
// the widgets after it, then moves to the row below. The typed forms make
// the widget of a setting over a model that re-reads it at every editor
// event and register it for edits of the settings.
class SetupPanel::SettingsPanel::Opt {
public:
    Opt(SettingsPanel& panel, int firstRow);

    void operator()(std::string const& label, std::vector<KRLib::Ref<KRUi::Component>> widgets);
    void operator()(std::string const& label, QX::SettingsBase::Flag& field);
    template <ZEZuvu::EnumTable const& (*Table)()>
    void operator()(std::string const& label, ZEZuvu::EnumParam<Table>& field) {
        menu(label, std::ref(field), ZEZuvu::EnumParam<Table>());
    }
    template <class T, class Traits, class Bounds>
    void operator()(std::string const& label, ZEZuvu::Param<T, Traits, Bounds>& field) {
        if constexpr (std::is_same_v<Traits, ZEZuvu::MidiKeyTraits>) key(label, std::ref(field));
        else number(label, std::ref(field));
    }
    // A menu of an enumeration reached through an accessor.
    template <class A, class P>
    void menu(std::string const& label, A access, P const& type);
    template <class A>
    void number(std::string const& label, A access);
    // A MIDI key, shown as the settings show keys.
    template <class A>
    void key(std::string const& label, A access);

private:
    template <class A>
    std::shared_ptr<KRUi::NumberModel> model(A access);
    // Adds the widget's row and lets the panel hear its edits.
    void typed(std::string const& label, KRLib::Ref<KRUi::Component> widget);

    SettingsPanel& panel_;
    KRUi::GridBagContraints next_;
};

} // namespace QX::Ui
