/*
 * Assembles the editor of one sound and ties its controls to the slot's selection and undo. The
 * first recompute while shown runs build(), which creates the panels and gives each the number of
 * its first mapping target; the panels then register their controls back here. A starting gesture
 * first makes this sound the selection's anchor, then opens its transaction, and that order
 * matters because the snapshot covers the selection. LFO, envelope and sequencer pages share one
 * destination menu, which is marked afresh for the page's source at each popup.
 */
#include "editor/sound/soundeditor.h"

#include "editor/core/editing.h"
#include "editor/sound/soundpanels.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "ui/foldingpane.h"
#include "ui/frame.h"
#include "ui/layout.h"
#include "ui/tabbedpane.h"

#include <string>

namespace QX::Ui {

namespace soundeditor_detail {

using DestParam = ZEZuvu::EnumParam<&Modulation::dest_table>;
using Item = KRUi::Menu::Item;

constexpr KRUi::StyleFlags FoldLeft = 8;
constexpr KRUi::StyleFlags TabsTop = 64;

KRLib::Ref<KRUi::Menu> destination_menu() {
    auto menu = KRLib::make_ref<KRUi::Menu>(KRUi::Menu::CheckSelected);
    menu->add(Item(KRUi::Value(std::string("Effect to")), 0, {Item::Type::Indented}));
    menu->separator();
    // The full list of an enumeration menu, less "--".
    ZEZuvu::Uix::EnumMenu all(nullptr, DestParam(), 0, 0);
    // Starts at 1 to leave out "--". With the heading at 0 and the separator at 1, destination 3
    // lands at index 4, the d + 1 that popupDestinations() counts on.
    for (std::size_t i = 1; i < all.entries.size(); ++i) menu->add(all.entries[i]);
    return menu;
}

// The sections in rows that wrap to the slot's width, so that the pane
// never has to scroll them sideways: as wide as the widest section at
// least, as tall as the rows they fall into.
class Sections final : public KRUi::Panel {
public:
    Sections()
        : KRUi::Panel(KRLib::make_ref<KRUi::WrapLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)),
                      KRUi::ResizeHorizontal) {}
    KRUi::Point scrollableMinimalSize() const override { return {cachedMinimalSize().x, 0}; }
};

KRLib::Ref<KRUi::Component> content_panel() { return KRLib::make_ref<Sections>(); }

KRLib::Ref<KRUi::FoldingPane> section(KRUi::Component& content, KRLib::Ref<KRUi::Component> inner,
                                      std::string const& title, KRUi::Tag tag) {
    auto pane = KRLib::make_ref<KRUi::FoldingPane>(std::move(inner), title, FoldLeft);
    pane->tag(tag);
    static_cast<KRUi::Component&>(*pane).saveable(true);
    content.addChild(pane);
    return pane;
}

KRLib::Ref<KRUi::TabbedPane> tabs(KRUi::Tag tag) {
    auto pane = KRLib::make_ref<KRUi::TabbedPane>(TabsTop);
    pane->tag(tag);
    static_cast<KRUi::Component&>(*pane).saveable(true);
    return pane;
}

} // namespace soundeditor_detail

// The content panel starts empty, which is what built() tests, so no section may be added before
// build() runs.
SoundEditor::SoundEditor(SlotEditor& slot, KRLib::Ref<QX::SoundParams> params)
    : KRUi::ScrollPane(soundeditor_detail::content_panel(), HorizontalFlag | AsNeededFlag), Controller(slot),
      params_(std::move(params)), menu_(soundeditor_detail::destination_menu()) {}

// The panels go while the sound and the controller they refer to are there.
SoundEditor::~SoundEditor() {
    // Members are destroyed before the ScrollPane base that holds the content. Left to that base,
    // the panels would go after params_ and menu_, while still holding references to the sound.
    prepared_.clear();
    if (KRUi::Component* panels = component()) panels->removeAll();
}

void SoundEditor::notify(KRUi::Event::Object const& e) {
    // Builds before passing the event on, so the base class handles this same recompute with the
    // sections in place.
    if (e.code == KRUi::Component::Recompute && visible() && frame() && !built()) build();
    KRUi::ScrollPane::notify(e);
}

void SoundEditor::build() {
    using namespace soundeditor_detail;
    KRUi::HoldStyling hold(*this);
    QX::SoundParams& sound = *params_;
    KRUi::Component& panel = content();
    panel.styleclass("sound-panel");

    section(panel, KRLib::make_ref<AegPanel>(*this, sound), "AEG", AegTag);

    auto filters = tabs(FilterTabsTag);
    filters->addTab(KRLib::make_ref<FilterPanel<ZEZuvu::Filters::Biquad::Params>>(
                        *this, sound, sound.filter1, std::uint32_t(Mapped::Filter_1_Cutoff)),
                    "BiQ");
    filters->addTab(KRLib::make_ref<FilterPanel<ZEZuvu::Filters::SvfLTP::Params>>(
                        *this, sound, sound.filter2, std::uint32_t(Mapped::Filter_2_Cutoff)),
                    "SVF");
    filters->addTab(KRLib::make_ref<FxPanel>(*this, sound), "FX");
    section(panel, filters, "Filter/FX/Send", FilterTag);

    // Numbered pages: the tab's number follows the pages already there.
    auto lfos = tabs(LfoTabsTag);
    // Each LFO owns eight consecutive targets, so the second page starts at Lfo_1_Mode + 8 and its
    // source is LFO1 + 1. Targets and sources must therefore follow the order of the array.
    for (std::size_t i = 0; i < sound.lfo.size(); ++i) {
        auto page = KRLib::make_ref<LfoPanel>(*this, sound, sound.lfo[i],
                                              std::uint32_t(Mapped::Lfo_1_Mode) + std::uint32_t(8 * i));
        lfos->addTab(page, "LFO " + std::to_string(lfos->count() + 1));
        addModMenu(*page, Modulation::Source(int(Modulation::Source::LFO1) + int(i)));
    }
    section(panel, lfos, "LFO", LfoTag);

    auto envs = tabs(EnvTabsTag);
    for (std::size_t i = 0; i < sound.env.size(); ++i) {
        auto page = KRLib::make_ref<EnvPanel>(*this, sound, sound.env[i],
                                              std::uint32_t(Mapped::Env_1_Amp) + std::uint32_t(11 * i));
        envs->addTab(page, "ENV " + std::to_string(envs->count() + 1));
        addModMenu(*page, Modulation::Source(int(Modulation::Source::ENV1) + int(i)));
    }
    for (std::size_t i = 0; i < sound.seq.size(); ++i) {
        // The step of 9 must match the divisor with which SeqPanel works its index back out of
        // this number.
        auto page = KRLib::make_ref<SeqPanel>(*this, sound, sound.seq[i],
                                              std::uint32_t(Mapped::Seq_1_Mode) + std::uint32_t(9 * i));
        // The envelopes already fill two tabs of this pane, so the first sequencer sees a count of
        // 2 and becomes "SEQ 1". Another number of envelopes would shift these titles.
        envs->addTab(page, "SEQ " + std::to_string(envs->count() - 1));
        addModMenu(*page, Modulation::Source(int(Modulation::Source::SEQ1) + int(i)));
    }
    section(panel, envs, "ENV", EnvTag);

    section(panel, KRLib::make_ref<ModPanel>(*this, sound), "Modulation", ModTag);
    panel.addChild(KRLib::make_ref<KRUi::HSpacer>(1000));
}

void SoundEditor::addModMenu(KRUi::Component& page, Modulation::Source source) {
    KRUi::Component* at = &page;
    page.mouseEvents().add([this, at, source](KRUi::MouseEvent& e) {
        // The sender test leaves presses on the page's child controls alone, so they can offer
        // menus of their own.
        if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right || e.sender != at)
            return;
        popupDestinations(*at, source, e);
    });
}

void SoundEditor::popupDestinations(KRUi::Component& page, Modulation::Source source, KRUi::MouseEvent& e) {
    KRUi::Menu& menu = *menu_;
    // All pages share this menu. Clearing the old choice keeps a dismissed popup from applying it
    // again, and the loop wipes the marks made for another source.
    menu.deselect();
    for (std::size_t i = FirstDestination; i < menu.entries.size(); ++i) {
        menu.entries[i]->types.erase(KRUi::Menu::Item::Type::Disabled);
        menu.entries[i]->types.erase(KRUi::Menu::Item::Type::Checked);
    }
    auto& entries = params_->entries;
    Modulation::Entry* free = nullptr;
    for (auto& entry : entries) {
        if (entry.source == source && entry.destination != Modulation::Dest::None) {
            // A destination this source already drives is ticked and disabled, so the same pair
            // cannot be added twice from here.
            auto& item = *menu.entries.at(std::size_t(entry.destination) + 1);
            item.types.insert(KRUi::Menu::Item::Type::Disabled);
            item.types.insert(KRUi::Menu::Item::Type::Checked);
        }
        if (!free && entry.off()) free = &entry;
    }
    // With every row in use no menu opens, and the press stays unconsumed.
    if (!free) return;
    KRUi::Frame* frame = page.frame();
    if (!frame) return;
    e.consumed = true;
    if (!menu.popup(frame, page.localToFrame(e.position))) return;
    KRUi::Menu::Item const* chosen = menu.selected();
    auto const* dest = chosen ? chosen->value.get<soundeditor_detail::DestParam>() : nullptr;
    if (!dest) return;
    // Anchors the sound before the transaction opens. The edit lasts to the end of the function,
    // so source and destination form one undo step; the row's other fields are not written here.
    select();
    Editing edit(slot(), Editor::State::ModMatrix);
    free->source = source;
    free->destination = Modulation::Dest(dest->value());
}

// Does nothing when the sound is already the anchor, and leaves the selection as it is when the
// program no longer holds the sound.
void SoundEditor::select() {
    SlotEditor& s = slot();
    auto const& sounds = s.program().sounds;
    if (s.sound().get() == params_.get()) return;
    for (std::size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i].get() == params_.get()) {
            s.sounds.insert_at(i, true);
            return;
        }
}

void SoundEditor::prepare(KRUi::WidgetEventSource& widget, Editor::State state) {
    prepared_.push_back(widget.addWidgetListener([this, state](KRUi::WidgetEvent& e) {
        if (e.code != KRUi::Event::EditBegin) return;
        // For ModEntry controls the tag is the row's index. Mappable controls carry a target
        // number there instead, but they register for Sound and so stop at select().
        if (state != Editor::State::ModEntry || !e.sender || e.sender->tag() < 0) return select();
        selectEntry(std::size_t(e.sender->tag()));
    }));
}

void SoundEditor::selectEntry(std::size_t index) {
    select();
    // An index past the last row still anchors the sound but leaves the entry selection alone.
    if (index < params_->entries.size()) slot().entries.insert_at(index, true);
}

void SoundEditor::keepSecondaryClick(KRUi::Component& field) {
    field.mouseEvents().add([](KRUi::MouseEvent& e) {
        // Consumes the press alone; the release and the click pass through untouched.
        if (e.code == KRUi::Event::MousePressed && e.buttons.button == KRUi::MouseButton::Right) e.consumed = true;
    });
}

// Only a release after a press here closes what the press opened.
void SoundEditor::bracket(KRUi::Component& view) {
    // The flag lives in the listener, one per view, and pairs each beginEdit with one endEdit: a
    // second press while open starts nothing, and a release whose press was elsewhere ends
    // nothing.
    view.mouseEvents().add([this, open = false](KRUi::MouseEvent& e) mutable {
        if (e.buttons.button != KRUi::MouseButton::Left) return;
        if (e.code == KRUi::Event::MousePressed && !open) {
            select();
            slot().beginEdit(Editor::State::Sound, "");
            open = true;
        } else if (e.code == KRUi::Event::MouseReleased && open) {
            open = false;
            slot().endEdit(Editor::State::Sound);
        }
    });
}

} // namespace QX::Ui
