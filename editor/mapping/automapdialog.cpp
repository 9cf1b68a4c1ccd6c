/*
 * Asks in a modal window what the tokens of a sample's name should set, then remaps regions by the
 * answer. remap runs the dialog on one region's name and passes the choices to a mapper if run
 * returns true. run creates the frame, lets build fill it with widgets that write into options,
 * and pumps messages until a button or key calls stop. Both ways out of that loop restore the
 * previous current dialog first and then call close. The dialog keeps plain pointers to the
 * widgets, usable only while the frame holds them.
 */
#include "editor/mapping/automapdialog.h"

#include "editor/presets/presetbrowser.h"
#include "editor/transfer/loaddialogs.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/dropdown.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/modeladaptors.h"
#include "ui/panel.h"
#include "ui/skin/skin.h"

#include <algorithm>

namespace QX::Ui {

namespace {

// Set by run for the length of its message loop and put back afterwards; it owns nothing.
AutoMapDialog* automap_current = nullptr;

constexpr unsigned ChoiceWidth = 10;
constexpr unsigned PresetWidth = 12;
constexpr int SpacerWeight = 6;

} // namespace

// Built on the first call and kept. The drop-downs share this list but each has its own selection,
// and a row number is cast straight to an Action, so the rows must stay in value order.
std::shared_ptr<KRUi::ListModel> const& AutoMapDialog::actions() {
    static std::shared_ptr<KRUi::ListModel> const list = [] {
        auto const& table = QX::AutoMapperOptions::action_table();
        std::vector<std::string> names(table.names.begin(), table.names.end());
        return std::shared_ptr<KRUi::ListModel>(
            std::make_shared<KRUi::ListModelAdaptor<std::vector<std::string>>>(std::move(names)));
    }();
    return list;
}

AutoMapDialog* AutoMapDialog::current() noexcept { return automap_current; }

// Both references are kept, so the editor and the presets must outlive the dialog; in remap the
// store is declared before the dialog and is therefore destroyed after it.
AutoMapDialog::AutoMapDialog(Editor& editor, Presets::AutoMapperPresets& presets) : editor_(editor), presets_(presets) {}

AutoMapDialog::~AutoMapDialog() {
    // Needed when run throws between opening the frame and entering its try block, where close is
    // not reached.
    if (frame_ && frame_->isOpen()) frame_->close();
}

AutoMapDialog::Result AutoMapDialog::remap(Editor& editor, std::vector<RegionRef> const& regions,
                                           QX::AutoMapperOptions& options) {
    // The name shown comes from regions.back(), which must not be called on an empty list.
    if (regions.empty()) return {};
    QX::Settings& settings = editor.settings();
    Presets::AutoMapperPresets store(KRLib::FS::Filename(editor.qx().appDir.str() + "/presets/automapper"));
    AutoMapDialog dialog(editor, store);
    // The dialog starts from default options plus the stored flag; the caller's options are only
    // written, and only after "Ok".
    dialog.options.useRoot = bool(settings.autoMapUseRoot);
    // The last region stands for the whole list: the choices made on its token positions are
    // applied to all regions.
    if (!dialog.run(editor_window(editor), regions.back()->name())) return {};
    QX::AutoMapper const mapper(dialog.options, settings.octaveOffset.value());
    options.actions = dialog.options.actions;
    options.useRoot = dialog.options.useRoot;
    settings.autoMapUseRoot = dialog.options.useRoot;
    return mapper.remap(regions);
}

// Expects a new frame_ and an options.actions already padded by run. The panel added here must be
// the frame's first child, because run measures and sizes that one.
void AutoMapDialog::build(std::string const& name, std::vector<std::string> const& tokens) {
    using KRUi::Point;
    frame_->styleclass("auto-map-dialog");
    auto body = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::StackLayout>(KRUi::SimpleLayoutBase::DefaultAlign, 5.0, Point(5, 5)));
    body->styleclass({KRUi::Panel::StyleClass, "auto-map-dialog"});
    frame_->addChild(body);
    body->addChild(KRLib::make_ref<KRUi::Label>("Mapping structure will be based on the tokens in the file:"));
    body->addChild(KRLib::make_ref<KRUi::Label>(name));

    auto grid = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::SimpleLayoutBase::DefaultAlign, 5.0, Point(5, 5)));
    body->addChild(grid);
    int const n = int(tokens.size());
    auto at = [](int x, int y, int w) {
        KRUi::GridBagContraints c;
        c.cell = {x, y};
        c.span = {w, 1};
        return c;
    };
    // A token's name and its drop-down share the left edge of their column:
    // the sentence above can make a column wider than the drop-down, and a
    // drop-down placed by the look (centred) would then drift off its name.
    auto token = [&at](int x, int y) {
        KRUi::GridBagContraints c = at(x, y, 1);
        c.align = KRUi::AlignBits::Left | KRUi::AlignBits::Top;
        return c;
    };
    grid->addChild(KRLib::make_ref<KRUi::Label>("All tokens found in wave name (from left to right)"), at(0, 0, n), nullptr,
                   true);
    // A second run builds new widgets in another frame, so pointers and listener registrations
    // from the previous one must go.
    tokens_.clear();
    choices_.clear();
    picks_.clear();
    for (int i = 0; i < n; ++i) {
        auto label = KRLib::make_ref<KRUi::Label>(tokens[std::size_t(i)]);
        tokens_.push_back(label.get());
        grid->addChild(label, token(i, 1), nullptr, true);
    }
    for (int i = 0; i < n; ++i) {
        auto choice = KRLib::make_ref<KRUi::Dropdown>(actions(), nullptr, nullptr, ChoiceWidth, KRUi::Dropdown::SelectOnly);
        KRUi::Dropdown* raw = choice.get();
        choices_.push_back(raw);
        picks_.push_back(raw->selection()->listeners().add([this, raw, i](KRUi::ListSelectionEvent const&) {
            KRUi::Row const row = raw->selection()->lastSelected();
            // A cleared selection keeps the action chosen before.
            if (row == KRUi::NoRow) return;
            // A preset may have left fewer actions than there are tokens.
            if (options.actions.size() <= std::size_t(i)) options.actions.resize(std::size_t(i) + 1, Action::Ignore);
            options.actions[std::size_t(i)] = Action(row);
        }));
        grid->addChild(choice, token(i, 2), nullptr, true);
    }

    // The model refers to options.useRoot itself, so a click changes the option at once and
    // options must outlive the check box.
    auto useRoot = KRLib::make_ref<KRUi::Checkbox>(
        std::make_shared<KRUi::NumberModelImpl<std::reference_wrapper<bool>>>(std::ref(options.useRoot), 0, 1, 0),
        "Use wave root when available", 0u, KRUi::StyleFlags(0));
    useRoot_ = useRoot.get();
    body->addChild(useRoot);

    auto row = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::FlowLayout>(KRUi::SimpleLayoutBase::DefaultAlign, 5.0, Point(0, 0)));
    body->addChild(row);
    auto ok = KRLib::make_ref<KRUi::Button>(std::string("Ok"), 0u, KRUi::Button::Standard);
    ok->styleid("ok");
    ok->addActionListener([this] { stop(KRUi::ModalSession::Ended); });
    ok_ = ok.get();
    row->addChild(ok);
    auto cancel = KRLib::make_ref<KRUi::Button>(std::string("Cancel"), 0u, KRUi::Button::Standard);
    cancel->styleid("cancel");
    cancel->addActionListener([this] { stop(KRUi::ModalSession::Cancelled); });
    cancel_ = cancel.get();
    row->addChild(cancel);
    row->addChild(KRLib::make_ref<KRUi::Spacer>(KRUi::ResizeHorizontal, SpacerWeight));

    PresetBrowser::Callbacks callbacks = store_callbacks<QX::AutoMapperOptions>(
        presets_, [this] { return options; },
        [this](QX::AutoMapperOptions const& chosen) {
            options.actions = chosen.actions;
            options.useRoot = chosen.useRoot;
        });
    // A new preset is a file of the folder at once.
    callbacks.onCreate = [this] {
        presets_.newPreset(options);
        // Relies on newPreset appending: with three presets before, the size is now 4 and the new
        // one is saved at index 3.
        presets_.savePreset(options, presets_.size() - 1);
    };
    auto browser = KRLib::make_ref<PresetBrowser>(editor_, presets_.model(), std::move(callbacks), PresetWidth);
    browser_ = browser.get();
    row->addChild(browser);

    auto confirm = [this](KRUi::Component&) { stop(KRUi::ModalSession::Ended); };
    auto dismiss = [this](KRUi::Component&) { stop(KRUi::ModalSession::Cancelled); };
    // Two conditions are registered so that the keys work both when the frame itself has the focus
    // and when a widget inside it has.
    for (auto condition : {KRUi::Component::WhenFocused, KRUi::Component::WhenAncestorOfFocused}) {
        frame_->addAction(KRUi::KeyCode{KRUi::VKReturn, 0, 0}, confirm, condition);
        frame_->addAction(KRUi::KeyCode{KRUi::VKEnter, 0, 0}, confirm, condition);
        frame_->addAction(KRUi::KeyCode{KRUi::VKEscape, 0, 0}, dismiss, condition);
    }
}

// What the user did last (the release of the button that ended the run)
// still goes to the window before it closes, not to a window that is gone.
void AutoMapDialog::close() {
    // The run's session is given up before a short one opens on the same frame; stop acts on
    // session_ alone and cannot reach the short one.
    session_ = KRUi::ModalSession();
    if (!frame_->isOpen()) return;
    try {
        KRUi::ModalSession last(*frame_);
        last.processMessages(KRUi::ModalSession::NoWait);
    } catch (...) {
    }
    frame_->close();
}

void AutoMapDialog::stop(KRUi::ModalSession::Status status) {
    // Does nothing outside a run, when there is no session to end.
    if (session_.active()) session_.stop(status);
}

bool AutoMapDialog::run(KRUi::Frame* owner, std::string const& name) {
    std::vector<std::string> const tokens = options.tokenize_sample(name);
    // Pads but never shortens: with 5 tokens and 3 actions two Ignore entries are added, while
    // with 6 actions and 4 tokens the last two stay.
    if (options.actions.size() < tokens.size()) options.actions.resize(tokens.size(), Action::Ignore);
    frame_ = KRLib::make_ref<KRUi::Frame>(owner);
    if (owner && owner->skin()) frame_->skin(owner->skin());
    build(name, tokens);
    // Measured in the look it will show in.
    frame_->style(frame_.get());
    KRUi::Component& body = *frame_->children().front();
    KRUi::Point const size = body.minimalSize();
    frame_->open(KRUi::Rect({0, 0}, size), nullptr, KRUi::OpenMode::Dialog,
                 owner ? KRUi::CenterRelative::Parent : KRUi::CenterRelative::Screen);
    body.area(KRUi::Rect({0, 0}, size), true, true);
    frame_->caption(Caption);

    // Remembers the dialog this one may be nested in, so that current() names that one again
    // afterwards.
    outer_ = std::exchange(automap_current, this);
    KRUi::ModalSession::Status status = KRUi::ModalSession::Running;
    try {
        // Created inside the try block, so that a failure here also restores automap_current and
        // closes the frame.
        session_ = KRUi::ModalSession(*frame_);
        while ((status = session_.processMessages(KRUi::ModalSession::WaitForEvent)) == KRUi::ModalSession::Running) {}
    } catch (...) {
        automap_current = outer_;
        close();
        throw;
    }
    automap_current = outer_;
    close();
    return status == KRUi::ModalSession::Ended;
}

} // namespace QX::Ui
