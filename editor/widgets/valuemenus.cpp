/*
 * Fills each menu's entries once, in its constructor, from an enum table, the plugin's bus counts
 * or a shared prototype. Where the closed face should read differently from the entry, the menu
 * gets a ShortFace holding a shortening function, and label events pass through that function
 * before the label handles them. Bus menus carry a running number from one scope to the next, so
 * the order of those calls decides which value stands for which bus. Wheel steps on the quality
 * menu end in the menu's own select.
 */
#include "editor/widgets/valuemenus.h"

#include "editor/core/editor.h"
#include "editor/widgets/colormasklabel.h"
#include "sampler/buslayout.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace QX::Ui {

namespace {

// The pop-up ticks the selected entry.
constexpr KRUi::StyleFlags Ticked = KRUi::Menu::CheckSelected;

// Indexed directly by the numeric quality, so the order must follow the numbering of the values:
// quality 3 shows as "Hi".
constexpr std::array<std::string_view, 7> QualityShort{"--", "Lo", "M", "Hi", "H+", "O1", "O2"};

constexpr char QualityTip[] =
    "Playback quality. Sets sample interpolation/render quality.\n"
    " - Default   - Use parent setting (immediate sound item parent or globals)\n"
    " - Draft     - Low quality/linear interpolation - lowest CPU usage, but least quality.\n"
    " - Normal    - Medium quality/hermite interpolation - good compromise between CPU and quality.\n"
    " - High      - High quality/16 point sinc interpolation - somewhat high CPU usage\n"
    " - Higher    - Higher quality/32 point sinc interpolation - somewhat higher CPU usage.\n"
    " - Offline 1 - Very high quality/64 point sinc interpolation - not suitable for live usage.\n"
    " - Offline 2 - Very high quality/128 point sinc interpolation - not suitable for live usage.";

// P wraps the table's plain ints in the parameter type that the model holds. Each item gets the
// same 0 as second argument, so the entries differ by value alone.
template <class P>
void addAll(KRUi::Menu& menu, ZEZuvu::EnumTable const& table) {
    for (int v : table.values) menu.add(KRUi::Menu::Item(KRUi::Value(P(v)), 0));
}

KRLib::Ref<KRUi::Component> face(ShortFace::Shorten shorten, unsigned chars, KRUi::StyleFlags flags) {
    return KRLib::Ref<KRUi::Component>(KRLib::make_ref<ShortFace>(std::move(shorten), chars, flags));
}

} // namespace

ShortFace::ShortFace(Shorten shorten, unsigned chars, KRUi::StyleFlags flags)
    : KRUi::Label(std::string(), chars, flags), shorten_(std::move(shorten)) {}

// A shortened value goes to the label in a new event that keeps the sender and icon, and the early
// return stops the original from overwriting it. With no shortening function, or when it returns
// nothing, the original event passes on untouched.
void ShortFace::notify(KRUi::Event::Object const& event) {
    if (event.code == KRUi::LabelTextEvent::Code && shorten_) {
        auto const& e = static_cast<KRUi::LabelTextEvent const&>(event);
        if (auto shown = shorten_(e.value)) {
            KRUi::Label::notify(KRUi::LabelTextEvent(e.sender, *shown, e.icon));
            return;
        }
    }
    KRUi::Label::notify(event);
}

namespace {

// Adds one entry per bus of the scope, numbered from next, and returns the first number left free.
// With 16 outputs from 0 the entries are 0 to 15 and the result is 16, where the next scope
// starts. The counts are read only here, so buses added later do not appear in the menu.
template <class P>
int addBusses(KRUi::Menu& menu, ZEZuvu::AudioPlugin& plugin, ZEZuvu::AudioPlugin::BusScope scope, int next) {
    for (int i = 0, n = plugin.num_busses(scope); i < n; ++i, ++next)
        menu.add(KRUi::Menu::Item(KRUi::Value(P(next)), next));
    return next;
}

} // namespace

OutputMenu::OutputMenu(std::shared_ptr<KRUi::ValueModel> model, Editor& editor, bool none, unsigned chars,
                       KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), chars, flags | Ticked) {
    using Scope = ZEZuvu::AudioPlugin::BusScope;
    // Stands outside the running number: the first output is 0 with or without this entry.
    if (none) add(KRUi::Menu::Item(KRUi::Value(OutputParam(-1)), -1));
    const int next = addBusses<OutputParam>(*this, editor.plugin(), Scope::Output, 0);
    addBusses<OutputParam>(*this, editor.plugin(), Scope::Aux, next);
}

OutputMenu::~OutputMenu() = default;

BusMenu::BusMenu(std::shared_ptr<KRUi::ValueModel> model, QX::Plugin& plugin, unsigned chars, KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), chars, flags | Ticked) {
    using Scope = ZEZuvu::AudioPlugin::BusScope;
    int next = addBusses<BusParam>(*this, plugin, Scope::Input, 0);
    next = addBusses<BusParam>(*this, plugin, Scope::Output, next);
    addBusses<BusParam>(*this, plugin, Scope::Aux, next);
}

BusMenu::~BusMenu() = default;

QualityMenu::QualityMenu(std::shared_ptr<KRUi::ValueModel> model, Editor&, KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), {},
                 face(
                     [](KRUi::Value const& v) -> std::optional<KRUi::Value> {
                         auto const* q = v.get<QualityParam>();
                         if (!q) return std::nullopt;
                         // The lookup is checked: a value outside the seven names throws
                         // std::out_of_range instead of reading past the array.
                         return KRUi::Value(QualityShort.at(std::size_t(q->value())));
                     },
                     2u, flags | Ticked),
                 2u, flags | Ticked) {
    styleclass({KRUi::Menu::StyleClass, KRUi::Menu::FieldClass, Class});
    addAll<QualityParam>(*this, QX::quality_table());
    tooltip(QualityTip);
    // Only vertical movement of at least one whole unit counts, and its size is ignored: a delta
    // of -3 moves one entry forward, just as -1 does, and 0.5 does nothing.
    wheel_ = mouseWheelEvents().add([this](KRUi::MouseWheelEvent& e) {
        if (e.code != KRUi::Event::WheelY || !enabled()) return;
        if (e.delta <= -1) step(1);
        else if (e.delta >= 1) step(-1);
    });
}

// The wheel listener captures this, so it is released before any part of the menu is torn down.
QualityMenu::~QualityMenu() { wheel_.release(); }

void QualityMenu::step(int by) {
    if (!model()) return;
    Item const* shown = entry(model()->value());
    // Compares addresses, not values, to turn the shown item into a position that can be moved by
    // one.
    auto at = std::find_if(entries.begin(), entries.end(), [shown](auto const& e) { return e.get() == shown; });
    if (at == entries.end()) return;
    const std::ptrdiff_t to = (at - entries.begin()) + by;
    // The ends do not wrap: from position 0 a step of -1 gives -1 and is dropped, as is a step
    // past the last entry.
    if (to < 0 || to >= std::ptrdiff_t(entries.size())) return;
    // Selecting writes the model, and a listener may drop the last outside reference to this menu;
    // this one holds it until the call returns.
    KRLib::Ref<KRUi::Component> keep(this);
    select(entries[std::size_t(to)].get(), true);
}

RRSourceMenu::RRSourceMenu(std::shared_ptr<KRUi::ValueModel> model, Editor&, KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), {},
                 face(
                     [](KRUi::Value const& v) -> std::optional<KRUi::Value> {
                         auto const* s = v.get<RRSourceParam>();
                         if (!s) return std::nullopt;
                         // Unlike the quality face, this looks up the value's position in the
                         // table, so the short names must follow the table's row order, whatever
                         // the numeric values are.
                         const std::size_t at = QX::rr_source_table().position(s->value());
                         return KRUi::Value(QX::short_rr_names.at(at));
                     },
                     1u, flags | Ticked),
                 1u, flags | Ticked) {
    styleclass({KRUi::Menu::StyleClass, KRUi::Menu::FieldClass, Class});
    addAll<RRSourceParam>(*this, QX::rr_source_table());
}

RRSourceMenu::~RRSourceMenu() = default;

KRUi::Menu const& ModSourceMenu::prototype() {
    using QX::Modulation::Source;
    // Initialised once, on the first call; the static reference then keeps the menu and its
    // submenus alive until the program ends, so the returned reference stays valid.
    static KRLib::Ref<KRUi::Menu> const made = [] {
        auto top = KRLib::make_ref<KRUi::Menu>(KRUi::StyleFlags(0));
        auto level = [](int first, int count, int digits) {
            auto m = KRLib::make_ref<KRUi::Menu>(KRUi::StyleFlags(0));
            for (int v = first; v < first + count; ++v) m->add(KRUi::Menu::Item(KRUi::Value(ModSourceParam(v)), v));
            m->splitCount = 32;
            m->numberingWidth = digits;
            return m;
        };
        for (int v = 0; v < int(Source::MidiCC0); ++v) top->add(KRUi::Menu::Item(KRUi::Value(ModSourceParam(v)), v));
        // The two submenu items carry plain text instead of a ModSourceParam, so neither stands
        // for a source itself.
        KRUi::Menu::Item cc(KRUi::Value(std::string("Midi CC")), 0);
        cc.submenu = level(int(Source::MidiCC0), QX::Modulation::MidiCCCount, 3);
        top->add(cc);
        KRUi::Menu::Item automation(KRUi::Value(std::string("Auto")), 0);
        automation.submenu = level(int(Source::Param0), QX::Modulation::ParamCount, 0);
        top->add(automation);
        return top;
    }();
    return *made;
}

ModSourceMenu::ModSourceMenu(std::shared_ptr<KRUi::ValueModel> model, unsigned chars, KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), {},
                 face(
                     [](KRUi::Value const& v) -> std::optional<KRUi::Value> {
                         auto const* s = v.get<ModSourceParam>();
                         const int first = int(QX::Modulation::Source::MidiCC0);
                         // Sources outside the controller range keep their own text. Inside it the
                         // difference runs from 0 to MidiCCCount - 1, so MidiCC0 + 7 becomes
                         // controller 7.
                         if (!s || s->value() < first || s->value() >= first + QX::Modulation::MidiCCCount)
                             return std::nullopt;
                         return KRUi::Value(ZEZuvu::MidiCCNum{std::uint8_t(s->value() - first)});
                     },
                     chars, flags | Ticked),
                 chars, flags | Ticked) {
    // The items are the prototype's own, so a change made to one through this menu would show in
    // every other; ActionMenu copies its items instead.
    for (auto const& entry : prototype().entries) add(entry);
}

ModSourceMenu::~ModSourceMenu() = default;

MidiCCMenu::MidiCCMenu(std::shared_ptr<KRUi::ValueModel> model, unsigned chars, KRUi::StyleFlags flags)
    : KRUi::Menu(std::move(model), {},
                 face(
                     [numbers = bool(flags & NumberFace)](KRUi::Value const& v) -> std::optional<KRUi::Value> {
                         auto const* c = v.get<ZEZuvu::pfx_midi_cc>();
                         // The flag is captured at construction; without it every value keeps its
                         // full text.
                         if (!numbers || !c) return std::nullopt;
                         return KRUi::Value(static_cast<long long>(c->number));
                     },
                     chars, flags | Ticked),
                 chars, flags | Ticked) {
    for (int c = 0; c < 128; ++c)
        add(KRUi::Menu::Item(KRUi::Value(ZEZuvu::pfx_midi_cc{std::uint8_t(c)}), c));
    // Splits the 128 entries into four levels: 0 to 31, 32 to 63, 64 to 95 and 96 to 127.
    splitCount = 32;
}

MidiCCMenu::~MidiCCMenu() = default;

namespace {

// Allocates a new item per entry, so the caller's vector may go once the menu is built, and two
// menus made from one vector share no items.
KRUi::Menu::Entries copies(std::vector<KRUi::Menu::Item> const& entries) {
    KRUi::Menu::Entries out;
    for (auto const& e : entries) out.push_back(KRLib::make_ref<KRUi::Menu::Item>(e));
    return out;
}

} // namespace

ActionMenu::ActionMenu(SlotEditor& slot, std::vector<KRUi::Menu::Item> const& entries)
    : KRUi::Menu(copies(entries),
                 KRLib::Ref<KRUi::Component>(KRLib::make_ref<ColorMaskLabel>(slot, std::string(), 1u, IconOnly)),
                 IconOnly) {
    styleid("action-menu");
}

ActionMenu::ActionMenu(std::vector<KRUi::Menu::Item> const& entries)
    : KRUi::Menu(copies(entries), KRLib::Ref<KRUi::Component>(KRLib::make_ref<KRUi::Label>(std::string(), 1u, IconOnly)),
                 IconOnly) {
    styleid("action-menu");
}

ActionMenu::~ActionMenu() = default;

// Adds no entries itself: EnumMenu is left to do so, given a default TransposerParam, and only the
// tick flag is added here.
TransposerMenu::TransposerMenu(std::shared_ptr<KRUi::ValueModel> model, Editor&, unsigned chars, KRUi::StyleFlags flags)
    : ZEZuvu::Uix::EnumMenu(std::move(model), TransposerParam(), chars, flags | Ticked) {}

TransposerMenu::~TransposerMenu() = default;

} // namespace QX::Ui
