#pragma once
// Pop-up menus over one value of the edited items: playback quality,
// round-robin counter source and group transposer mode. Each is a menu
// bound to the caller's model, whose entries carry the very values the
// model holds, so the selection follows the model and a choice writes it.
// The quality and round-robin menus show a short form on their closed face.
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/param.h"
#include "sampler/buslayout.h"
#include "sampler/group.h"
#include "sampler/modsource.h"
#include "sampler/rrsource.h"
#include "sampler/soundenums.h"
#include "ui/label.h"
#include "ui/menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QX::Ui {

class Editor;
class SlotEditor;
}
namespace QX {
class Plugin;
}
namespace QX::Ui {

using QualityParam = ZEZuvu::EnumParam<&QX::quality_table>;
using RRSourceParam = ZEZuvu::EnumParam<&QX::rr_source_table>;
using TransposerParam = ZEZuvu::EnumParam<&QX::GroupParams::transposer_table>;
using ModSourceParam = ZEZuvu::EnumParam<&QX::Modulation::source_table>;
using OutputParam = ZEZuvu::Param<int, QX::send_traits>;
using BusParam = ZEZuvu::Param<int, QX::bus_traits>;

// The face of a menu that shows a short form of some values: the menu's
// face events pass through the mapping first; values it leaves alone are
// shown as they are.
class ShortFace : public KRUi::Label {
public:
    using Shorten = std::function<std::optional<KRUi::Value>(KRUi::Value const&)>;
    ShortFace(Shorten shorten, unsigned chars, KRUi::StyleFlags flags);
    void notify(KRUi::Event::Object const& event) override;

private:
    Shorten shorten_;
};

// The outputs, then the effect buses, counted from 0; "--" (-1) first
// when asked for.
class OutputMenu : public KRUi::Menu {
public:
    OutputMenu(std::shared_ptr<KRUi::ValueModel> model, Editor& editor, bool none, unsigned chars,
               KRUi::StyleFlags flags = 0);
    ~OutputMenu() override;
};

// The inputs, the outputs and the effect buses, counted from 0 over all three.
class BusMenu : public KRUi::Menu {
public:
    BusMenu(std::shared_ptr<KRUi::ValueModel> model, QX::Plugin& plugin, unsigned chars, KRUi::StyleFlags flags = 0);
    ~BusMenu() override;
};

// The wheel steps to the quality above or below the shown one, one edit
// bracket per step, without opening the pop-up.
class QualityMenu : public KRUi::Menu {
public:
    static constexpr char const* Class = "quality-menu";
    QualityMenu(std::shared_ptr<KRUi::ValueModel> model, Editor& editor, KRUi::StyleFlags flags = 0);
    ~QualityMenu() override;

private:
    void step(int by);
    KRLib::notification_registration wheel_;
};

class RRSourceMenu : public KRUi::Menu {
public:
    static constexpr char const* Class = "rrsource-menu";
    RRSourceMenu(std::shared_ptr<KRUi::ValueModel> model, Editor& editor, KRUi::StyleFlags flags = 0);
    ~RRSourceMenu() override;
};

// The 37 plain sources, then "Midi CC" and "Auto" opening the controller
// and automation sources in levels of 32. Every such menu shares one set of
// entries, built on first use; a controller source shows "Midi CC n".
class ModSourceMenu : public KRUi::Menu {
public:
    ModSourceMenu(std::shared_ptr<KRUi::ValueModel> model, unsigned chars, KRUi::StyleFlags flags = 0);
    ~ModSourceMenu() override;
    // The shared top-level entries.
    static KRUi::Menu const& prototype();
};

// The 128 controllers as "007: Main volume" in levels of 32; with
// NumberFace the closed menu shows the bare number.
class MidiCCMenu : public KRUi::Menu {
public:
    static constexpr KRUi::StyleFlags NumberFace = 0x1000000;
    MidiCCMenu(std::shared_ptr<KRUi::ValueModel> model, unsigned chars, KRUi::StyleFlags flags = 0);
    ~MidiCCMenu() override;
};

// A menu of commands with an icon face and no value; with a slot editor
// the icon is tinted in the slot's colour.
class ActionMenu : public KRUi::Menu {
public:
    static constexpr KRUi::StyleFlags IconOnly = 0x1000;
    ActionMenu(SlotEditor& slot, std::vector<KRUi::Menu::Item> const& entries);
    explicit ActionMenu(std::vector<KRUi::Menu::Item> const& entries);
    ~ActionMenu() override;
};

class TransposerMenu : public ZEZuvu::Uix::EnumMenu {
public:
    TransposerMenu(std::shared_ptr<KRUi::ValueModel> model, Editor& editor, unsigned chars, KRUi::StyleFlags flags = 0);
    ~TransposerMenu() override;
};

} // namespace QX::Ui
