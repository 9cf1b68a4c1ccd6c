#include "ui/dropdown.h"

#include "ui/modeladaptors.h"
#include "ui/modelstate.h"
#include "ui/skin/style.h"
#include "ui/textview.h"

#include <algorithm>
#include <any>
#include <cstring>
#include <typeinfo>

namespace KRUi {

// Drops of plain text go to the in-place editor; drags carry the text.
class Dropdown::Transfers final : public TransferHandler {
public:
    static KRLib::Ref<TransferHandler> const& instance() {
        static KRLib::Ref<TransferHandler> const shared = KRLib::make_ref<Transfers>();
        return shared;
    }

    Transfer supports(TransferSupport& d) const override {
        auto const* dropdown = dynamic_cast<Dropdown const*>(d.component);
        if (!dropdown || d.mode != TransferMode::DragAndDrop || (dropdown->styleFlags & SelectOnly)) return Transfer::None;
        if (!d.transferable || !d.transferable->supports(DataFlavour::text())) return Transfer::None;
        if (d.actions.empty()) return Transfer::Copy;
        for (Transfer t : {Transfer::Copy, Transfer::Move, Transfer::Link})
            if (d.actions.contains(t)) return t;
        return Transfer::None;
    }

    Transfer import(TransferSupport& d) const override {
        auto* dropdown = dynamic_cast<Dropdown*>(d.component);
        if (!dropdown || !d.transferable) return Transfer::None;
        KRLib::Ref<Component> keep(dropdown);
        std::any const data = d.transferable->data(DataFlavour::text());
        (void)std::any_cast<std::string const&>(data); // a bad cast for anything but text
        dropdown->takeFocus();
        Frame* f = dropdown->frame();
        KRLib::Ref<Component> target(f ? f->focused() : nullptr);
        if (!target || target.get() == dropdown) return Transfer::None;
        KRLib::Ref<TransferHandler> handler = target->transferHandler();
        if (!handler) return Transfer::None;
        TransferSupport aimed;
        aimed.component = target.get();
        aimed.actions = d.actions;
        aimed.action = d.action;
        aimed.drop = d.drop;
        aimed.location = d.location;
        aimed.keepLocation = d.keepLocation;
        aimed.mode = d.mode;
        aimed.transferable = d.transferable;
        return handler->import(aimed);
    }

    std::unique_ptr<Transferable> create(Component* c) const override {
        auto const* dropdown = dynamic_cast<Dropdown const*>(c);
        if (!dropdown) return nullptr;
        return std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), dropdown->text());
    }
};

Dropdown::Dropdown(std::shared_ptr<ListModel> model, std::shared_ptr<ListSelectionModel> selection,
                   std::shared_ptr<CellEditor> editor, std::size_t width, StyleFlags flags)
    : ValueModelWidget(model), UseStyleFlags(flags), width_(width) {
    // The in-place field copies these: leaving it must not commit.
    ownerSetting = false;
    commitOnFocusLoss = false;

    std::shared_ptr<ListCellEditorT<List, Row>> adaptor;
    if (editor) adaptor = std::make_shared<EditorAdaptor>(*this, std::move(editor));
    // The width is the closed field's: the pop-up list measures its rows,
    // so that a row longer than the field (a place's whole path) is read
    // whole in it.
    list_ = KRLib::make_ref<List>(model, std::move(selection), std::move(adaptor), 0, flags | ListFlags);
    popup_ = KRLib::make_ref<Frame>(this);

    listEvents_ = list_->addWidgetListener([this](WidgetEvent& e) {
        KRLib::Ref<Component> keep(this);
        send(e.code);
        if (e.code != Event::EditChange) return;
        invalid();
        if (!(styleFlags & SelectOnly) && (editor_ || open())) {
            override_ = Value();
            edit();
        }
    });

    styletype(StyleType);
    styleclass({"ui-dropdown", "ui-editor", "ui-text-field"});
    arrow_ = KRLib::make_ref<Button>(std::string(), 0u, ArrowFlags);
    selectionEvents_ = list_->selection()->listeners().add([this](ListSelectionEvent const&) {
        if (!editor_ && override_.empty()) invalid();
    });
    arrowModel_ = arrow_->model();
    arrowEvents_ = arrowModel_->listeners().add([this](ValueModelEvent const& e) {
        if (e.code == ValueModel::Changed) onOpenChanged();
    });
    arrow_->focusable(false);
    arrow_->traversable(false);
    addChild(arrow_);

    listMouse_ = list_->mouseEvents().add([this](MouseEvent& e) {
        if (e.code == Event::MouseClicked && e.buttons.button == MouseButton::Left) close();
    });
    keys_ = keyEvents().add([this](KeyEvent& e) {
        // Only presses on the field itself: from the editor inside it the
        // key action below forwards them, so the list sees each press once.
        if (e.code == Event::KeyDown && e.sender == this) forwardKey(e.key);
    });
    // Return takes the row the keys moved to, Escape closes the list as it
    // is; either way the keys go back to the field.
    for (std::uint32_t k : {VKReturn, VKEscape})
        popup_->addAction(
            KeyCode{k, 0, 0},
            [this](Component&) {
                KRLib::Ref<Component> keep(this);
                close();
                takeFocus();
            },
            WhenAncestorOfFocused);
    for (std::uint32_t k : {VKPageDown, VKPageUp, VKUp, VKDown}) {
        addAction(
            KeyCode{k, 0, 0},
            [this, k](Component& focused) {
                if (&focused != this) forwardKey(KeyCode{k, 0, 0});
            },
            WhenAncestorOfFocused);
        popup_->addAction(KeyCode{k, 0, 0}, [this, k](Component&) { forwardKey(KeyCode{k, 0, 0}); },
                          WhenAncestorOfFocused);
    }
    popupEvents_ = popup_->events().add([this](std::string const& code) {
        if (code == Frame::Deactivated) open(false);
        else if (code == Frame::Closed) close();
    });

    transferHandler(Transfers::instance());
    focusable(true);
    mouseEnabled(true);
    wheel_ = mouseWheelEvents().add([this](MouseWheelEvent& e) {
        if (e.code != Event::WheelY || open()) return;
        if (e.delta <= -1) forwardKey(KeyCode{VKDown, 0, 0});
        else if (e.delta >= 1) forwardKey(KeyCode{VKUp, 0, 0});
    });
}

Dropdown::Dropdown(std::vector<Value> values, std::size_t width, StyleFlags flags)
    : Dropdown(std::make_shared<ListModelAdaptor<std::vector<Value>>>(std::move(values)), nullptr, nullptr, width,
               flags) {}

Dropdown::~Dropdown() {
    listEvents_.release();
    selectionEvents_.release();
    arrowEvents_.release();
    listMouse_.release();
    keys_.release();
    popupEvents_.release();
    wheel_.release();
    editorModel_.release();
    ownerEvents_.release();
    if (popup_->isOpen()) popup_->close();
    popup_->removeAllChildren();
}

bool Dropdown::open() const {
    Value const v = arrowModel_->value();
    bool const* on = v.get<bool>();
    if (!on) throw std::bad_cast();
    return *on;
}

void Dropdown::open(bool on) {
    // The last reference to the dropdown may go while its listeners run
    // (the window closing under an open pop-up): the model outlives them.
    std::shared_ptr<ValueModel> const model = arrowModel_;
    model->value(Value(on));
}

void Dropdown::onDetached(Component* parent) {
    ownerEvents_.release();
    ValueModelWidget::onDetached(parent);
    if (popup_->isOpen()) open(false);
}

void Dropdown::close() {
    if (!(flags() & Attached) || !frame()) return;
    KRLib::Ref<Component> keep(this);
    frame()->invoke([keep, this] { open(false); });
}

Value Dropdown::value() const {
    if (!override_.empty()) return override_;
    auto const& selection = list_->selection();
    Row const row = selection->lastSelected();
    if (!selection->empty() && row < model()->rows()) {
        Value const v = model()->value(row);
        return Value(v.empty() ? std::string() : v.text());
    }
    return model()->defaultValue(row);
}

void Dropdown::value(Value v) {
    override_ = std::move(v);
    invalid();
}

std::string Dropdown::text() const {
    Value const v = value();
    return v.empty() ? std::string() : v.text();
}

void Dropdown::onOpenChanged() {
    KRLib::Ref<Component> keep(this);
    if (open()) {
        showPopup();
        return;
    }
    ownerEvents_.release();
    if (popup_->isOpen()) popup_->close();
}

void Dropdown::showPopup() {
    if (!popup_->hasChildren()) popup_->addChild(KRLib::make_ref<ScrollPane>(list_, 0x2002));
    Component* pane = popup_->first_child();
    list_->minimumRows = std::min<std::size_t>(std::size_t(model()->rows()), MaxVisibleRows);
    list_->forceRecompute();
    pane->forceRecompute();
    popup_->forceRecompute();
    Point size = popup_->cachedMinimalSize();
    size.unite(pane->cachedMinimalSize());

    Rect const r = localToFrame(area());
    Rect at(r.left, r.bottom, r.left + std::max(size.x, r.width()), r.bottom + size.y);
    // The pop-up is placed in the coordinates of the window it opens from.
    if (Frame* f = frame()) {
        Point const origin = f->location(), screen = f->screenSize();
        if (at.bottom + origin.y > screen.y) at = Rect(at.left, r.top - size.y, at.right, r.top);
        // A pop-up wider than the field stays on the screen: no wider than
        // it, and moved left where it would reach past its right edge.
        if (screen.x > 0) {
            double const width = std::min(at.width(), screen.x);
            double left = std::min(at.left, screen.x - origin.x - width);
            left = std::max(left, -origin.x);
            at = Rect(left, at.top, left + width, at.bottom);
        }
    }
    popup_->open(at, nullptr, OpenMode::Undecorated, CenterRelative::None);
    pane->area(Rect(Point(), at.size()), true, true);
    // The pop-up does not outlive the window it opened from.
    if (Frame* f = frame(); f && !ownerEvents_)
        ownerEvents_ = f->events().add([this](std::string const& code) {
            if (code == Frame::Closed && popup_->isOpen()) open(false);
        });
}

void Dropdown::forwardKey(KeyCode const& key) {
    KRLib::Ref<Component> keep(list_);
    KeyEvent down{list_.get(), Event::KeyDown, false, key};
    list_->keyEvent(down);
}

double Dropdown::arrowWidth() const { return arrow_->cachedMinimalSize().x; }

Rect Dropdown::textArea() const {
    return Rect(0, 0, std::max(0.0, area().width() - arrowWidth()), area().height());
}

void Dropdown::edit() {
    KRLib::Ref<Component> keep(this);
    Row const row = list_->selection()->lastSelected();
    Value const v = value();
    KRLib::Ref<Component> next = listCellEditor().editorComponent(*list_, v, row, true);
    editorModel_.release();
    if (!next) {
        auto m = std::make_shared<SimpleModel<Value>>(v);
        auto field = KRLib::make_ref<TextField>(m, 0u, 0u);
        field->font = font;
        field->brush = brush;
        field->insets = insets;
        field->align = align;
        field->valign = valign;
        static_cast<TextEditorAttributes&>(*field) = static_cast<TextEditorAttributes const&>(*this);
        field->dragEnabled(dragEnabled());
        editorModel_ = m->listeners().add([this, row](ValueModelEvent const& e) {
            if (e.code != ValueModel::Changed || !e.value) return;
            // With no row selected the list's model still hears what was typed.
            if (row != NoRow && row >= model()->rows()) return;
            Editing bracket(*this);
            list_->value(*e.value, row);
            modified();
        });
        next = field;
    }
    KRLib::Ref<Component> old = std::exchange(editor_, next);
    addChild(next);
    next->area(textArea(), true, true);
    if (old && old->parent() == this) removeChild(old.get());
    next->takeFocus();
    next->invalid();
}

void Dropdown::notify(Event::Object const& e) {
    if (e.code == Event::EditDone) {
        KRLib::Ref<Component> keep(this);
        if (!(styleFlags & SelectOnly) && editor_ && e.sender == editor_.get()) {
            KRLib::Ref<Component> old = std::exchange(editor_, KRLib::Ref<Component>());
            editorModel_.release();
            if (old->parent() == this) removeChild(old.get());
            invalid();
            if ((flags() & Attached) && parent()) parent()->notify(Event::Object{Event::EditDone, this});
        }
        Component const* focused = frame() ? frame()->focused() : nullptr;
        if (!(flags() & Attached) || !focused || !focused->isDescendant(this)) open(false);
    }
    Component::notify(e);
}

void Dropdown::onTakeFocus() {
    if (!(styleFlags & SelectOnly)) edit();
}

void Dropdown::mousePressed(MouseEvent& e) {
    if (e.buttons.button == MouseButton::Left && (styleFlags & SelectOnly)) open(!open());
    // A middle click pastes into the text as into a text field: the editing
    // starts, and the press goes on to the field.
    if (e.buttons.button == MouseButton::Middle && !(styleFlags & SelectOnly)) {
        if (!editor_) edit();
        if (!editor_) return;
        KRLib::Ref<Component> const field = editor_;
        MouseEvent inside = e;
        inside.sender = field.get();
        // The field stands in this one: the point as its parent sees it.
        inside.position = e.position - area().topLeft();
        field->mousePressed(inside);
        e.consumed = true;
    }
}

void Dropdown::onValueChanged(ListModelEvent const& e) {
    if (e.code == ListModel::Changed && e.row != NoRow && e.row == list_->selection()->lastSelected()) {
        override_ = Value();
        invalid();
    }
}

void Dropdown::paintComponent(Graphics& g) {
    if (editor_) return;
    Rect const text = textArea();
    Rect meets = text;
    if (meets.bound(g.clip()).empty()) return;
    KRLib::Ref<Component> shown =
        listCellEditor().editorComponent(*list_, value(), list_->selection()->lastSelected(), false);
    if (shown) {
        shown->area(Rect(Point(), text.size()), false, true);
        bool const child = shown->parent() == nullptr;
        // As the list does: a component joining only to be painted is not
        // styled, or styling it would ask for the next paint, and so on.
        Frame* f = frame();
        bool const styling = f && f->styling();
        if (f) f->styling(false);
        if (child) addChild(shown, std::any(), nullptr, false);
        if (f) f->styling(styling);
        // Unstyled, the cell would paint in the look without a skin: the
        // closed drop-down shows its value in its own text paint.
        if (auto* cell = dynamic_cast<TextAttributes*>(shown.get()); cell && brush) {
            cell->brush = brush;
            if (auto* view = dynamic_cast<TextView*>(shown.get())) view->reformat();
        }
        paintAt(g, *shown, text, true);
        if (child) removeChild(shown.get(), false);
        return;
    }
    drawText(g, this->text(), text, styleFlags);
}

Point Dropdown::minimalSize() const {
    Point const a = arrow_->cachedMinimalSize();
    Point const t = minimalTextSize(std::string_view(), unsigned(width_), styleFlags);
    return Point(a.x + std::max(t.x, a.x), std::max(t.y, a.y));
}

Resize Dropdown::resizeFlags() const { return TextAttributes::resizeFlags(nullptr, unsigned(width_), styleFlags); }

void Dropdown::pack() {
    double const a = arrowWidth();
    double const w = area().width(), h = area().height();
    arrow_->area(Rect(std::max(0.0, w - a), 0, w, h), true, true);
    if (editor_) editor_->area(textArea(), true, true);
}

void Dropdown::applyStyle(Style const& style) {
    Component::applyStyle(style);
    TextAttributes::applyStyle(style);
    style.applyChild([this](Style const& s) { popup_->applyStyle(s); }, "frame", "", "", PsuedoNone);
}

std::vector<std::uint8_t> Dropdown::save_state() const {
    std::vector<std::uint8_t> out;
    ViewChunks::putU64(out, std::uint64_t(list_->selection()->lastSelected()));
    return out;
}

void Dropdown::restore_state(std::vector<std::uint8_t> const& bytes) {
    if (bytes.size() < 8) return;
    try {
        // A row the list no longer has (a state of a longer list) selects
        // nothing: the keys could not step away from one past the end.
        Row const row = ViewChunks::getU64(bytes.data());
        list_->selection()->select(row < model()->rows() ? row : NoRow, ListSelectionModel::Replace);
    } catch (...) {
        // A blob that does not read leaves the selection as it was.
    }
}

void Dropdown::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    std::vector<std::uint8_t> const bytes = save_state();
    out.write(bytes.data(), bytes.size());
}

void Dropdown::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

} // namespace KRUi
