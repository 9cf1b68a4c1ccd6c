#include "editor/window/headpanel.h"

#include "editor/commands/bankcommands.h"
#include "editor/commands/maintenance.h"
#include "editor/commands/performancecommands.h"
#include "editor/window/midiselect.h"
#include "sampler/bank.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"
#include "sampler/soundenums.h"
#include "ui/layout.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

namespace {

using KRUi::GridBagContraints;

KRLib::Ref<KRUi::Component> caption(std::string const& text) { return KRLib::make_ref<KRUi::Label>(text); }

std::string quality_name(QX::Quality q) {
    ZEZuvu::EnumTable const& t = quality_table();
    for (std::size_t i = 0; i < t.values.size(); ++i)
        if (t.values[i] == int(q)) return std::string(t.names[i]);
    return "?";
}

// The editor's own commands for every one the caller left empty.
HeadCommands with_defaults(Editor& e, HeadCommands c) {
    auto fill = [](std::function<void()>& f, std::function<void()> d) {
        if (!f) f = std::move(d);
    };
    fill(c.showHelp, [&e] { showHelp(e); });
    fill(c.loadBank, [&e] { loadBank(e); });
    fill(c.clearBank, [&e] { clearBank(e); });
    fill(c.newPerformance, [&e] { newPerformance(e); });
    fill(c.duplicatePerformance, [&e] { duplicatePerformance(e); });
    fill(c.loadPerformance, [&e] { loadPerformance(e); });
    fill(c.deletePerformance, [&e] { deletePerformance(e); });
    fill(c.clearUndo, [&e] { clearUndo(e); });
    fill(c.deleteUnused, [&e] { deleteUnused(e); });
    if (!c.saveBank) c.saveBank = [&e](bool as) { saveBank(e, as); };
    if (!c.savePerformance) c.savePerformance = [&e](bool as) { savePerformance(e, as); };
    return c;
}

} // namespace

HeadPanel::HeadPanel(Editor& editor, MidiSelect& midi, Dimensions& size, HeadCommands commands)
    : KRUi::Panel({}, KRUi::ResizeHorizontal), editor_(editor), size_(size), commands_(with_defaults(editor, std::move(commands))) {
    styleid("head-panel");
    auto logo = KRLib::make_ref<KRUi::Label>("Quillo");
    logo->styleid("logo");
    addChild(logo);

    controls_ = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeNone);
    controls_->styleid("perf-controls");
    auto call = [this](std::function<void()> HeadCommands::*f) {
        return [this, f] {
            if (commands_.*f) (commands_.*f)();
        };
    };
    auto save = [this](std::function<void(bool)> HeadCommands::*f, bool as) {
        return [this, f, as] {
            if (commands_.*f) (commands_.*f)(as);
        };
    };
    command("help", "", "?", "Open the Quillo manual", call(&HeadCommands::showHelp), 2, 1);
    command("load", "bank", "Load", "Load bank", call(&HeadCommands::loadBank));
    command("save", "bank", "Save", "Save bank", save(&HeadCommands::saveBank, false));
    command("save-as", "bank", "Save as", "Save bank As...", save(&HeadCommands::saveBank, true));
    command("clear", "bank", "Clear", "Clear bank", call(&HeadCommands::clearBank));
    auto gap = KRLib::make_ref<KRUi::HSpacer>(10);
    controls_->addChild(gap, grid_place(7, 1), nullptr, true);
    command("new", "performance", "New", "New performance", call(&HeadCommands::newPerformance), 8, 1);
    command("duplicate", "performance", "Dup", "Duplicate performance", call(&HeadCommands::duplicatePerformance));
    command("load", "performance", "Load", "Load performance", call(&HeadCommands::loadPerformance));
    command("save", "performance", "Save", "Save performance", save(&HeadCommands::savePerformance, false));
    command("save-as", "performance", "Save as", "Save performance As...", save(&HeadCommands::savePerformance, true));
    command("delete", "performance", "Delete", "Delete performance", call(&HeadCommands::deletePerformance));

    // The bank's playback quality: each press steps to the next value.
    quality_ = &command("quality", "performance", quality_name(editor.bank().quality), "Playback quality",
                        [this] { stepQuality(); });

    auto midiModel = flag_model([&midi] { return midi.enabled(); }, [&midi](bool on) { midi.enabled(on); });
    auto midiSwitch = KRLib::make_ref<KRUi::Button>(midiModel, caption("MIDI"), KRUi::Button::Toggle);
    midiSwitch->styleid("midi-select");
    midiSwitch->tooltip("Enable MIDI select");
    midiSwitch->tag(four_cc("MISE"));
    midiSwitch->saveable(true);
    controls_->addChild(midiSwitch, grid_place(15, 1), nullptr, true);
    buttons_.push_back(midiSwitch.get());

    KRUi::Undo::Queue& queue = editor.queue();
    command("undo", "", "Undo", "Undo last edit", [&queue] {
        if (queue.hasUndo()) queue.undo();
    });
    command("redo", "", "Redo", "Redo last edit", [&queue] {
        if (queue.hasRedo()) queue.redo();
    });
    command("kill-all", "performance", "Panic", "MIDI panic - kill all voices", [this] { killAllVoices(editor_); });

    // The active performance: previous, name, next.
    auto selector = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::FlowLayout>(KRUi::Align(9), 2, KRUi::Point()),
                                                 KRUi::ResizeHorizontal);
    selector->styleid("perf-selector");
    selector->tooltip("Active performance");
    auto prev = KRLib::make_ref<KRUi::Button>(caption("<"), KRUi::Button::Standard);
    prev->styleid("perf-previous");
    prev->addActionListener([this] { stepPerformance(-1); });
    auto name = KRLib::make_ref<KRUi::Label>("", 24);
    name->styleid("perf-name");
    perfName_ = name.get();
    auto next = KRLib::make_ref<KRUi::Button>(caption(">"), KRUi::Button::Standard);
    next->styleid("perf-next");
    next->addActionListener([this] { stepPerformance(1); });
    selector->addChild(prev);
    selector->addChild(name);
    selector->addChild(next);
    controls_->addChild(selector, grid_place(1, 0, 15), nullptr, true);

    // The three editor sizes: exactly one is on, the one of the current size.
    auto group = KRLib::make_ref<KRUi::ButtonGroup>();
    static char const* const ids[] = {"ui-minimal", "ui-medium", "ui-large"};
    static char const* const captions[] = {"S", "M", "L"};
    static char const* const tags[] = {"MINI", "MEDI", "LARG"};
    for (int v = 0; v < 3; ++v) {
        auto model = flag_model([this, v] { return size_.value == v; }, [this, v](bool on) {
            if (on && size_.value != v) sizeChosen(v);
        });
        auto b = KRLib::make_ref<KRUi::Button>(model, caption(captions[v]), KRUi::Button::Standard);
        b->styleid(ids[v]);
        b->tag(four_cc(tags[v]));
        b->saveable(true);
        controls_->addChild(b, grid_place(16 + v, 0), nullptr, true);
        b->group(group);
        sizes_.push_back(b.get());
        sizeModels_.push_back(model);
    }
    addChild(controls_);

    auto meters = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    meters->styleid("perf-vu-panel");
    auto info = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::StackLayout>(), KRUi::ResizeBoth);
    // Outside a bundle there is no version text: the numbers stand in.
    KRLib::ProductInfo const& product = editor.plugin().product();
    std::string const text = !product.versionText.empty()
                                 ? product.versionText
                                 : std::to_string(product.major) + "." + std::to_string(product.minor) + "." +
                                       std::to_string(product.patch);
    // A fixed width keeps the bar's layout the same whatever the build.
    auto version = KRLib::make_ref<KRUi::Label>(text, 20);
    version->styleid("version-label");
    version_ = version.get();
    info->addChild(version);
    meters->addChild(info);
    addChild(meters);

    events_ = editor.events().add([this](Editor::Event const&) { refresh(); });
    queue_ = queue.listeners().add([this](KRUi::Undo::QueueEvent const&) {
        refresh();
        refreshTooltips();
    });
    perfs_ = editor.perfs().add([this](Editor::PerformanceSelection&) { refresh(); });
    refresh();
}

HeadPanel::~HeadPanel() { open_.reset(); }

KRUi::Button& HeadPanel::command(std::string const& id, std::string const& cls, std::string const& text,
                                 std::string const& tip, std::function<void()> action, std::optional<int> column,
                                 std::optional<int> row) {
    auto b = KRLib::make_ref<KRUi::Button>(caption(text), KRUi::Button::Standard);
    b->styleid(id);
    if (!cls.empty()) b->styleclass(cls);
    b->tooltip(tip);
    b->addActionListener(std::move(action));
    GridBagContraints c;
    if (column) c = grid_place(*column, row.value_or(1));
    controls_->addChild(b, c, nullptr, true);
    buttons_.push_back(b.get());
    return *b;
}

KRUi::Button& HeadPanel::button(std::string const& id, std::string const& cls) const {
    for (KRUi::Button* b : buttons_) {
        if (b->styleid() != id) continue;
        auto classes = b->styleclass();
        bool const performance = std::find(classes.begin(), classes.end(), "performance") != classes.end();
        bool const bank = std::find(classes.begin(), classes.end(), "bank") != classes.end();
        if (cls.empty() ? !performance && !bank : std::find(classes.begin(), classes.end(), cls) != classes.end())
            return *b;
    }
    throw std::out_of_range("no button " + id + " " + cls);
}

// The bindings of the bar: what may be saved, undone or redone, and the
// names of the active performance and the bank's quality.
void HeadPanel::refresh() {
    KRUi::Undo::Queue& q = editor_.queue();
    button("save", "bank").enabled(editor_.bank().modified());
    button("save", "performance").enabled(editor_.performance().modified());
    button("undo").enabled(q.hasUndo());
    button("redo").enabled(q.hasRedo());
    std::string const name = editor_.performance().active() ? editor_.performance().name : std::string("-");
    if (perfName_->text() != name) perfName_->text(name);
    std::string const quality = quality_name(editor_.bank().quality);
    auto* label = dynamic_cast<KRUi::Label*>(quality_->content());
    if (label && label->text() != quality) label->text(quality);
    for (auto const& m : sizeModels_) m->sendValue();
}

void HeadPanel::refreshTooltips() {
    KRUi::Undo::Queue& q = editor_.queue();
    button("undo").tooltip(q.hasUndo() ? "Undo " + q.undoName() : "Undo last edit");
    button("redo").tooltip(q.hasRedo() ? "Redo " + q.redoName() : "Redo last edit");
}

void HeadPanel::stepPerformance(int by) {
    auto const& list = editor_.bank().performances;
    if (list.empty()) return;
    std::ptrdiff_t at = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == editor_.bank().current.get()) at = std::ptrdiff_t(i);
    const auto n = std::ptrdiff_t(list.size());
    const std::size_t next = std::size_t(((at + by) % n + n) % n);
    Editing e(editor_, Editor::State::BankParams);
    editor_.perfs().insert_at(next, true);
}

void HeadPanel::stepQuality() {
    ZEZuvu::EnumTable const& t = quality_table();
    std::size_t at = 0;
    for (std::size_t i = 0; i < t.values.size(); ++i)
        if (t.values[i] == int(editor_.bank().quality)) at = i;
    Editing e(editor_, Editor::State::BankParams, "Quality");
    editor_.bank().quality = QX::Quality(t.values[(at + 1) % t.values.size()]);
    editor_.notify(Editor::State::BankParams, Editor::EditChange);
}

void HeadPanel::sizeChosen(int value) {
    Editing e(editor_, Editor::State::Settings);
    size_.value = value;
}

} // namespace QX::Ui
