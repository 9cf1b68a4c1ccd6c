#include "editor/window/mainwindow.h"

#include "editor/browser/filepanel.h"
#include "editor/commands/performancecommands.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/loaddialogs.h"

#include "editor/window/fxpanel.h"
#include "plugin/param.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/foldingpane.h"
#include "ui/keycode.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/multisplitpane.h"
#include "ui/scrollpane.h"
#include "ui/styledpanel.h"
#include "ui/textedit.h"
#include "ui/transferhandler.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace QX::Ui {

namespace {

AreaFactory& slot_factory() {
    static AreaFactory f;
    return f;
}
AreaFactory& setup_factory() {
    static AreaFactory f;
    return f;
}

constexpr int EditingAreaWeight = 100;

KRLib::Ref<KRUi::Layout> stack() { return KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)); }

// An area whose panel is not there yet: the skin's ground and its name.
KRLib::Ref<KRUi::Component> empty_area(char const* cls, char const* title) {
    auto p = KRLib::make_ref<KRUi::StyledPanel>(stack(), KRUi::ResizeBoth, std::initializer_list<std::string>{cls});
    p->addChild(KRLib::make_ref<KRUi::Label>(title));
    return p;
}

// A switch over whether a component shows.
std::shared_ptr<KRUi::ValueModel> shows(KRUi::Component& c) {
    auto get = [&c] { return c.visible(); };
    auto set = [&c](bool on) { c.visible(on); };
    using W = KRUi::get_set_wrapper<decltype(get), decltype(set)>;
    return std::make_shared<KRUi::NumberModelImpl<W>>(W{get, set}, 0, 1, 0);
}

// A switch over whether a component shows inside an area: on only while
// both show; setting it shows or hides the component alone. Told when the
// area shows or hides, it says so to its button.
struct ShownWithin {
    KRUi::Component* c;
    KRUi::Component* area;
    bool operator()() const { return c->visible() && area->visible(); }
};
struct ShowWithin {
    KRUi::Component* c;
    void operator()(bool on) const { c->visible(on); }
};
class ShowsWithin final : public KRUi::NumberModelImpl<KRUi::get_set_wrapper<ShownWithin, ShowWithin>> {
public:
    ShowsWithin(KRUi::Component& c, KRUi::Component& area)
        : NumberModelImpl(KRUi::get_set_wrapper<ShownWithin, ShowWithin>{ShownWithin{&c, &area}, ShowWithin{&c}}, 0, 1,
                          0) {}
    void areaChanged() { notifyChange(value(), KRUi::Value()); }
};

// The keys of Undo and Redo leave a field still being typed in first, as a
// click on the head bar's buttons does: its text is a step of its own before
// the history moves. Left by the views an undo rebuilds, it would become a
// step after the undo, and drop the steps that redo gives back.
void leaveField(KRUi::Frame& f) {
    auto const* field = dynamic_cast<KRUi::AbstractTextEdit const*>(f.focused());
    if (field && field->isEditing()) f.focus(nullptr);
}

} // namespace

void slot_area_factory(AreaFactory f) { slot_factory() = std::move(f); }
void setup_area_factory(AreaFactory f) { setup_factory() = std::move(f); }

QXFrame::QXFrame(WindowParts& parts) : parts_(parts) {
    // The skin's ground of the editor ("editor") lies under the panels, which
    // keep their own look.
    ground_ = KRLib::make_ref<KRUi::StyledPanel>(stack(), KRUi::ResizeBoth, std::initializer_list<std::string>{"editor"});
    addChild(ground_);
    body_ = KRLib::make_ref<KRUi::StyledPanel>(stack(), KRUi::ResizeBoth,
                                               std::initializer_list<std::string>{"qx-main-frame"});
    addChild(body_);
}

QXFrame::~QXFrame() {
    if (editor_window(parts_.editor) == this) editor_window(parts_.editor, nullptr);
}

KRUi::Point QXFrame::measured() const {
    KRUi::Point own = KRUi::Frame::minimalSize();
    // The panels lie on the body, which the frame's own layout does not see.
    own.unite(body_->cachedMinimalSize());
    return {std::max(own.x, BaseSize.x), std::max(own.y, BaseSize.y)};
}

// Above the smallest UI size the window keeps room for the file browser
// open, so folding it never shrinks the window and opening it never finds
// too little room. The pane opens and folds only while its switch is armed.
KRUi::Point QXFrame::minimalSize() const {
    auto* fold = parts_.size.value() == Dimensions::Minimal
                     ? nullptr
                     : dynamic_cast<KRUi::FoldingPane*>(descendantTagged(four_cc("FTAB")));
    if (!fold) return measured();
    std::shared_ptr<KRUi::ToggleModel> const toggle = fold->toggle();
    // A press on the switch that goes on stays armed.
    struct Back {
        KRUi::ToggleModel& model;
        KRUi::Value was;
        bool armed;
        ~Back() {
            model.value(was);
            model.armed(armed);
        }
    } back{*toggle, toggle->value(), toggle->armed()};
    toggle->armed(true);
    toggle->value(KRUi::Value(true));
    return measured();
}

void QXFrame::onSizeChanged() {
    // The window's view takes the new size first: a view left at the old
    // size keeps what it showed beyond the new one.
    KRUi::Frame::onSizeChanged();
    ground_->area(KRUi::Rect(KRUi::Point(), area().size()), true, true);
    body_->area(KRUi::Rect(KRUi::Point(), area().size()), true, true);
}

// MIDI keys are shown the user's way while the window paints, and the
// thread's own way again afterwards, also when painting throws.
void QXFrame::paint(KRUi::Graphics& g) {
    QX::Settings& s = parts_.editor.settings();
    struct Keep {
        int offset = ZEZuvu::MidiKeyTraits::octave_offset;
        bool numbers = ZEZuvu::MidiKeyTraits::keys_as_numbers;
        ~Keep() {
            ZEZuvu::MidiKeyTraits::octave_offset = offset;
            ZEZuvu::MidiKeyTraits::keys_as_numbers = numbers;
        }
    } keep;
    ZEZuvu::MidiKeyTraits::octave_offset = int(s.octaveOffset);
    ZEZuvu::MidiKeyTraits::keys_as_numbers = bool(s.midiKeysAsNumbers);
    KRUi::Frame::paint(g);
}

KRLib::Ref<QXFrame> build_window(WindowParts& parts) {
    Editor& editor = parts.editor;
    auto frame = KRLib::make_ref<QXFrame>(parts);
    KRUi::Component& body = frame->body();
    // Files and items dropped or pasted anywhere in the window load into
    // the bank; the window also shows the progress and questions of loads.
    if (!parts.transfers) parts.transfers = install_window_transfer_handler(*frame, editor);

    KRUi::TransferHandler::install_actions(*frame);
    // The hook outlives the window in the editor: it holds the window's token.
    editor.beforeSwitch([f = frame.get(), alive = std::weak_ptr<bool>(frame->alive_)] {
        if (alive.lock()) leaveField(*f);
    });
    KRUi::Undo::Queue& queue = editor.queue();
    frame->addAction(KRUi::KeyCode{0, U'Z', KRUi::ModCommand}, [&queue, f = frame.get()](KRUi::Component&) {
        leaveField(*f);
        if (queue.hasUndo()) queue.undo();
    }, KRUi::Component::WhenAncestorOfFocused);
    frame->addAction(KRUi::KeyCode{0, U'Z', KRUi::ModCommand | KRUi::ModShift}, [&queue, f = frame.get()](KRUi::Component&) {
        leaveField(*f);
        if (queue.hasRedo()) queue.redo();
    }, KRUi::Component::WhenAncestorOfFocused);

    auto head = KRLib::make_ref<HeadPanel>(editor, parts.midi, parts.size, parts.commands);
    frame->head_ = head.get();
    auto buttons = KRLib::make_ref<KRUi::Panel>(stack(), KRUi::ResizeVertical);
    buttons->styleid("main-button-panel");
    if (parts.transfers) head->transferHandler(parts.transfers);

    auto lower = KRLib::make_ref<KRUi::MultiSplitPane>(1, 0);
    KRLib::Ref<KRUi::Component> files;
    if (parts.preview) files = KRLib::make_ref<FilePanel>(editor, *parts.preview);
    else files = empty_area("file-area", "File browser");
    files->tag(four_cc("FILE"));
    // The browsed folder comes back with the window.
    files->saveable(true);
    auto fold = KRLib::make_ref<KRUi::FoldingPane>(files, "File browser", KRUi::FoldingPane::Left);
    fold->tag(four_cc("FTAB"));
    fold->styleid("file-browser-fold-panel");
    // The fold's own header shows only while the browser is folded; while
    // it is open, a second switch in the browser's top bar folds it.
    if (KRUi::Component* header = fold->separator()) {
        header->visible(!fold->isOpen());
        frame->foldWatch_ = fold->toggle()->listeners().add([header](KRUi::ValueModelEvent const& e) {
            if (e.code != KRUi::ValueModel::Changed || !e.value) return;
            bool const* open = e.value->get<bool>();
            if (!open) throw std::bad_cast();
            header->visible(!*open);
        });
    }
    if (KRUi::Component* bar = parts.preview ? files->first_child() : nullptr) {
        // The fold's own model: the two switches are one.
        auto hide = KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ButtonModel>(fold->toggle()),
                                                  KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
        hide->styleclass({KRUi::Button::StyleClass, "ui-folding-pane-expand-switch"});
        hide->tooltip("Hide file panel");
        bar->insertChild(hide, bar->first_child(), true);
        frame->hideFiles_ = hide.get();
    }
    lower->addChild(fold);

    auto edit = KRLib::make_ref<KRUi::MultiSplitPane>(KRUi::MultiSplitPane::VerticalFlag, 0);
    if (parts.transfers) edit->transferHandler(parts.transfers);
    auto fxScroll = KRLib::make_ref<KRUi::ScrollPane>(KRLib::make_ref<FXPanel>(editor), KRUi::ScrollPane::VerticalFlag);
    fxScroll->tag(four_cc("FXPA"));
    edit->addChild(fxScroll);
    fxScroll->visible(false);
    auto slots = slot_factory() ? slot_factory()(parts) : empty_area("slot-area", "Program slots");
    // Scrolled up and down only: the column is never narrower than its
    // panels, which wrap and stack to fit the window.
    auto slotScroll = KRLib::make_ref<KRUi::ScrollPane>(slots, KRUi::ScrollPane::VerticalFlag);
    slotScroll->tag(four_cc("SLSC"));
    edit->addChild(slotScroll);
    // The secondary button anywhere on the slot area offers a new slot for
    // the bank's first program.
    auto newSlotMenu = KRLib::make_ref<KRUi::Menu>(KRUi::Menu::Entries{}, 0u, KRUi::StyleFlags(4096));
    newSlotMenu->add("New slot", [&editor] { newSlot(editor); });
    frame->slotMenu_ = newSlotMenu;
    frame->slotMenuClicks_ =
        slotScroll->mouseEvents().add([menu = newSlotMenu.get(), pane = slotScroll.get()](KRUi::MouseEvent& e) {
            if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right) return;
            menu->popup(pane->frame(), pane->localToFrame(e.position));
        });

    auto tabs = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::FillLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)),
                                             KRUi::ResizeBoth);
    if (parts.transfers) tabs->transferHandler(parts.transfers);
    edit->styleid("edit-panel");
    edit->tag(four_cc("EDIT"));
    tabs->addChild(edit);
    auto setup = setup_factory() ? setup_factory()(parts) : empty_area("setup-area", "Settings");
    setup->tag(four_cc("SETT"));
    tabs->addChild(setup);
    tabs->styleid("edit-tab-panel");
    // The width the window has beyond what its panels need goes to the
    // editing area; the browser keeps its own until its divider is dragged.
    tabs->weight(EditingAreaWeight);
    lower->addChild(tabs);

    // "Main" and "Settings" show one of the two areas; joining the group
    // turns "Settings" off, so a fresh window shows the slot area.
    auto group = KRLib::make_ref<KRUi::ButtonGroup>();
    struct Switch {
        char const* text;
        KRUi::Component* shown;
        KRUi::StyleFlags flags;
        char const* tag;
        bool grouped;
    };
    Switch const switches[] = {{"Main", edit.get(), KRUi::Button::Sticky, "MAIB", true},
                               {"Settings", setup.get(), KRUi::Button::Sticky, "SETB", true},
                               {"FX", fxScroll.get(), KRUi::Button::Toggle, "FXPB", false}};
    auto fxShown = std::make_shared<ShowsWithin>(*fxScroll, *edit);
    std::vector<KRUi::Button*> made;
    for (Switch const& s : switches) {
        bool const fx = s.shown == fxScroll.get();
        auto b = KRLib::make_ref<KRUi::Button>(fx ? std::shared_ptr<KRUi::ValueModel>(fxShown) : shows(*s.shown),
                                               s.text, 0, s.flags);
        b->tag(four_cc(s.tag));
        b->saveable(true);
        b->styleid(std::string("main-") + (s.text[0] == 'M' ? "main" : s.text[0] == 'S' ? "settings" : "fx"));
        if (s.grouped) b->group(group);
        buttons->addChild(b);
        made.push_back(b.get());
    }
    // The effect panel shows only on the "Main" page: on the settings page
    // its switch is neither lit nor pressable, and it comes back as it was.
    KRUi::Button* fxSwitch = made.back();
    KRUi::Component* editArea = edit.get();
    ShowsWithin* fxModel = fxShown.get();
    auto followPage = [fxSwitch, editArea, fxModel] {
        fxSwitch->enabled(editArea->visible());
        fxModel->areaChanged();
    };
    followPage();
    frame->pageWatch_ = made.front()->bound()->addChangeListener([followPage](KRUi::ValueModelEvent const&) {
        followPage();
    });
    head->addWindowButtons(buttons);

    body.addChild(head);
    lower->styleid("lower-panel");
    body.addChild(lower);
    frame->enableTooltips(bool(editor.settings().enableTooltips));
    return frame;
}

KRUi::Point window_size(KRUi::Point minimal, int uiSize, KRUi::Point wanted, KRUi::Point screen) {
    KRUi::Point s{std::ceil(minimal.x), std::ceil(minimal.y)};
    if (uiSize == Dimensions::Minimal) return s;
    s = {std::max(s.x, wanted.x), std::max(s.y, wanted.y)};
    if (uiSize == Dimensions::Large) s.y = std::max(s.y, std::floor(screen.y * 4 / 5));
    return s;
}

} // namespace QX::Ui
