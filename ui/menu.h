#pragma once
// The entries of a menu as its native pop-up shows them: texts, submenus,
// icons, enabling conditions and kinds, with the menu's check-mark style,
// numbering and splitting into overflow submenus.
#include "foundation/ref.h"
#include "ui/bitmap.h"
#include "ui/geometry.h"
#include "ui/keycode.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace KRUi {

class Frame;

class Menu : public KRLib::RefCounted {
public:
    enum StyleFlag : unsigned { CheckSelected = 0x400, CheckMarks = 0x800 };

    class Item : public KRLib::RefCounted {
    public:
        enum class Type : int { Indented = 1, Checked = 2, Separator = 3, Disabled = 4 };
        explicit Item(std::string text, std::function<void()> action = {}) : action(std::move(action)), text(std::move(text)) {}

        std::function<void()> action;
        std::function<bool()> enabled;
        std::string text;
        KeyCode key;
        KRLib::Ref<Menu> submenu;
        KRLib::Ref<Bitmap> icon;
        std::uint32_t tag = 0;
        std::set<Type> types;

        bool is(Type t) const { return types.count(t) != 0; }
    };

    std::vector<KRLib::Ref<Item>> entries;
    unsigned styleFlags = 0;
    int numberingWidth = 0;
    unsigned splitCount = 0;

    Item& add(std::string text, std::function<void()> action = {});
    // This menu's own selection, or (deep) the selection inside selected submenus.
    Item* selected(bool deep) const;
    void select(Item* item) { selected_ = item; }
    // Shows the menu; selects and runs the chosen entry. False when dismissed.
    bool popup(Frame* frame, Point const& at);
    // The native pop-up at a point of the frame; the chosen entry or null.
    Item* show(Frame* frame, Point const& at);

private:
    Item* selected_ = nullptr;
};

} // namespace KRUi
