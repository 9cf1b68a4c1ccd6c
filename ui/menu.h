#pragma once
// The pop-up menu widget: a closed field (a label by default) that shows the
// selected entry, and a tree of entries that the platform shows as a native
// pop-up when the field is clicked, or anywhere on demand (context menus).
// With a value model the selection follows the model and a choice writes
// it, inside one edit bracket. Entries may carry an action and an enabling
// condition, so the same class serves command menus. Main thread only.
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "ui/bitmap.h"
#include "ui/geometry.h"
#include "ui/keycode.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/value.h"
#include "ui/widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KRUi {

class Frame;
struct LabelTextEvent;

class Menu : public ValueModelWidget<StyledComponent, ValueModel>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "menu";
    static constexpr char const* StyleClass = "ui-menu";
    static constexpr char const* FieldClass = "ui-text-field";

    // Style flags the menu reads.
    static constexpr StyleFlags RightButton = 0x10;    // opens on the right button instead of the left
    static constexpr StyleFlags PopupOnFocus = 0x200;  // opens when it takes the keyboard focus
    static constexpr StyleFlags CheckSelected = 0x400; // a check mark at the selected entry
    static constexpr StyleFlags MultiSelect = 0x800;   // entries toggle; their marks show
    static constexpr StyleFlags CheckMarks = MultiSelect;
    static constexpr StyleFlags ReadOnly = 0x10000;    // not focusable, no key actions

    class Item;
    using Entries = std::vector<KRLib::Ref<Item>>;

    // "MENUSELE": the selection changed; the selected entry or none.
    struct SelectEvent : Event::Object {
        static constexpr Event::Code Code = Event::code("MENUSELE");
        Item* item = nullptr;
        SelectEvent(Menu* sender, Item* i) : Event::Object{Code, sender}, item(i) {}
    };

    class Item : public KRLib::RefCounted {
    public:
        enum class Type : int { Indented = 1, Checked = 2, Separator = 3, Disabled = 4 };

        // The entry's title: the text form of its value. Assigning a text
        // makes the text the value.
        class Title {
        public:
            Title& operator=(std::string text);
            operator std::string() const;
            std::string str() const { return *this; }
            friend bool operator==(Title const& t, std::string_view s) { return t.str() == s; }
            friend std::ostream& operator<<(std::ostream& out, Title const& t) { return out << t.str(); }

        private:
            friend class Item;
            explicit Title(Item* owner) : owner_(owner) {}
            Title(Title const&) = delete;
            Title& operator=(Title const&) = delete;
            Item* owner_;
        };

        Item(Value value, Tag tag, KRLib::Ref<Menu> submenu, KeyCode shortcut, KRLib::Ref<Bitmap> icon,
             std::set<Type> types);
        Item(Value value, Tag tag, std::set<Type> types = {});
        // The separator form: no value.
        explicit Item(std::set<Type> types);
        // A command entry: its title and what choosing it runs.
        explicit Item(std::string title, std::function<void()> action = {});
        Item(Item const& other);
        Item& operator=(Item const& other);

        std::function<void()> action;  // run after the entry was chosen from the pop-up
        std::function<bool()> enabled; // shown disabled while it returns false
        Value value;
        Title text{this};
        KeyCode key;                   // carried for the owner; the pop-up shows none
        KRLib::Ref<Menu> submenu;
        KRLib::Ref<Bitmap> icon;
        Tag tag = 0;
        std::set<Type> types;

        bool is(Type t) const { return types.count(t) != 0; }
        std::string title() const { return value.text(); }
        bool selectable() const { return !submenu && !is(Type::Separator); }
    };

    Menu(std::shared_ptr<ValueModel> model, Entries entries, KRLib::Ref<Component> content, unsigned chars,
         StyleFlags flags);
    Menu(std::shared_ptr<ValueModel> model, Entries entries, KRLib::Ref<Component> content, StyleFlags flags)
        : Menu(std::move(model), std::move(entries), std::move(content), 0, flags) {}
    Menu(std::shared_ptr<ValueModel> model, Entries entries, unsigned chars, StyleFlags flags)
        : Menu(std::move(model), std::move(entries), {}, chars, flags) {}
    Menu(std::shared_ptr<ValueModel> model, unsigned chars, StyleFlags flags)
        : Menu(std::move(model), {}, {}, chars, flags) {}
    Menu(Entries entries, KRLib::Ref<Component> content, StyleFlags flags)
        : Menu(nullptr, std::move(entries), std::move(content), 0, flags) {}
    Menu(Entries entries, unsigned chars, StyleFlags flags) : Menu(nullptr, std::move(entries), {}, chars, flags) {}
    Menu(KRLib::Ref<Component> content, StyleFlags flags) : Menu(nullptr, {}, std::move(content), 0, flags) {}
    explicit Menu(StyleFlags flags = 0) : Menu(nullptr, {}, {}, 0, flags) {}
    ~Menu() override;

    // Entries per pop-up page (0: unlimited); later entries continue in an
    // untitled submenu. Digits of the number put before each title (0: none).
    std::int64_t splitCount = 0;
    int numberingWidth = 0;
    Entries entries;

    // A copy of the entry (or the shared entry itself) before the position,
    // at the end by default; the stored entry.
    KRLib::Ref<Item> add(Item const& entry, std::size_t position = npos);
    KRLib::Ref<Item> add(KRLib::Ref<Item> entry, std::size_t position = npos);
    // A command entry at the end.
    Item& add(std::string title, std::function<void()> action = {});
    KRLib::Ref<Item> separator(std::size_t position = npos);
    // Clears the selection when it is that entry; removes it here or, when
    // it is not a direct entry, from every submenu.
    void remove(Item* entry);

    // The entry holding the value (submenus searched), else the first whose
    // title is the value's text, depth first.
    Item* entry(Value const& value) const;
    // The selected entry; innermost follows selected submenus down.
    Item* selected(bool innermost = false) const;
    // A user selection: inside an edit bracket (opened when none is open).
    // Separators and entries with submenus fail with "Non selectable menu item".
    bool select(Item* entry, bool exclusive = false);
    // No selected entry and no check marks anywhere in the tree.
    void deselect();

    // At the bottom-left corner of the field; nothing outside a frame.
    void popup();
    // Shows the pop-up at a point of the frame; selects the chosen entry and
    // runs its action. False when nothing was chosen.
    bool popup(Frame* frame, Point const& at);
    // At the pointer: the event's point in the frame of the component it
    // was sent to (the menu itself when it names none).
    bool popup(MouseEvent const& e);
    // The native pop-up at a point of the frame; the chosen entry or none.
    Item* show(Frame* frame, Point const& at);
    // While the pop-up is up.
    bool open() const noexcept { return open_; }
    Component* content() const { return first_child(); }

    // Heard after every selection change, after the menu's own handling.
    template <class F>
    KRLib::notification_registration addSelectListener(F&& f) {
        return selections_.add(std::forward<F>(f));
    }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void pack() override;
    void mousePressed(MouseEvent& e) override;
    void onLooseFocus() override;
    void onTakeFocus() override;
    void onAttached(Component* parent) override;
    void notify(Event::Object const& event) override;
    // The label text event to the menu, then to every descendant.
    void dispatch(LabelTextEvent const& event);

    static constexpr std::size_t npos = std::size_t(-1);

protected:
    void onValueChanged(ValueModelEvent const& e) override;
    void paintComponent(Graphics& g) override;

private:
    // The selection step; true when the selected entry changed.
    bool select0(Item* entry, bool exclusive);
    void writeModel();
    void repaintField();

    Item* selected_ = nullptr;
    bool open_ = false;
    bool updating_ = false;
    int popups_ = 0;
    KRLib::notification_registration ownEdits_;
    KRLib::Notifications<SelectEvent const&> selections_;
};

} // namespace KRUi
