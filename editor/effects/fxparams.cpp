// The parameter panel of an effect slot: one control per parameter of the
// slot's unit, chosen by the parameter's kind (switches, then menus, then
// dials over text sliders), and the delay's tempo-synced lengths that take
// the place of its times while it is synchronised. Every control shows its
// value at rest: a switch by its light, a dial and a menu by the text under
// its name, which stands above it in one size for all.
#include "editor/effects/fxeditor.h"

#include "editor/window/models.h"
#include "plugin/beat.h"
#include "plugin/uikit/labeled.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/plugin.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace QX::Ui {

namespace fxparams_detail {

using Kind = ZEZuvu::VParam::Kind;
using Model = ZEZuvu::PollingValueModel<ZEZuvu::Uix::VParamModelImpl<ZEZuvu::VParam&>, ZEZuvu::PollSource>;

constexpr unsigned Width = 5, LevelWidth = 4;
constexpr KRUi::StyleFlags Toggle = KRUi::Button::Toggle;
// A column holds a name, a dial over two rows and the value under it; or
// switches and menus (a name over a menu), top to bottom.
constexpr int Rows = 4;
constexpr int DialRow = 1, ValueRow = 3;
constexpr std::size_t DelayTimeLeft = 4, DelayTimeRight = 5, DelayBeatLeft = 6, DelayBeatRight = 7;
constexpr std::size_t DelaySync = 2, DelaySplit = 10;
constexpr std::size_t BeatSection = 16;

// Two letters, the digits "00", plus the parameter's index.
constexpr KRUi::Tag tag(char a, char b, std::size_t index) {
    return KRUi::Tag((std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
                      std::uint32_t('0') << 8 | std::uint32_t('0')) +
                     std::uint32_t(index));
}
constexpr KRUi::Tag dialTag(std::size_t i) { return tag('D', 'I', i); }
constexpr KRUi::Tag sliderTag(std::size_t i) { return tag('T', 'X', i); }
constexpr KRUi::Tag switchTag(std::size_t i) { return tag('S', 'W', i); }
constexpr KRUi::Tag menuTag(std::size_t i) { return tag('M', 'E', i); }
constexpr KRUi::Tag nameTag(std::size_t i) { return tag('N', 'A', i); }

KRUi::GridBagContraints at(int column, int row, int rows = 1) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {1, rows};
    return c;
}

std::string tip(QX::Effect const& effect, std::size_t index) {
    std::string const& t = effect.tooltip(index);
    return t.empty() ? std::string(effect.param(index).name()) : t;
}

// How many values an enumeration has: its positions run from its minimum
// to its maximum.
long long value_count(ZEZuvu::VParam::Info const& info) {
    return ZEZuvu::detail::from_variant<long long>(info.max) - ZEZuvu::detail::from_variant<long long>(info.min) + 1;
}

// The texts of an enumeration's values, read by setting the parameter to
// each one under the plug-in's lock (so that no block renders with them)
// and setting it back before the lock goes.
std::vector<std::string> value_texts(Plugin& plugin, ZEZuvu::VParam& p) {
    std::vector<std::string> texts;
    std::lock_guard lock(plugin.processLock);
    ZEZuvu::ValueVariant const kept = p.value();
    for (long long i = 0, n = value_count(p.info()); i < n; ++i) {
        p.value(ZEZuvu::ValueVariant(std::int64_t(i)));
        std::ostringstream out;
        p.print(out);
        texts.push_back(out.str());
    }
    p.value(kept);
    return texts;
}

// The panel of one build; it keeps what lives as long as its controls.
class ControlsPanel final : public KRUi::Panel {
public:
    using KRUi::Panel::Panel;
    void keep(std::shared_ptr<void> held) { held_.push_back(std::move(held)); }

private:
    std::vector<std::shared_ptr<void>> held_;
};

// The grid of one build: a cursor of columns, each switches and menus in
// rows of four, each number its name over a dial over two rows with its
// slider below.
struct Builder {
    FXEditor& editor;
    QX::Effect& effect;
    KRUi::Panel& panel;
    bool usable;
    int column = 0, row = 0;

    std::shared_ptr<Model> model(std::size_t i) {
        return std::make_shared<Model>(editor.editor().poller(), effect.param(i));
    }
    template <class C>
    C& put(KRLib::Ref<C> c, std::size_t i, KRUi::Tag t, KRUi::GridBagContraints where) {
        c->tag(t);
        c->tooltip(tip(effect, i));
        c->enabled(usable);
        c->visible(usable);
        editor.listen(c, Editor::State::Effects);
        panel.addChild(c, std::any(where), nullptr, true);
        return *c;
    }
    KRLib::Ref<KRUi::Dial> dial(std::size_t i, std::shared_ptr<Model> m) {
        mapping_key const key{effect.uuid, std::uint32_t(i)};
        return make_mappable<KRUi::Dial>(editor.editor(), key, std::shared_ptr<KRUi::NumberModel>(std::move(m)));
    }

    void name(std::size_t i, KRUi::GridBagContraints where) {
        auto label = KRLib::make_ref<KRUi::Label>(std::string(effect.param(i).name()));
        label->styleclass("fx-param-name");
        label->tag(nameTag(i));
        label->tooltip(tip(effect, i));
        label->enabled(usable);
        label->visible(usable);
        panel.addChild(label, std::any(where), nullptr, true);
    }
    void number(std::size_t i) {
        auto m = model(i);
        name(i, at(column, 0));
        put(dial(i, m), i, dialTag(i), at(column, DialRow, 2));
        put(KRLib::make_ref<KRUi::TextSlider>(m, Width, KRUi::StyleFlag::DoubleClick), i, sliderTag(i),
            at(column, ValueRow));
        next();
    }
    void choice(std::size_t i, ZEZuvu::VParam::Info const& info) {
        auto m = model(i);
        std::string const title(effect.param(i).name());
        if (info.kind == Kind::Boolean) {
            put(KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ValueModel>(m), title, Width, Toggle), i,
                switchTag(i), at(column, row));
        } else if (value_count(info) == 2) {
            put(KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ValueModel>(m),
                                              KRLib::make_ref<KRUi::Label>(title, Width), Toggle),
                i, switchTag(i), at(column, row));
        } else {
            if (row + 1 == Rows) next();
            name(i, at(column, row++));
            auto menu = KRLib::make_ref<KRUi::Menu>(std::shared_ptr<KRUi::ValueModel>(m), Width, KRUi::Menu::CheckSelected);
            for (std::string const& text : value_texts(editor.editor().plugin(), effect.param(i)))
                menu->add(KRUi::Menu::Item(KRUi::Value(text), 0));
            put(menu, i, menuTag(i), at(column, row));
        }
        if (++row == Rows) next();
    }
    void next() {
        row = 0;
        ++column;
    }
    // The delay's lengths lie in the cells of the sliders of its times.
    void beat(std::size_t i) {
        auto menu = KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(std::shared_ptr<KRUi::ValueModel>(model(i)),
                                                           ZEZuvu::SyncBeat(), Width, KRUi::Menu::CheckSelected);
        menu->splitCount = BeatSection;
        put(menu, i, menuTag(i), at(int(i) - 5, ValueRow));
    }
};

// Shows the beat lengths instead of the times while the delay follows the
// tempo; the right side's controls work only while the sides are split.
void bindDelay(FXEditor& editor, ControlsPanel& panel, QX::Effect& effect) {
    using Pair = std::pair<bool, bool>;
    auto on = [unit = effect.shared_unit()](std::size_t i) {
        return std::visit([](auto v) { return v != 0; }, unit->param(i).value());
    };
    auto binding = std::make_shared<ChangeBinding<std::function<Pair()>, Pair>>(
        std::function<Pair()>([on] { return Pair{on(DelaySync), on(DelaySplit)}; }), Pair{false, false});
    for (std::size_t i : {DelaySync, DelaySplit})
        if (auto* sw = dynamic_cast<KRUi::Button*>(panel.childTagged(switchTag(i))))
            if (sw->bound()) binding->bind(*sw->bound());
    {
        auto apply = binding->binder([](KRUi::Component& c, Pair const& state) {
            auto const [sync, split] = state;
            const std::uint32_t t = c.tag();
            const bool left = t == dialTag(DelayTimeLeft) || t == sliderTag(DelayTimeLeft) || t == menuTag(DelayBeatLeft);
            const bool beat = t == menuTag(DelayBeatLeft) || t == menuTag(DelayBeatRight);
            const bool slider = t == sliderTag(DelayTimeLeft) || t == sliderTag(DelayTimeRight);
            if (beat) c.visible(sync);
            if (slider) c.visible(!sync);
            c.enabled((beat ? sync : !sync) && (split || left));
        });
        for (KRUi::Tag t : {dialTag(DelayTimeLeft), dialTag(DelayTimeRight), sliderTag(DelayTimeLeft),
                            sliderTag(DelayTimeRight), menuTag(DelayBeatLeft), menuTag(DelayBeatRight)})
            if (KRUi::Component* c = panel.childTagged(t)) apply(KRLib::Ref<KRUi::Component>(c));
    }
    panel.keep(std::move(binding));
    (void)editor;
}

// The wet (0) or dry (1) level in the head row: its dial and the value
// under it in the places kept for them, shown with their name only while
// the slot holds an effect.
void level(Builder& b, std::size_t i) {
    KRUi::Component& head = b.editor.head();
    auto m = b.model(i);
    auto dial = b.dial(i, m);
    dial->styleclass("small");
    auto value = KRLib::make_ref<KRUi::TextSlider>(m, LevelWidth, KRUi::StyleFlag::DoubleClick);
    bool const wet = i == 0;
    for (auto [c, place] : {std::pair{KRLib::Ref<KRUi::Component>(dial), wet ? FXEditor::WetTag : FXEditor::DryTag},
                            std::pair{KRLib::Ref<KRUi::Component>(value), wet ? FXEditor::WetValueTag : FXEditor::DryValueTag}}) {
        c->tag(place);
        c->tooltip(tip(b.effect, i));
        c->enabled(b.usable);
        c->visible(b.usable);
        if (KRUi::Component* old = head.descendantTagged(place)) old->parent()->replaceChild(c, old);
    }
    b.editor.listen(dial, Editor::State::Effects);
    b.editor.listen(value, Editor::State::Effects);
    head.childTagged(wet ? FXEditor::WetLabelTag : FXEditor::DryLabelTag)->visible(b.usable);
}

} // namespace fxparams_detail

void build_fx_controls(FXEditor& editor) {
    using namespace fxparams_detail;
    QX::Effect& effect = editor.effect();
    auto grid = KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5));
    auto panel = KRLib::make_ref<ControlsPanel>(grid, KRUi::ResizeBoth);
    Builder b{editor, effect, *panel, !effect.empty()};

    std::vector<std::pair<ZEZuvu::VParam::Info, std::size_t>> params;
    for (std::size_t i = 0; i < effect.num_params(); ++i) params.emplace_back(effect.param(i).info(), i);
    auto choice = [](auto const& p) { return p.first.kind >= Kind::Enumeration; };
    auto firstChoice = std::stable_partition(params.begin(), params.end(), choice);
    std::stable_partition(params.begin(), firstChoice, [](auto const& p) { return p.first.kind == Kind::Boolean; });

    bool const delay = effect.type() == QX::Effect::Type::Delay;
    if (delay) {
        std::erase_if(params, [](auto const& p) { return p.second == DelayBeatLeft || p.second == DelayBeatRight; });
        b.beat(DelayBeatLeft);
        b.beat(DelayBeatRight);
    }

    for (auto const& [info, i] : params) {
        if (i < 2) {
            level(b, i);
        } else if (info.kind <= Kind::Integer) {
            b.number(i);
        } else {
            b.choice(i, info);
        }
    }
    if (b.row != 0) ++b.column;
    KRUi::GridBagContraints rest = at(b.column, 0);
    rest.weight = KRUi::Point(20, 0);
    panel->addChild(KRLib::make_ref<KRUi::HSpacer>(1), std::any(rest), nullptr, true);
    grid->includeHidden = true;
    if (delay) bindDelay(editor, *panel, effect);

    panel->tag(FXEditor::ControlsTag);
    panel->styleclass("fx-controls");
    if (KRUi::Component* old = editor.childTagged(FXEditor::ControlsTag)) editor.replaceChild(panel, old);
    else editor.addChild(panel);
}

} // namespace QX::Ui
