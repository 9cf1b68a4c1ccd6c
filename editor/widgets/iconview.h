#pragma once
// The program icon chooser of a slot strip: shows the slot program's icon
// tinted in the slot's colour and offers the 61 built-in icons (pictures of
// the bundle's resources) and a file browse; a choice is one undoable step
// "Assign Icon". Main thread only.
#include "editor/core/editor.h"
#include "foundation/notifications.h"
#include "foundation/url.h"
#include "sampler/icon.h"
#include "ui/bitmap.h"
#include "ui/menu.h"

#include <array>
#include <map>
#include <utility>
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
    // A built-in icon: its URL and its picture, the resource named after it
    // with "@?x.png" (the variant for the display's scale); no picture when
    // the bundle has none.
    struct Picture {
        KRLib::URL url;
        KRLib::Ref<KRUi::Bitmap> bitmap;
    };
    // The built-in icons by URL text, in the order the chooser lists them;
    // made on first use and shared by every chooser.
    static std::map<std::string, Picture> const& bitmaps();
    static KRLib::URL const& def_url();
    // The picture the view shows for a program's icon: its own, else that
    // of its built-in URL, else the default icon's; and whether it is a
    // built-in one (shown in the slot's colour).
    static std::pair<KRLib::Ref<KRUi::Bitmap>, bool> picture(IconRef const& icon);

    IconView(SlotEditor& slot, KRUi::StyleFlags flags = 0);
    ~IconView() override;

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeNone; }
    KRUi::Point inset() const noexcept { return inset_; }

    // Gives the slot's program the icon, as one undoable step.
    static void assign(SlotEditor& slot, IconRef icon);

private:
    class Face;
    void chosen();

    SlotEditor& slot_;
    KRUi::Point inset_{3, 3};
    KRLib::notification_registration selection_;
    KRLib::notification_registration choices_;
};

} // namespace QX::Ui
