#include "ui/menu.h"

namespace KRUi {

Menu::Item& Menu::add(std::string text, std::function<void()> action) {
    entries.push_back(KRLib::make_ref<Item>(std::move(text), std::move(action)));
    return *entries.back();
}

Menu::Item* Menu::selected(bool deep) const {
    Item* item = selected_;
    while (deep && item && item->submenu) item = item->submenu->selected_;
    return item;
}

bool Menu::popup(Frame* frame, Point const& at) {
    if (!frame) return false;
    Item* chosen = show(frame, at);
    if (!chosen) return false;
    select(chosen);
    if (chosen->action) chosen->action();
    return true;
}

} // namespace KRUi
