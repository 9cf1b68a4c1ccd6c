#include "ui/menu.h"

#include "ui/label.h"

#include <algorithm>
#include <stdexcept>

namespace KRUi {

namespace {

using Type = Menu::Item::Type;

// Depth first through submenus.
template <class F>
Menu::Item* mnFind(Menu::Entries const& entries, F const& match) {
    for (auto const& e : entries) {
        if (match(*e)) return e.get();
        if (e->submenu)
            if (Menu::Item* found = mnFind(e->submenu->entries, match)) return found;
    }
    return nullptr;
}

void mnUncheck(Menu::Entries const& entries) {
    for (auto const& e : entries) {
        e->types.erase(Type::Checked);
        if (e->submenu) mnUncheck(e->submenu->entries);
    }
}

bool mnRemove(Menu::Entries& entries, Menu::Item* entry) {
    auto const it = std::find_if(entries.begin(), entries.end(), [&](auto const& e) { return e.get() == entry; });
    if (it != entries.end()) {
        entries.erase(it);
        return true;
    }
    bool removed = false;
    for (auto const& e : entries)
        if (e->submenu) removed = mnRemove(e->submenu->entries, entry) || removed;
    return removed;
}

} // namespace

// ---- entries

Menu::Item::Title& Menu::Item::Title::operator=(std::string text) {
    owner_->value = Value(std::move(text));
    return *this;
}

Menu::Item::Title::operator std::string() const { return owner_->value.text(); }

Menu::Item::Item(Value v, Tag t, KRLib::Ref<Menu> sub, KeyCode shortcut, KRLib::Ref<Bitmap> image, std::set<Type> ts)
    : value(std::move(v)), key(shortcut), submenu(std::move(sub)), icon(std::move(image)), tag(t), types(std::move(ts)) {}

Menu::Item::Item(Value v, Tag t, std::set<Type> ts) : Item(std::move(v), t, {}, KeyCode{}, {}, std::move(ts)) {}

Menu::Item::Item(std::set<Type> ts) : Item(Value(), 0, std::move(ts)) {}

Menu::Item::Item(std::string title, std::function<void()> run) : Item(Value(std::move(title)), 0) {
    action = std::move(run);
}

Menu::Item::Item(Item const& o)
    : KRLib::RefCounted(), action(o.action), enabled(o.enabled), value(o.value), key(o.key), submenu(o.submenu),
      icon(o.icon), tag(o.tag), types(o.types) {}

Menu::Item& Menu::Item::operator=(Item const& o) {
    if (this == &o) return *this;
    action = o.action;
    enabled = o.enabled;
    value = o.value;
    key = o.key;
    submenu = o.submenu;
    icon = o.icon;
    tag = o.tag;
    types = o.types;
    return *this;
}

// ---- the menu

Menu::Menu(std::shared_ptr<ValueModel> model, Entries list, KRLib::Ref<Component> content, unsigned chars,
           StyleFlags flags)
    : ValueModelWidget(std::move(model)), UseStyleFlags(flags), entries(std::move(list)) {
    styletype(StyleType);
    styleclass({StyleClass, FieldClass});
    addChild(content ? std::move(content) : KRLib::Ref<Component>(KRLib::make_ref<Label>(std::string(), chars, flags)));
    // The model follows the selection when a user edit changes it.
    ownEdits_ = addWidgetListener([this](WidgetEvent& e) {
        if (e.code == Event::EditChange && this->model()) writeModel();
    });
    if (!(styleFlags & ReadOnly)) {
        focusable(true);
        mouseEnabled(true);
        auto const open = [this](Component&) {
            repaintField();
            popup();
            repaintField();
        };
        addAction(KeyCode{VKReturn, 0, 0}, open);
        addAction(KeyCode{VKEnter, 0, 0}, open);
    }
}

Menu::~Menu() { ownEdits_.release(); }

KRLib::Ref<Menu::Item> Menu::add(KRLib::Ref<Item> entry, std::size_t position) {
    position = std::min(position, entries.size());
    entries.insert(entries.begin() + std::ptrdiff_t(position), entry);
    return entry;
}

KRLib::Ref<Menu::Item> Menu::add(Item const& entry, std::size_t position) {
    return add(KRLib::make_ref<Item>(entry), position);
}

Menu::Item& Menu::add(std::string title, std::function<void()> action) {
    return *add(KRLib::make_ref<Item>(std::move(title), std::move(action)));
}

KRLib::Ref<Menu::Item> Menu::separator(std::size_t position) {
    return add(KRLib::make_ref<Item>(std::set<Type>{Type::Separator}), position);
}

void Menu::remove(Item* entry) {
    if (!entry) return;
    KRLib::Ref<Item> keep(entry);
    if (selected_ == entry) selected_ = nullptr;
    mnRemove(entries, entry);
}

Menu::Item* Menu::entry(Value const& v) const {
    if (Item* exact = mnFind(entries, [&](Item const& e) { return e.value == v; })) return exact;
    std::string const text = v.text();
    return mnFind(entries, [&](Item const& e) { return e.title() == text; });
}

Menu::Item* Menu::selected(bool innermost) const {
    Item* item = selected_;
    while (innermost && item && item->submenu) item = item->submenu->selected_;
    return item;
}

bool Menu::select(Item* item, bool exclusive) {
    KRLib::Ref<Component> keep(this);
    Editing scope(*this);
    return select0(item, exclusive);
}

void Menu::deselect() {
    selected_ = nullptr;
    mnUncheck(entries);
}

bool Menu::select0(Item* item, bool exclusive) {
    Item* const before = selected_;
    if (!item || !(styleFlags & MultiSelect) || exclusive) deselect();
    if (!item) {
        if (before) {
            if (editing()) modified();
            notify(SelectEvent(this, nullptr));
        }
        return false;
    }
    if (!item->selectable()) throw std::invalid_argument("Non selectable menu item");
    // The tree's own entry, so that a copy never gets the mark.
    Item* const found = mnFind(entries, [&](Item const& e) { return &e == item; });
    Item* const target = found ? found : item;
    if (target->is(Type::Checked)) target->types.erase(Type::Checked);
    else target->types.insert(Type::Checked);
    selected_ = target->is(Type::Checked) ? target : nullptr;
    if (selected_ == before) return false;
    if (editing()) modified();
    notify(SelectEvent(this, selected_));
    return true;
}

void Menu::writeModel() {
    updating_ = true;
    try {
        Item const* const item = selected(true);
        model()->value(item ? item->value : Value());
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void Menu::repaintField() {
    if (background()) invalid();
}

void Menu::popup() {
    if (!frame()) return;
    popup(frame(), localToFrame(Point(area().left, area().bottom)));
}

bool Menu::popup(Frame* f, Point const& at) {
    if (!f) return false;
    KRLib::Ref<Component> keep(this);
    ++popups_;
    Item* chosen = nullptr;
    {
        // Open only while the platform tracks the pop-up, chosen from or
        // dismissed: a press on the field meanwhile is the one that closes it.
        open_ = true;
        struct Closing {
            bool& open;
            ~Closing() { open = false; }
        } const closing{open_};
        chosen = show(f, at);
    }
    if (!chosen) return false;
    KRLib::Ref<Item> hold(chosen);
    select(chosen, false);
    invalid();
    if (chosen->action) {
        auto const run = chosen->action;
        run();
    }
    return true;
}

bool Menu::popup(MouseEvent const& e) {
    // The point is in the coordinates of the component that was pressed;
    // a context menu need not be in that tree, or in any.
    Component const* const pressed = e.sender ? e.sender : this;
    return popup(pressed->frame(), pressed->localToFrame(e.position));
}

void Menu::mousePressed(MouseEvent& e) {
    MouseButton const wanted = (styleFlags & RightButton) ? MouseButton::Right : MouseButton::Left;
    if (e.buttons.button != wanted) return;
    repaintField();
    if (open_) {
        open_ = false;
        return;
    }
    int const before = popups_;
    takeFocus();
    // Taking the focus may have shown the pop-up already.
    if (popups_ == before) popup();
    repaintField();
}

void Menu::onLooseFocus() {
    open_ = false;
    ValueModelWidget::onLooseFocus();
}

void Menu::onTakeFocus() {
    ValueModelWidget::onTakeFocus();
    if (styleFlags & PopupOnFocus) popup();
}

void Menu::onAttached(Component* parent) {
    ValueModelWidget::onAttached(parent);
    if (!model()) return;
    Item* const match = entry(model()->value());
    bool changed = false;
    if (match && match->selectable()) changed = select0(match, true);
    // The field shows the selection even when it did not change.
    if (!changed) notify(SelectEvent(this, selected_));
}

void Menu::onValueChanged(ValueModelEvent const& e) {
    invalid();
    if (updating_ || e.code != ValueModel::Changed) return;
    Item* const match = e.value ? entry(*e.value) : nullptr;
    if (match && match == selected(true)) return;
    if (match && !match->selectable()) return;
    select0(match, true);
}

void Menu::notify(Event::Object const& event) {
    if (event.code == StateChanged) {
        ValueModelWidget::notify(event);
        notify(SelectEvent(this, selected_));
        return;
    }
    if (event.code == SelectEvent::Code) {
        auto const& e = static_cast<SelectEvent const&>(event);
        Item const* item = e.item;
        if (!item || !enabled()) dispatch(LabelTextEvent(this, Value(std::string("--")), {}));
        else dispatch(LabelTextEvent(this, item->value, KRLib::Ref<Background>(item->icon.get())));
        selections_.notify(e);
        return;
    }
    ValueModelWidget::notify(event);
}

void Menu::dispatch(LabelTextEvent const& event) {
    notify(event);
    for (auto const& c : Children(children()))
        c->enumerate([&](Component& d) { d.notify(event); });
}

void Menu::applyStyle(Style const& style) { ValueModelWidget::applyStyle(style); }

Point Menu::minimalSize() const {
    Point s = Component::minimalSize();
    if (Component* c = content()) s.unite(c->cachedMinimalSize());
    return s;
}

Resize Menu::resizeFlags() const {
    Component* c = content();
    return c ? c->resizeFlags() : ResizeNone;
}

void Menu::pack() {
    if (Component* c = content()) c->area(Rect(Point(), area().size()), true, true);
}

void Menu::paintComponent(Graphics& g) { ValueModelWidget::paintComponent(g); }

} // namespace KRUi
