/*
 * Builds a grid with one row per output bus, showing the layout the bus runs with beside the one
 * kept in the settings. Both icons read through models made of small lambdas, so neither holds a
 * copy of the layout. A click on the running icon picks the next supported layout, writes it to
 * the settings and then asks the plug-in to change the bus.
 */
#include "editor/effects/outputeditor.h"

#include "sampler/plugin.h"
#include "sampler/settings.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/valuemodel.h"

#include <stdexcept>

namespace QX::Ui {

namespace outputeditor_detail {

using ZEZuvu::BusMode;
using Scope = ZEZuvu::AudioPlugin::BusScope;

constexpr unsigned NameWidth = 6;
constexpr int SpacerWeight = 20;

// A layout as the icons show it: 0 "Mono", 1 "Stereo" (and wider).
long long shown(BusMode m) { return m == BusMode::Mono ? 0 : 1; }
// Not a full inverse of shown(): a layout wider than stereo shows as 1 and comes back as Stereo.
BusMode mode_of(long long shownIndex) { return shownIndex == 0 ? BusMode::Mono : BusMode::Stereo; }

template <class G, class S>
std::shared_ptr<KRUi::NumberModel> icon_model(G get, S set) {
    auto access = KRUi::make_get_set(std::move(get), std::move(set));
    return std::make_shared<KRUi::NumberModelImpl<decltype(access)>>(std::move(access), 0, 1, 0);
}

KRUi::GridBagContraints cell(int column, int row) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    return c;
}
// Names no cell, so the child lands after the one added before it; the order of the addChild calls
// sets the column.
KRUi::GridBagContraints next() { return KRUi::GridBagContraints{}; }
// Takes the spare width only: the spare height goes below the last row, so
// that the titles stay on the row over the first bus.
KRUi::GridBagContraints across() {
    KRUi::GridBagContraints c;
    c.weight = KRUi::Point(SpacerWeight, 0);
    return c;
}

} // namespace outputeditor_detail

// Wraps around: with Mono and Stereo supported, Stereo is the last match, the loop ends and Mono
// is returned. A mode not in the list also gives the first entry, and an empty list gives the mode
// back.
ZEZuvu::BusMode next_layout(ZEZuvu::BusMode mode, ZEZuvu::AudioPlugin::BusModes const& supported) {
    bool passed = false;
    for (ZEZuvu::BusMode m : supported) {
        if (passed) return m;
        passed = m == mode;
    }
    return supported.empty() ? mode : *supported.begin();
}

OutputEditor::OutputEditor(Editor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace outputeditor_detail;
    styleclass("output-editor");
    addChild(KRLib::make_ref<KRUi::Label>("Plugin"), std::any(cell(1, 0)), nullptr, true);
    addChild(KRLib::make_ref<KRUi::Label>("Settings"), std::any(next()), nullptr, true);
    addChild(KRLib::make_ref<KRUi::HSpacer>(SpacerWeight), std::any(across()), nullptr, true);

    Plugin& plugin = editor.plugin();
    QX::Settings& settings = editor.settings();
    auto busses = plugin.busses(Scope::Output);
    int row = 1;
    for (std::size_t r = 0; r < busses.size(); ++r, ++row) {
        // The model and the click handler keep this pointer, so the bus must outlive the editor's
        // icons.
        ZEZuvu::AudioPlugin::Bus* bus = &busses[r];
        addChild(KRLib::make_ref<KRUi::Label>(bus->name, NameWidth), std::any(cell(0, row)), nullptr, true);

        auto now = KRLib::make_ref<KRUi::MovieBitmap>(icon_model(
            [bus] { return shown(bus->mode); }, [](long long) -> void { throw std::runtime_error("read-only value"); }));
        now->styleclass(IconClass);
        addChild(now, std::any(next()), nullptr, true);

        // Settings from an older layout may list fewer outputs.
        auto kept = KRLib::make_ref<KRUi::MovieBitmap>(icon_model(
            [&settings, r] { return r < settings.outputModes.size() ? shown(settings.outputModes[r]) : 0; },
            [&settings, r](long long v) {
                // Fills the gap up to this bus: with one entry stored and r = 3, entries 1 to 3
                // are added as Stereo before entry 3 takes the value.
                if (settings.outputModes.size() <= r) settings.outputModes.resize(r + 1, BusMode::Stereo);
                settings.outputModes[r] = mode_of(v);
            }));
        kept->styleclass(IconClass);
        addChild(kept, std::any(next()), nullptr, true);

        bool const switchable = bus->supported.size() > 1;
        now->enabled(switchable);
        if (switchable) {
            // Plain pointers, since a counted reference held by the icon's own handler would keep
            // the icon alive.
            KRUi::MovieBitmap* shownNow = now.get();
            KRUi::MovieBitmap* shownKept = kept.get();
            clicks_.push_back(now->mouseEvents().add([&plugin, bus, shownNow, shownKept](KRUi::MouseEvent& e) {
                if (e.code != KRUi::Event::MouseClicked) return;
                BusMode const n = next_layout(bus->mode, bus->supported);
                // Stored before the plug-in is asked, so the choice stays in the settings even
                // when the change is refused; the running icon is redrawn only on success.
                shownKept->model()->typeValue(shown(n));
                shownKept->invalid();
                if (plugin.changeBusMode(*bus, n, std::nullopt)) shownNow->invalid();
            }));
        }
        current_.push_back(now.get());
        stored_.push_back(kept.get());
    }
    // The row is one past the last bus here, or 1 when there are none.
    addChild(KRLib::make_ref<KRUi::VSpacer>(SpacerWeight), std::any(cell(3, row)), nullptr, true);
}

OutputEditor::~OutputEditor() {
    // The handlers go before the icons they point to.
    clicks_.clear();
    removeAll();
}

} // namespace QX::Ui
