/*
 * Builds the settings page as a grid of labelled rows and ties each control to a field of the
 * editor's settings. A small builder adds the rows in call order and records them, and painting
 * later uses that record to stripe every other row. Plain fields are written straight through
 * their models. The skin and the buffer size instead go through a drop-down listener, a deferred
 * call and a check of what really took effect, with a flag that keeps the page's own corrections
 * from being taken for choices. The settings and the skin object are held by reference and must
 * outlive the page.
 */
#include "editor/setup/settingspanel.h"

#include "editor/commands/maintenance.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/window/midieditor.h"
#include "plugin/uikit/polledmodel.h"
#include "plugin/uikit/skinnedui.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/dropdown.h"
#include "ui/fileselector.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/modeladaptors.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <algorithm>
#include <filesystem>
#include <type_traits>

namespace QX::Ui {

namespace {

using State = Editor::State;
using RowModel = KRUi::NumberModel;

constexpr KRUi::StyleFlags CheckboxFlags = 0x1000;
constexpr KRUi::StyleFlags NumberFlags = 0x4000; // typing starts on a double click

using KnobModeParam = ZEZuvu::EnumParam<&ZEZuvu::tables::knob_mode>;

// The velocity curve button, once the button knows the settings' own kind
// of curve reference; until then a face that does nothing.
template <class B>
KRLib::Ref<KRUi::Component> curve_button(Editor& editor, QX::Settings& settings) {
    // Decided at compile time: the branch that does not fit is discarded, so a button type with
    // another kind of curve reference still compiles.
    if constexpr (std::is_same_v<typename B::CurveRef, std::remove_cvref_t<decltype(settings.velocityCurve)>>) {
        return KRLib::make_ref<B>(
            editor, [&settings]() -> typename B::CurveRef& { return settings.velocityCurve; }, false,
            KRUi::StyleFlags(0));
    } else {
        auto face = KRLib::make_ref<KRUi::Button>(KRLib::Ref<KRUi::Component>(), KRUi::Button::Standard);
        face->styleid("curve");
        face->enabled(false);
        return face;
    }
}

// Where the folder chooser starts: the path when it is a folder, else its
// folder; the platform's default place for none.
std::string chooser_start(std::string const& path) {
    // An existing folder "/a/b" is returned as it is, while "/a/b.txt" or a missing "/a/gone"
    // gives "/a". The parent itself is not checked for existence.
    if (path.empty()) return {};
    std::error_code ec;
    // This overload reports trouble in ec and does not throw; a path that cannot be examined
    // counts as no folder.
    if (std::filesystem::is_directory(path, ec)) return path;
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

SetupPanel::SettingsPanel::Opt::Opt(SettingsPanel& panel, int firstRow) : panel_(panel) {
    // The column stays 0 and the row moves on with each call; the page starts at 1 because its
    // title takes row 0.
    next_.cell = {0, firstRow};
}

void SetupPanel::SettingsPanel::Opt::operator()(std::string const& label,
                                                std::vector<KRLib::Ref<KRUi::Component>> widgets) {
    Row row;
    auto text = KRLib::make_ref<KRUi::Label>(label, 0u, KRUi::StyleFlags(0));
    // Plain pointers for painting: the panel owns the components as its children, so rows_ is
    // valid while those children stay.
    row.label = text.get();
    // The label carries the row's cell; the widgets follow it directly and are added without
    // constraints.
    panel_.addChild(text, std::any(next_), nullptr, true);
    for (auto& w : widgets) {
        // The pointer is taken before the reference is moved into the panel, after which w is
        // empty.
        row.widgets.push_back(w.get());
        panel_.addChild(std::move(w));
    }
    // One entry per call, in call order: paintComponent() takes the parity of this index to choose
    // the striped rows.
    panel_.rows_.push_back(std::move(row));
    ++next_.cell.y;
}

void SetupPanel::SettingsPanel::Opt::typed(std::string const& label, KRLib::Ref<KRUi::Component> widget) {
    (*this)(label, {widget});
}

template <class A>
std::shared_ptr<RowModel> SetupPanel::SettingsPanel::Opt::model(A access) {
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<A>, Editor::Events>;
    // The model is tied to the editor's events, so a value changed elsewhere, by an undo for
    // instance, can reach the control.
    return std::make_shared<M>(panel_.editor().events(), std::move(access));
}

void SetupPanel::SettingsPanel::Opt::operator()(std::string const& label, QX::SettingsBase::Flag& field) {
    // std::ref makes the model work on the settings' own field; a plain argument would give it a
    // copy.
    auto box = KRLib::make_ref<KRUi::Checkbox>(model(std::ref(field)), KRLib::Ref<KRUi::Component>(), CheckboxFlags);
    typed(label, panel_.listen(box, State::Settings));
}

// A menu of the page wears the arrow of a field that opens a list, so that
// it reads as a choice and not as a text.
class SettingsMenu final : public ZEZuvu::Uix::EnumMenu {
public:
    static constexpr double ArrowRoom = 18, ArrowHalf = 4;
    using ZEZuvu::Uix::EnumMenu::EnumMenu;

    KRUi::Point minimalSize() const override {
        KRUi::Point s = ZEZuvu::Uix::EnumMenu::minimalSize();
        // Widened by the same amount that paintComponent() uses to place the arrow, which keeps
        // the arrow beside the text.
        s.x += ArrowRoom;
        return s;
    }
    void paintComponent(KRUi::Graphics& g) override {
        ZEZuvu::Uix::EnumMenu::paintComponent(g);
        auto const* text = dynamic_cast<KRUi::Label const*>(content());
        // The arrow borrows the colour of the menu's text; without a label or a brush there is
        // nothing to borrow and it is left out.
        if (!text || !text->brush) return;
        double const x = area().width() - ArrowRoom / 2, y = area().height() / 2;
        g.fillColor(text->brush);
        // In a menu 100 wide and 20 high the centre is (91, 10), which gives the corners (87, 8),
        // (95, 8) and (91, 13): a triangle pointing down.
        g.drawPolygon({{x - ArrowHalf, y - ArrowHalf / 2}, {x + ArrowHalf, y - ArrowHalf / 2}, {x, y + ArrowHalf / 2 + 1}},
                      KRUi::Filled);
    }
};

template <class A, class P>
void SetupPanel::SettingsPanel::Opt::menu(std::string const& label, A access, P const& type) {
    // The access object reads and writes the value, while type supplies the choices of the menu.
    auto m = KRLib::make_ref<SettingsMenu>(model(std::move(access)), type, 0u, KRUi::Menu::CheckSelected);
    typed(label, panel_.listen(m, State::Settings));
}

// A key field of the page: its text follows "octaveOffset" and
// "midiKeysAsNumbers", also when they change while the page is shown.
class SettingsKeyField final : public KRUi::TextSlider {
public:
    SettingsKeyField(std::shared_ptr<KRUi::NumberModel> model, Editor& editor)
        : KRUi::TextSlider(std::move(model), 0u, NumberFlags), settings_(editor.settings()) {
        // Reacts to a change of any setting, since the event does not say which field changed;
        // showing the same text again does no harm.
        events_ = editor.events().add([this](Editor::Event const& e) {
            if (e.code == Editor::EditChange && e.state == State::Settings) show();
        });
        // Needed once here: while the base class was being constructed, virtual calls could not
        // reach the overrides below, so its text was made without this page's key settings.
        show();
    }
    using KRUi::TextSlider::text;
    void text(std::string const& utf8) override {
        // The scope has to be a named object: it must last until the base class has finished with
        // the text, and a temporary would end before that call.
        MidiKeyText scope(&settings_, false);
        KRUi::TextSlider::text(utf8);
    }

protected:
    void onValueChanged(KRUi::ValueModelEvent const& e) override {
        MidiKeyText scope(&settings_, true);
        KRUi::TextSlider::onValueChanged(e);
    }

private:
    void show() {
        MidiKeyText scope(&settings_, true);
        // Starts from the model's value and not from the text on display, so another octave offset
        // changes how the key is written and leaves the stored key alone.
        shownText(model()->value().text());
        invalid();
    }

    QX::Settings& settings_;
    // The listener captures this, so its registration is kept in the field and goes with it.
    KRLib::notification_registration events_;
};

template <class A>
void SetupPanel::SettingsPanel::Opt::key(std::string const& label, A access) {
    auto field = KRLib::make_ref<SettingsKeyField>(model(std::move(access)), panel_.editor());
    typed(label, panel_.listen(field, State::Settings));
}

template <class A>
void SetupPanel::SettingsPanel::Opt::number(std::string const& label, A access) {
    auto slider = KRLib::make_ref<KRUi::TextSlider>(model(std::move(access)), 0u, NumberFlags);
    typed(label, panel_.listen(slider, State::Settings));
}

SetupPanel::SettingsPanel::SettingsPanel(Editor& editor, ZEZuvu::Uix::SkinnedUi& skins)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      WidgetController(editor), skins_(skins) {
    styleid("settings");
    styleclass("setup-panel");
    KRUi::GridBagContraints header;
    header.cell = {0, 0};
    // The title spans two grid columns, so that its width does not count for the label column
    // alone.
    header.span = {2, 1};
    auto title = KRLib::make_ref<KRUi::Label>("Settings", 0u, KRUi::StyleFlags(0));
    title->styleclass("setup-header");
    addChild(title, std::any(header), nullptr, true);
    addChild(KRLib::make_ref<KRUi::HSpacer>(6));

    QX::Settings& s = editor.settings();
    // The order of the calls below is the order of the rows, and with it decides which rows are
    // striped. The builder itself is needed just during construction.
    Opt opt(*this, 1);
    opt("Save all waves in FXB", s.saveAllWavesInFXB);
    opt("Save waves in Project", s.saveWavesInProject);
    opt("Show load / store progress window", s.useLoadStoreProgress);
    opt("Preview waves in file dialogs", s.previewWaves);
    opt("Auto play waves in file dialog", s.autoplayWaves);
    opt("Preview programs in file dialogs", s.previewPrograms);
    opt("Auto play waves in file browser", s.autoplayWavesInBrowser);
    opt("Copy content on bank save", s.bankSaveCopyContent);
    opt("Copy content on performance save", s.performanceSaveCopyContent);
    opt("Copy content on program save", s.programSaveCopyContent);
    opt("Copy content on matrix save", s.matrixSaveCopyContent);
    opt("Use places when saving files", s.usePlaces);
    opt("Sample folder naming", s.sampleFolder);
    opt("Load output configuration from bank", s.loadOutputs);
    opt("Auto create sound items on new / clear", s.autoCreateSoundItems);
    opt("Keyboard range for mapping non - pitched sounds", s.fixedKeyRange);
    opt("Force fixed keyboard mapping(bypass wave pitch)", s.forceFixedKeyMapping);
    opt("Enable key range / velocity partitioning when doing velocity layer mapping", s.enableLayerPartitions);
    opt("Default sampler automapping low key", s.autoMapLowKey);
    opt("Default sampler automapping high key", s.autoMapHighKey);
    opt("New samples format", s.sampleFormat);
    opt("MIDI note display octave offset", s.octaveOffset);
    opt("MIDI notes display as numbers", s.midiKeysAsNumbers);
    // The braces choose the form that takes a list of ready widgets; the other rows let the type
    // of the field choose the control.
    opt("MIDI velocity response curve",
        {curve_button<ModCurveButton<QX::Settings, QX::SettingsBase::VelocityCurve>>(editor, s)});
    opt("MIDI program change mode", s.programChangeMode);
    opt("Show program / performance numbers", s.showProgramNumbers);
    opt("Report MIDI note names to host", s.useMIDINoteNames);
    opt("Load existing performances", s.loadExistingPerformances);
    opt("Load existing programs", s.loadExistingPrograms);
    opt("Load existing wave matrices", s.loadExistingWaveMatrices);
    opt("Load existing waves", s.loadExistingWaves);
    opt("Ignore loop repeat count in wave file (useful for broken files)", s.ignoreWavefileLoopRepeats);
    opt("Replace wave when dragging into sample list", s.dragReplaceWaveToSampleList);
    opt("Place wave peak files in alternate cache path", s.peaksInFolder);
    {
        // Typing a path is no undo step; a folder chosen with the button is.
        using Path = ZEZuvu::PollingValueModel<KRUi::SimpleModel<std::string&>, ZEZuvu::PollSource>;
        // The model refers to the settings' string and polls it, which is how a folder picked with
        // the button next to it gets into the field.
        auto path = std::make_shared<Path>(editor.poller(), s.peaksFolder);
        opt("Alternate wave peak cache path",
            {KRLib::make_ref<KRUi::TextField>(path, 0u, KRUi::StyleFlags(0)), peaksBrowse()});
    }
    opt("UI size", s.uiSize);
    opt("UI skin", {skinDropdown()});
    opt("Enable tooltips", s.enableTooltips);
    opt.menu("Knob mode",
             KRUi::make_get_set([&s] { return KnobModeParam(int(s.knobMode)); },
                                [&s](KnobModeParam k) { s.knobMode = ZEZuvu::KnobMode(k.value()); }),
             KnobModeParam());
    opt("Max undo queue size", s.undoQueueSize);
    opt("MIDI edit of key / velocity fields", s.midiEditMode);
    opt("Default quality mode", s.quality);
    opt("Offline rendering quality", s.renderQuality);
    opt("DFD buffer size", {bufferDropdown()});
}

SetupPanel::SettingsPanel::~SettingsPanel() = default;

void SetupPanel::SettingsPanel::applyStyle(KRUi::Style const& style) {
    KRUi::Panel::applyStyle(style);
    // Cleared first, so that a skin without a "stripe" style leaves no brush from the skin before
    // it; painting then draws no bands.
    stripe_ = {};
    style.applyChild(KRUi::Style::Apply([this](KRUi::Style const& s) { stripe_ = s.colorBrush(stripe_, KRUi::PsuedoNone); }),
                     std::string_view{}, std::string_view{}, std::vector<std::string>{"stripe"}, KRUi::PsuedoNone);
}

void SetupPanel::SettingsPanel::paintComponent(KRUi::Graphics& g) {
    KRUi::Panel::paintComponent(g);
    if (!stripe_) return;
    g.fillColor(stripe_);
    // A row's band reaches halfway into the spacing above and below it.
    for (std::size_t i = 0; i < rows_.size(); i += 2) {
        KRUi::Rect band = rows_[i].label->area();
        // The band must cover the tallest part of the row. With a label from 20 to 34 and a field
        // from 18 to 38, the union is 18 to 38 and the band runs from 16 to 40.
        for (KRUi::Component const* w : rows_[i].widgets) band.unite(w->area());
        g.drawRect(KRUi::Rect(0, band.top - 2, area().width(), band.bottom + 2), KRUi::Filled);
    }
}

KRLib::Ref<KRUi::Component> SetupPanel::SettingsPanel::peaksBrowse() {
    auto button = KRLib::make_ref<KRUi::Button>(KRLib::Ref<KRUi::Component>(), KRUi::Button::Standard);
    button->styleid("browse");
    button->addActionListener([this] {
        QX::Settings& s = editor().settings();
        KRUi::FileSelector chooser;
        chooser.mode = KRUi::FileSelector::Folder;
        chooser.path = chooser_start(s.peaksFolder);
        // A cancelled chooser ends here, before the undo step is opened, and so leaves no trace.
        if (!chooser.run() || chooser.files.empty()) return;
        // Has to exist before the assignment, so that the old path belongs to the state the step
        // can bring back.
        Editing edit(editor(), State::Settings);
        s.peaksFolder = chooser.files.front().path();
    });
    return button;
}

KRLib::Ref<KRUi::Component> SetupPanel::SettingsPanel::skinDropdown() {
    using Names = KRUi::ListModelAdaptor<std::vector<std::string> const&>;
    auto names = std::make_shared<Names>(skins_.skins());
    auto choice = KRLib::make_ref<KRUi::Dropdown>(names, nullptr, nullptr, 0, KRUi::Dropdown::SelectOnly);
    // chooseSkin() needs the drop-down later to correct its selection; the pointer is valid while
    // the page holds the control.
    skinChoice_ = choice.get();
    auto const& all = skins_.skins();
    auto const at = std::find(all.begin(), all.end(), skins_.skinName());
    // Done before the listener is added below; the other way round, showing the current skin would
    // count as choosing it.
    if (at != all.end()) choice->selection()->select(KRUi::Row(at - all.begin()), KRUi::ListSelectionModel::Replace);
    registrations_.push_back(choice->selection()->listeners().add([this](KRUi::ListSelectionEvent const&) {
        KRUi::Row const row = skinChoice_->selection()->lastSelected();
        auto const& skins = skins_.skins();
        // Passes over the page's own corrections, a cleared selection and a row the list of skins
        // does not have.
        if (restoring_ || row == KRUi::NoRow || row >= skins.size()) return;
        // The name is copied into the call, so it does not depend on the list or the selection
        // staying as they are until the call runs.
        later([this, name = skins[std::size_t(row)]] { chooseSkin(name); });
    }));
    return choice;
}

// Sizes count from 1, so 1 to BufferStep give row 0 and BufferStep + 1 gives row 1: a size between
// two steps is shown as the next larger one. A size beyond the last choice has no row.
std::optional<std::size_t> SetupPanel::SettingsPanel::bufferRow(std::uint64_t size) {
    std::uint64_t const row = (size - 1) / BufferStep;
    if (row >= BufferChoices) return std::nullopt;
    return std::size_t(row);
}

KRLib::Ref<KRUi::Component> SetupPanel::SettingsPanel::bufferDropdown() {
    std::vector<KRUi::Value> sizes;
    // The inverse of bufferRow(): row r offers BufferStep * (r + 1), so row 0 is one step and not
    // zero.
    for (std::size_t r = 0; r < BufferChoices; ++r) sizes.emplace_back(int(BufferStep * (r + 1)));
    auto choice = KRLib::make_ref<KRUi::Dropdown>(std::move(sizes), 0, KRUi::Dropdown::SelectOnly);
    bufferChoice_ = choice.get();
    // A stored size that has no row leaves the field without a selection. As with the skins, this
    // comes before the listener is added.
    if (auto row = bufferRow(editor().settings().dfdBufferSize))
        choice->selection()->select(KRUi::Row(*row), KRUi::ListSelectionModel::Replace);
    registrations_.push_back(choice->selection()->listeners().add([this](KRUi::ListSelectionEvent const&) {
        KRUi::Row const row = bufferChoice_->selection()->lastSelected();
        if (restoring_ || row == KRUi::NoRow || row >= BufferChoices) return;
        // Turns the row back into a size with the formula that filled the list, and takes it by
        // value for the later call.
        later([this, size = BufferStep * (row + 1)] { chooseBufferSize(size); });
    }));
    return choice;
}

// The pop-up that chose goes first: the skin restyles the window, the size
// asks a question.
void SetupPanel::SettingsPanel::later(std::function<void()> f) {
    // A page that is not in a window has no queue to wait in, so the action runs at once.
    if (KRUi::Frame* window = frame()) window->invoke(std::move(f));
    else f();
}

void SetupPanel::SettingsPanel::chooseSkin(std::string const& name) {
    skins_.skin(name);
    skins_.applySkin(false);
    // A skin that did not load left the window with the fallback, which
    // the chooser then names.
    if (skins_.skinName() != name) {
        // Reads the name again from the skin object, since what is in use now may differ from what
        // was asked for.
        auto const& all = skins_.skins();
        auto const at = std::find(all.begin(), all.end(), skins_.skinName());
        // Selecting a row calls the listener, which would take the fallback for a new choice and
        // queue another chooseSkin(); the flag holds it off for the length of the correction.
        restoring_ = true;
        if (at != all.end()) skinChoice_->selection()->select(KRUi::Row(at - all.begin()), KRUi::ListSelectionModel::Replace);
        else skinChoice_->selection()->clear();
        restoring_ = false;
        // Leaves before the settings are written, so a skin that failed to load does not replace
        // the stored name.
        return;
    }
    QX::Settings& s = editor().settings();
    // Reached once the skin in use has the chosen name, which is what the flag on the next line
    // records along with it.
    s.skin = name;
    s.skinFileVerified = true;
}

void SetupPanel::SettingsPanel::chooseBufferSize(std::uint64_t size) {
    changeDFDBufferSize(editor(), size);
    // A size the user did not confirm: the field shows the stored one.
    std::uint64_t const stored = editor().settings().dfdBufferSize;
    // The stored size tells the outcome. With two steps stored and four chosen but declined, it
    // differs from the request, and bufferRow() gives row 1 to go back to.
    if (stored == size) return;
    // Guards the correction as in chooseSkin(); without it, going back to the old row would start
    // another change of size.
    restoring_ = true;
    if (auto at = bufferRow(stored)) bufferChoice_->selection()->select(KRUi::Row(*at), KRUi::ListSelectionModel::Replace);
    else bufferChoice_->selection()->clear();
    restoring_ = false;
}

} // namespace QX::Ui
