#pragma once
// The program icon chooser of a slot strip: shows the slot program's icon
// tinted in the slot's colour and offers the 61 built-in icons and a file
// browse; a choice is one undoable step "Assign Icon". Main thread only.
#include "editor/core/editor.h"
#include "foundation/notifications.h"
#include "foundation/url.h"
#include "sampler/icon.h"
#include "ui/menu.h"

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

namespace QX::Ui {

class SlotEditor;

// The value of a built-in entry: its icon's URL, shown as the URL's text.
// Two such values never compare equal, so the menu never ticks one.
struct url_wrap {
    KRLib::URL url;
    bool operator==(url_wrap const&) const { return false; }
    friend std::ostream& operator<<(std::ostream& out, url_wrap const& u) { return out << u.url.str(); }
};

class IconView : public KRUi::Menu {
public:
    static constexpr char const* Class = "icon-view";
    static constexpr char const* BrowseEntry = "<Browse...>";
    static constexpr char const* StepName = "Assign Icon";
    static std::array<std::string_view, 61> const& names();
    // The built-in icons' URLs, as the chooser lists them (by URL text).
    static std::map<std::string, KRLib::URL> const& icons();
    static KRLib::URL const& def_url();

    IconView(SlotEditor& slot, KRUi::StyleFlags flags = 0);
    ~IconView() override;

    // Gives the slot's program the icon, as one undoable step.
    static void assign(SlotEditor& slot, IconRef icon);

private:
    void chosen();

    SlotEditor& slot_;
    KRLib::notification_registration selection_;
    KRLib::notification_registration choices_;
};

} // namespace QX::Ui
