#pragma once
// The editor of one sound-parameter set: a scrolling stack of folding
// sections (amplitude envelope; filters, insert and sends; LFOs; envelopes
// and step sequencers; modulation matrix), built the first time the editor
// is shown. The editor is the one edit controller of all its panels: every
// control's gesture becomes one transaction of an editor state, so one
// drag, typed value or menu choice is one undo step. The LFO, envelope and
// sequencer pages carry a destination menu on the secondary button that
// fills the first free modulation row with the page's source. Main thread
// only; the render thread reads the fields the controls write.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "sampler/automationtargets.h"
#include "sampler/modentry.h"
#include "sampler/soundparams.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "ui/scrollpane.h"
#include "ui/textview.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace QX::Ui {

// Three- and four-character tags, the first character in the top byte.
constexpr KRUi::Tag tag3(char a, char b, char c) { return (a << 16) | (b << 8) | c; }
constexpr KRUi::Tag tag4(char a, char b, char c, char d) { return (a << 24) | (b << 16) | (c << 8) | d; }

class SoundEditor : public KRUi::ScrollPane, public WidgetController<QX::SoundParams, SlotEditor> {
public:
    using Controller = WidgetController<QX::SoundParams, SlotEditor>;

    class AegPanel;
    class EnvPanel;
    template <class P>
    class FilterPanel;
    class FxPanel;
    class LfoPanel;
    class SeqPanel;
    class ModPanel;
    class ModParam;

    // The tags under which sections and panes keep their view state.
    static constexpr KRUi::Tag AegTag = tag3('A', 'E', 'G');
    static constexpr KRUi::Tag FilterTag = tag4('F', 'I', 'L', 'T');
    static constexpr KRUi::Tag FilterTabsTag = tag4('F', 'I', 'T', 'A');
    static constexpr KRUi::Tag LfoTag = tag3('L', 'F', 'O');
    static constexpr KRUi::Tag LfoTabsTag = tag4('L', 'F', 'T', 'A');
    static constexpr KRUi::Tag EnvTag = tag3('E', 'N', 'V');
    static constexpr KRUi::Tag EnvTabsTag = tag4('E', 'N', 'T', 'A');
    static constexpr KRUi::Tag ModTag = tag3('M', 'O', 'D');

    // The destination menu: a heading, a separator, then destination d at d + 1.
    static constexpr std::size_t FirstDestination = 2;

    SoundEditor(SlotEditor& slot, KRLib::Ref<QX::SoundParams> params);
    ~SoundEditor() override;

    // Builds the sections on the first recompute while shown.
    void notify(KRUi::Event::Object const& e) override;
    // A secondary-button press on the page offers the destinations for the source.
    void addModMenu(KRUi::Component& page, Modulation::Source source);

    SlotEditor& slot() const noexcept { return editor(); }
    QX::SoundParams& params() const noexcept { return *params_; }
    KRUi::Menu& destinationMenu() const noexcept { return *menu_; }
    KRUi::Component& content() const { return *component(); }
    bool built() const { return content().hasChildren(); }

    // The key under which a control of this sound is mapped.
    mapping_key key(std::uint32_t target) const { return mapping_key{params_->uuid, target}; }

    // Registers a control. Before its gesture opens a transaction, this
    // sound becomes the anchor of the slot's sound selection, which the
    // transaction's snapshot covers.
    template <class W>
    KRLib::Ref<W> listen(KRLib::Ref<W> widget, Editor::State state) {
        prepare(*widget, state);
        return Controller::listen(std::move(widget), state);
    }
    // A control a MIDI controller or the host may drive, registered for the sound state.
    template <class W, class... Args>
    KRLib::Ref<W> mappable(std::uint32_t target, Args&&... args) {
        auto widget = make_mappable<W>(slot(), key(target), std::forward<Args>(args)...);
        if constexpr (std::is_base_of_v<KRUi::TextView, W>) keepSecondaryClick(*widget);
        return listen(std::move(widget), Editor::State::Sound);
    }
    // Brackets the presses and releases of the primary button on a view
    // (an envelope view) into one transaction of the sound state.
    void bracket(KRUi::Component& view);
    // Makes this sound the anchor of the slot's sound selection.
    void select();
    // Makes this sound and its modulation entry the anchors the entry's
    // edits are recorded for.
    void selectEntry(std::size_t index);

private:
    void build();
    void prepare(KRUi::WidgetEventSource& widget, Editor::State state);
    // A text field's own menu on the secondary press would hide the
    // mapping menu of the click that follows.
    static void keepSecondaryClick(KRUi::Component& field);
    void popupDestinations(KRUi::Component& page, Modulation::Source source, KRUi::MouseEvent& e);

    KRLib::Ref<QX::SoundParams> params_;
    KRLib::Ref<KRUi::Menu> menu_;
    std::vector<KRLib::notification_registration> prepared_;
};

} // namespace QX::Ui
