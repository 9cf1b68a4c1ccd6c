#include "editor/window/headpanel.h"

#include "editor/commands/bankcommands.h"
#include "editor/commands/maintenance.h"
#include "editor/commands/performancecommands.h"
#include "editor/core/selectionlistmodel.h"
#include "editor/widgets/namecells.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/levelmeters.h"
#include "editor/window/midiselect.h"
#include "plugin/uikit/dropdownspinner.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/bank.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

ZEZuvu::EnumTable const& dimensions_table() {
    static const std::array<int, 3> values{Dimensions::Minimal, Dimensions::Medium, Dimensions::Large};
    static const std::array<std::string_view, 3> names{"Minimal", "Medium", "Large"};
    static const ZEZuvu::EnumTable table{values, names};
    return table;
}

namespace {

// The head bar's commands, with a frame around the bank's and around the
// performance's buttons: the two groups share their Load, Save and Save as
// faces, and the frames tell a person which is which at a glance.
class FramedControls final : public KRUi::Panel {
public:
    static constexpr double Out = 2, Radius = 4;
    static constexpr KRUi::Color Edge{74, 82, 96, 255};

    using KRUi::Panel::Panel;

    // Where the group of buttons of that style class lies, in this panel.
    KRUi::Rect group(std::string const& styleClass) const {
        KRUi::Rect r;
        bool any = false;
        for (auto const& c : children()) {
            auto const classes = c->styleclass();
            bool const member = std::find(classes.begin(), classes.end(), styleClass) != classes.end() &&
                                c->styleid() != "quality" && c->styleid() != "kill-all";
            if (!member || !c->visible()) continue;
            if (any) r.unite(c->area());
            else r = c->area();
            any = true;
        }
        return any ? KRUi::Rect(r.left - Out, r.top - Out, r.right + Out, r.bottom + Out) : KRUi::Rect();
    }

protected:
    void paintComponent(KRUi::Graphics& g) override {
        KRUi::Panel::paintComponent(g);
        g.strokeColor(Edge);
        g.lineWidth(1);
        for (char const* group_class : {"bank", "performance"}) {
            KRUi::Rect const r = group(group_class);
            if (r.empty()) continue;
            g.drawRect(KRUi::RoundedRect{KRUi::Rect(r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5),
                                         KRUi::Point(Radius, Radius)},
                       KRUi::Stroked);
        }
    }
};

// The word on a command button, until a skin gives it its picture.
KRLib::Ref<KRUi::Component> caption(std::string const& text) { return KRLib::make_ref<KRUi::Label>(text); }

// Where the first line ends with the window's own buttons.
constexpr int WindowColumn = 3;

// Spinner flag: the two arrows one above the other at the left.
constexpr KRUi::StyleFlags ArrowsLeft = 8;
// Digits of the performance numbers while "showProgramNumbers" is on.
constexpr unsigned PerformanceDigits = 3;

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

// The bank's playback quality, read again at every poll of the editor.
std::shared_ptr<KRUi::ValueModel> quality_model(Editor& editor) {
    auto get = [&editor] { return QualityParam(int(editor.bank().quality)); };
    auto set = [&editor](QualityParam q) {
        // The render thread reads the bank's quality.
        std::lock_guard lock(editor.plugin().processLock);
        editor.bank().quality = QX::Quality(q.value());
    };
    using Access = decltype(KRUi::make_get_set(get, set));
    using Polled = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<Access>, ZEZuvu::PollSource>;
    return std::make_shared<Polled>(editor.poller(), KRUi::make_get_set(get, set));
}

// The names of the bank's performances. The shown row is drawn again when
// a performance or the settings changed (a name, the numbering), and when an
// edit of anything the performance holds (a slot, its program, the waves it
// plays) changed its modified mark, for as long as the list lives: its own
// listener list keeps the subscription.
std::shared_ptr<KRUi::ListModel> performance_list(Editor& editor) {
    std::shared_ptr<KRUi::ListModel> model = performance_names(editor);
    KRUi::ListModel* raw = model.get();
    auto marked = std::make_shared<std::optional<bool>>();
    auto subscription = std::make_shared<KRLib::notification_registration>(
        editor.events().add([raw, &editor, marked](Editor::Event const& e) {
            if (e.code != Editor::EditChange) return;
            auto& perfs = editor.perfs();
            bool const modified = editor.performance().modified();
            bool const markMoved = *marked != modified;
            *marked = modified;
            if (e.state == Editor::State::PerformanceList || e.state == Editor::State::Bank) {
                // A list edit (a performance deleted or added) or a new bank
                // (a load, "Clear") leaves the selection's position on
                // whatever moved there: it names the active performance
                // again, and the row it shows is told of its new name.
                QX::Bank& bank = editor.bank();
                auto const* list = perfs.container();
                bool const stale = perfs.empty() || !list || std::size_t(perfs.anchor()) >= list->size() ||
                                   (*list)[std::size_t(perfs.anchor())].get() != bank.current.get();
                if (stale) perfs.reset(bank.performances, bank.current);
            } else if (e.state != Editor::State::Performance && e.state != Editor::State::Settings && !markMoved) {
                return;
            }
            const KRUi::Row row = perfs.empty() ? KRUi::NoRow : KRUi::Row(perfs.anchor());
            const KRUi::Value shown = row < raw->rows() ? raw->value(row) : KRUi::Value();
            KRUi::ListModelEvent const changed{raw, KRUi::ListModel::Changed, row, &shown, {}};
            raw->listeners().notify(changed);
        }));
    (void)model->listeners().add([subscription](KRUi::ListModelEvent const&) {});
    return model;
}

} // namespace

HeadPanel::HeadPanel(Editor& editor, MidiSelect& midi, Dimensions& size, HeadCommands commands)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeHorizontal),
      WidgetController(editor), editor_(editor), size_(size),
      commands_(with_defaults(editor, std::move(commands))) {
    styleid("head-panel");
    auto logo = KRLib::make_ref<KRUi::Label>("Quillo");
    logo->styleid("logo");
    addChild(logo, grid_place(0, 0), nullptr, true);

    controls_ = KRLib::make_ref<FramedControls>(
        KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeNone);
    controls_->styleid("perf-controls");
    buildActions();
    command("help", "", "?", "Open the Quillo manual", [this] { commands_.showHelp(); });
    command("load", "bank", "Load", "Load bank", [this] { commands_.loadBank(); });
    command("save", "bank", "Save", "Save bank", [this] { commands_.saveBank(false); });
    command("save-as", "bank", "Save as", "Save bank As...", [this] { commands_.saveBank(true); });
    command("clear", "bank", "Clear", "Clear bank", [this] { commands_.clearBank(); });
    controls_->addChild(KRLib::make_ref<KRUi::HSpacer>(10), grid_place(7, 1), nullptr, true);
    command("new", "performance", "New", "New performance", [this] { commands_.newPerformance(); }, grid_place(8, 1));
    command("duplicate", "performance", "Dup", "Duplicate performance", [this] { commands_.duplicatePerformance(); });
    command("load", "performance", "Load", "Load performance", [this] { commands_.loadPerformance(); });
    command("save", "performance", "Save", "Save performance", [this] { commands_.savePerformance(false); });
    command("save-as", "performance", "Save as", "Save performance As...", [this] { commands_.savePerformance(true); });
    command("delete", "performance", "Delete", "Delete performance", [this] { commands_.deletePerformance(); });

    auto quality = listen(KRLib::make_ref<QualityMenu>(quality_model(editor), editor, KRUi::StyleFlags(0)),
                          Editor::State::BankParams);
    quality->styleid("quality");
    quality->styleclass({KRUi::Menu::StyleClass, KRUi::Menu::FieldClass, QualityMenu::Class, "performance"});
    quality_ = quality.get();
    controls_->addChild(quality, {}, nullptr, true);

    // Not an edit: the switch is the editor's, not the bank's.
    auto midiModel = flag_model([&midi] { return midi.enabled(); }, [&midi](bool on) { midi.enabled(on); });
    auto midiSwitch = KRLib::make_ref<KRUi::Button>(midiModel, caption("MIDI"), KRUi::Button::Toggle);
    midiSwitch->styleid("midi-select");
    midiSwitch->tooltip("Enable MIDI select");
    midiSwitch->tag(four_cc("MISE"));
    midiSwitch->saveable(true);
    controls_->addChild(midiSwitch, grid_place(15, 1), nullptr, true);
    buttons_.push_back(midiSwitch);

    KRUi::Undo::Queue& queue = editor.queue();
    command("undo", "", "Undo", "Undo last edit", [&queue] {
        if (queue.hasUndo()) queue.undo();
    });
    command("redo", "", "Redo", "Redo last edit", [&queue] {
        if (queue.hasRedo()) queue.redo();
    });
    command("kill-all", "performance", "Panic", "MIDI panic - kill all voices", [this] { killAllVoices(editor_); });

    buildPerformances();

    // The three editor sizes: exactly one is on, the one of the current size.
    auto group = KRLib::make_ref<KRUi::ButtonGroup>();
    static char const* const ids[] = {"ui-minimal", "ui-medium", "ui-large"};
    static char const* const tags[] = {"MINI", "MEDI", "LARG"};
    static char const* const captions[] = {"S", "M", "L"};
    for (int v = 0; v < 3; ++v) {
        auto model = flag_model([this, v] { return size_.value() == v; }, [this, v](bool on) {
            if (on) size_.value(v);
        });
        auto b = listen(KRLib::make_ref<KRUi::Button>(model, caption(captions[v]), KRUi::Button::Standard),
                        Editor::State::Settings);
        b->styleid(ids[v]);
        b->tag(four_cc(tags[v]));
        b->saveable(true);
        controls_->addChild(b, v == 0 ? grid_place(16, 0) : KRUi::GridBagContraints(), nullptr, true);
        b->group(group);
        buttons_.push_back(b);
        sizeModels_.push_back(model);
    }
    addChild(controls_, grid_place(1, 0), nullptr, true);
    // The window's own buttons come at the right end of the first line.
    addChild(KRLib::make_ref<KRUi::HSpacer>(10), grid_place(2, 0), nullptr, true);
    buildMeters();

    events_ = editor.events().add([this](Editor::Event const&) { refresh(); });
    queue_ = queue.listeners().add([this](KRUi::Undo::QueueEvent const&) {
        refresh();
        refreshTooltips();
    });
    perfs_ = editor.perfs().add([this](Editor::PerformanceSelection&) { refresh(); });
    refresh();
}

HeadPanel::~HeadPanel() = default;

void HeadPanel::buildActions() {
    KRUi::Undo::Queue& queue = editor_.queue();
    Editor& e = editor_;
    struct Entry {
        char const* text;
        std::function<void()> run;
        std::function<bool()> enabled;
    };
    std::vector<Entry> const entries = {
        {"Undo", [&queue] { if (queue.hasUndo()) queue.undo(); }, [&queue] { return queue.hasUndo(); }},
        {"Redo", [&queue] { if (queue.hasRedo()) queue.redo(); }, [&queue] { return queue.hasRedo(); }},
        {nullptr, {}, {}},
        {"Load bank", [this] { commands_.loadBank(); }, {}},
        {"Save bank", [this] { commands_.saveBank(false); }, [&e] { return e.bank().modified(); }},
        {"Save bank as...", [this] { commands_.saveBank(true); }, {}},
        {nullptr, {}, {}},
        {"New performance", [this] { commands_.newPerformance(); }, {}},
        {"Load performance", [this] { commands_.loadPerformance(); }, {}},
        {"Duplicate performance", [this] { commands_.duplicatePerformance(); }, {}},
        {"Save performance", [this] { commands_.savePerformance(false); }, [&e] { return e.performance().modified(); }},
        {"Save performance as...", [this] { commands_.savePerformance(true); }, {}},
        {"Delete performance", [this] { commands_.deletePerformance(); }, {}},
        {nullptr, {}, {}},
        {"Clear bank", [this] { commands_.clearBank(); }, {}},
        {"Clear undo queue", [this] { commands_.clearUndo(); }, {}},
        {"Delete unused", [this] { commands_.deleteUnused(); }, {}},
    };
    std::vector<KRUi::Menu::Item> items;
    for (Entry const& entry : entries) {
        if (!entry.text) {
            items.emplace_back(std::set<KRUi::Menu::Item::Type>{KRUi::Menu::Item::Type::Separator});
            continue;
        }
        KRUi::Menu::Item item(entry.text, entry.run);
        item.enabled = entry.enabled;
        items.push_back(std::move(item));
    }
    auto menu = KRLib::make_ref<ActionMenu>(items);
    actions_ = menu.get();
    controls_->addChild(menu, grid_place(1, 1), nullptr, true);
}

void HeadPanel::buildPerformances() {
    auto names = performance_list(editor_);
    auto rows = std::make_shared<SelectionRows<Editor::PerformanceSelection>>(editor_.perfs());
    auto modified = [this](KRUi::Row row) {
        auto const& list = editor_.bank().performances;
        return row < list.size() && list[std::size_t(row)]->modified();
    };
    auto digits = [this] { return editor_.settings().showProgramNumbers ? PerformanceDigits : 0u; };
    auto selector =
        listen(KRLib::make_ref<ZEZuvu::Uix::DropdownSpinner>(names, rows, std::make_shared<NameCells>(modified, digits),
                                                             0, ArrowsLeft),
               Editor::State::BankParams);
    selector->styleid("perf-selector");
    selector->tooltip("Active performance");
    performances_ = selector.get();
    controls_->addChild(selector, grid_place(1, 0, 15), nullptr, true);
}

void HeadPanel::buildMeters() {
    auto meters = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    meters->styleid("perf-vu-panel");
    auto area = KRLib::make_ref<LevelMeters>(editor_.plugin());
    meters_ = area.get();
    meters->addChild(area);
    auto info = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::StackLayout>(), KRUi::ResizeBoth);
    KRLib::ProductInfo const& product = editor_.plugin().product();
    // The bar shows the version as a user reads it; the build's day and
    // minute, which tell builds of one version apart, are in the tooltip.
    // Outside a bundle there is no version text: the numbers stand in.
    std::string const numbers =
        std::to_string(product.major) + "." + std::to_string(product.minor) + "." + std::to_string(product.patch);
    std::string const text = product.versionText.empty() ? numbers : product.versionText.substr(0, product.versionText.find(' '));
    // A fixed width keeps the bar's layout the same whatever the build.
    auto version = KRLib::make_ref<KRUi::Label>("Version " + text, 20);
    version->styleid("version-label");
    if (!product.versionText.empty())
        version->tooltip("Version " + text + ", build " + product.versionText.substr(product.versionText.find(' ') + 1) +
                         (product.buildDate.empty() ? std::string() : " of " + product.buildDate));
    version_ = version.get();
    info->addChild(version);
    meters->addChild(info);
    // Eighteen buses do not fit beside the controls: the meters take a line
    // of their own under them, across the bar.
    addChild(meters, grid_place(0, 1, WindowColumn + 1), nullptr, true);
}

void HeadPanel::addWindowButtons(KRLib::Ref<KRUi::Component> buttons) {
    addChild(std::move(buttons), grid_place(WindowColumn, 0), nullptr, true);
}

KRUi::Button& HeadPanel::command(std::string const& id, std::string const& cls, std::string const& text,
                                 std::string const& tip, std::function<void()> action,
                                 std::optional<KRUi::GridBagContraints> place) {
    auto b = KRLib::make_ref<KRUi::Button>(caption(text), KRUi::Button::Standard);
    b->styleid(id);
    if (!cls.empty()) b->styleclass({KRUi::Button::StyleClass, cls});
    b->tooltip(tip);
    b->addActionListener(std::move(action));
    controls_->addChild(b, place.value_or(KRUi::GridBagContraints()), nullptr, true);
    buttons_.push_back(b);
    return *b;
}

KRUi::Button& HeadPanel::button(std::string const& id, std::string const& cls) const {
    for (auto const& b : buttons_) {
        if (b->styleid() != id) continue;
        auto classes = b->styleclass();
        auto has = [&classes](char const* c) { return std::find(classes.begin(), classes.end(), c) != classes.end(); };
        if (cls.empty() ? !has("performance") && !has("bank") : has(cls.c_str())) return *b;
    }
    throw std::out_of_range("no button " + id + " " + cls);
}

// What may be saved, undone or redone, and which size is on.
void HeadPanel::refresh() {
    KRUi::Undo::Queue& q = editor_.queue();
    button("save", "bank").enabled(editor_.bank().modified());
    button("save", "performance").enabled(editor_.performance().modified());
    button("undo").enabled(q.hasUndo());
    button("redo").enabled(q.hasRedo());
    for (auto const& m : sizeModels_) m->sendValue();
}

void HeadPanel::refreshTooltips() {
    KRUi::Undo::Queue& q = editor_.queue();
    button("undo").tooltip(q.hasUndo() ? "Undo " + q.undoName() : "Undo last edit");
    button("redo").tooltip(q.hasRedo() ? "Redo " + q.redoName() : "Redo last edit");
}

} // namespace QX::Ui
