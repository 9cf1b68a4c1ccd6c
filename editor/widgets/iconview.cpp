/*
 * Shows the icon of a slot's program and lets the user pick another from the built-in ones or from
 * a file. The constructor fills the menu from the table of bitmaps(); a choice arrives as an edit
 * event in chosen, which passes the new icon to assign. Face follows the program through its
 * polled models and repaints when they change. What it paints is decided by picture, which looks
 * the icon up in the same table.
 */
#include "editor/widgets/iconview.h"

#include "editor/commands/programfilecommands.h"
#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "editor/widgets/colormask.h"
#include "foundation/resourceid.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/formats/filetypes.h"
#include "ui/fileselector.h"
#include "ui/graphics.h"
#include "ui/imagemap.h"
#include "ui/skin/style.h"
#include "ui/valuemodel.h"

#include <algorithm>

namespace QX::Ui {

namespace {

// Where a picture shows when nothing says how large: the built-in size.
constexpr double IconSide = 32;

// A failed load becomes an empty Ref, so bitmaps() still lists the entry; an exception let through
// would abandon the whole table.
KRLib::Ref<KRUi::Bitmap> iconview_resource(std::string const& name) {
    try {
        const std::string file = name + "@?x.png";
        return KRLib::make_ref<KRUi::DpiAwareBitmap>(KRLib::ResourceID(std::string_view(file)).url());
    } catch (std::exception const&) {
        // Outside a bundle, or a bundle without the picture: the entry has none.
        return {};
    }
}

} // namespace

// The closed chooser: the program's icon, a built-in one in the slot's
// colour, an image file's scaled down to the built-in size. It follows the
// icon and the colour at the editor's polls.
class IconView::Face final : public KRUi::Component {
public:
    explicit Face(IconView& view, SlotEditor& slot) : view_(view), slot_(slot) {
        SlotEditor* s = &slot;
        auto colour = [s] { return KRUi::Color(s->slot()->color); };
        // No icon reads as the default's URL, so a change between none and the default, which look
        // alike, is no change here.
        auto shown = [s] {
            IconRef const& icon = s->slot()->program->icon;
            return icon ? icon->url.str() : IconView::def_url().str();
        };
        auto ignore = [](auto) {};
        using Colour = decltype(KRUi::make_get_set(colour, ignore));
        using Shown = decltype(KRUi::make_get_set(shown, ignore));
        colour_ = std::make_shared<ZEZuvu::PollingValueModel<KRUi::SimpleModel<Colour>, ZEZuvu::PollSource>>(
            slot.poller(), KRUi::make_get_set(colour, ignore));
        auto url = std::make_shared<ZEZuvu::PollingValueModel<KRUi::SimpleModel<Shown>, ZEZuvu::PollSource>>(
            slot.poller(), KRUi::make_get_set(shown, ignore));
        url_ = url;
        urlChanges_ = url->listeners().add([this](KRUi::ValueModelEvent const&) { invalid(); });
    }

    ColorMask* mask() const noexcept { return mask_.get(); }

    void paintComponent(KRUi::Graphics& g) override {
        auto [bitmap, builtIn] = IconView::picture(slot_.slot()->program->icon);
        if (!bitmap) return;
        const KRUi::Point in = view_.inset();
        // max keeps a small area from turning the box inside out: 4 wide with an inset of 3 gives
        // left 3 and right 3, not 1.
        const KRUi::Rect box(in.x, in.y, std::max(in.x, area().width() - in.x), std::max(in.y, area().height() - in.y));
        if (builtIn) {
            // Comparing addresses is enough, as the static table keeps the built-in bitmaps alive
            // and their addresses are not reused.
            if (!mask_ || maskOf_ != bitmap.get()) {
                mask_ = KRLib::make_ref<ColorMask>(KRLib::Ref<KRUi::Brush>(bitmap.get()), colour_);
                maskOf_ = bitmap.get();
                repaint_ = mask_->listeners().add([this](ColorMaskEvent const&) { invalid(); });
            }
            mask_->paint(g, box, 0, KRUi::PsuedoNone);
            return;
        }
        KRUi::BackgroundScaler::downscale(KRLib::Ref<KRUi::Background>(bitmap.get()), KRUi::Point(IconSide, IconSide),
                                          true)
            ->paint(g, box, 0, KRUi::PsuedoNone);
    }

private:
    IconView& view_;
    SlotEditor& slot_;
    std::shared_ptr<KRUi::ValueModel> colour_, url_;
    KRLib::Ref<ColorMask> mask_;
    // Only compared, never dereferenced.
    KRUi::Bitmap const* maskOf_ = nullptr;
    KRLib::notification_registration urlChanges_, repaint_;
};

std::array<std::string_view, 61> const& IconView::names() {
    // Each name is also its resource name. A list shorter than 61 would still compile and leave
    // empty names at its end, which bitmaps() would turn into entries.
    static constexpr std::array<std::string_view, 61> list{
        "accordion", "alto-saxophone", "appointment-reminder", "audio-wave", "audio-wave2", "balalaika",
        "bass-clef", "bass-drum", "bell-lyre", "boombox", "bugle", "clarinet", "classic-music", "cornet",
        "cymbals", "dj", "download", "drum-set", "electronic-music", "flute", "folk-music", "french-horn",
        "guitar", "guitar-2", "harmonica", "harp", "headphones", "herald-trumpet", "international-music", "jazz",
        "loudspeaker", "lyre", "maracas", "metronome", "microphone", "microphone-2", "music", "musical-notes",
        "music-conductor", "music-record", "piano", "piccolo", "pipe-organ", "radio", "rock-music", "room-sound",
        "saxophone", "sheet-music", "side-drum", "sorting-options", "timpani", "treble-clef", "trombone",
        "trumpet", "tuba", "tuning-fork", "upload", "vertical-settings-mixer", "violin", "volume-up", "xylophone"};
    return list;
}

std::map<std::string, IconView::Picture> const& IconView::bitmaps() {
    static std::map<std::string, Picture> const table = [] {
        std::map<std::string, Picture> t;
        for (auto name : names()) {
            const std::string text(name);
            KRLib::URL url = KRLib::ResourceID(std::string_view(text)).url();
            // The key comes from the bare name, the picture from the name with its suffix. The map
            // sorts by URL text, so the order of names() does not reach the menu.
            t.emplace(url.str(), Picture{url, iconview_resource(text)});
        }
        return t;
    }();
    return table;
}

// Has to name an entry of names(), as picture and minimalSize look it up in the table.
KRLib::URL const& IconView::def_url() {
    static KRLib::URL const url = KRLib::ResourceID(std::string_view("music")).url();
    return url;
}

// Looks in the table first, so an icon with a built-in URL is not asked for its own bitmap. No
// icon gives the default and true; a file that decodes gives its image and false; one that does
// not gives the default and true.
std::pair<KRLib::Ref<KRUi::Bitmap>, bool> IconView::picture(IconRef const& icon) {
    auto const& table = bitmaps();
    const KRLib::URL url = icon ? icon->url : def_url();
    auto builtIn = table.find(url.str());
    if (icon && builtIn == table.end()) {
        if (KRLib::Ref<KRUi::Bitmap> const& own = icon->bitmap()) return {own, false};
        // An image file that no longer decodes shows the default icon.
        builtIn = table.find(def_url().str());
    }
    if (builtIn == table.end()) return {{}, false};
    // The bitmap can be empty even here, when the resource did not load, so a caller has to check
    // it before painting.
    return {builtIn->second.bitmap, true};
}

IconView::IconView(SlotEditor& slot, KRUi::StyleFlags flags)
    : KRUi::Menu(nullptr, {}, {}, 0u, flags | 0x1000), slot_(slot) {
    removeAllChildren();
    addChild(KRLib::make_ref<Face>(*this, slot));
    styleclass({KRUi::Menu::StyleClass, KRUi::Menu::FieldClass, Class});
    selection_ = slot_.programs.add([this](auto& selection) { enabled(!selection.empty()); });
    enabled(slot_.slot()->program.get() != QX::Program::none().get());
    splitCount = 12;
    // A plain string, unlike the url_wrap entries below; chosen tells browsing from a built-in
    // icon by that type.
    add(BrowseEntry);
    for (auto const& [text, picture] : bitmaps())
        add(KRUi::Menu::Item(KRUi::Value(url_wrap{picture.url}), 0, {}, KRUi::KeyCode{}, picture.bitmap, {}));
    // Added after the entries, so filling the menu does not reach chosen.
    choices_ = addWidgetListener([this](KRUi::WidgetEvent& e) {
        if (e.code == KRUi::Event::EditChange) chosen();
    });
}

IconView::~IconView() = default;

void IconView::applyStyle(KRUi::Style const& style) {
    KRUi::Menu::applyStyle(style);
    inset_ = style.inset(KRUi::Point(3, 3), KRUi::PsuedoNone);
}

KRUi::Point IconView::minimalSize() const {
    KRUi::Point side(IconSide, IconSide);
    // Measured on the default picture, not the current icon, so the view asks for the same size
    // whichever icon is shown. Without that picture, 32 and insets of 3 give 38 each way.
    if (auto const& def = bitmaps().find(def_url().str()); def != bitmaps().end() && def->second.bitmap)
        side = def->second.bitmap->size();
    return {side.x + 2 * inset_.x, side.y + 2 * inset_.y};
}

// The slot editor's command: one undo step that marks the program
// modified, and none at all when the icon stays the same.
void IconView::assign(SlotEditor& slot, IconRef icon) { assignIcon(slot, std::move(icon)); }

void IconView::chosen() {
    // The Ref keeps the entry alive past deselect, as its value is read after that.
    KRLib::Ref<KRUi::Menu::Item> entry(selected(true));
    if (!entry) return;
    // The chooser keeps no selection of its own: choosing the same entry
    // again (another browse) is a choice again.
    deselect();
    if (auto const* wrap = entry->value.get<url_wrap>()) {
        assign(slot_, KRLib::make_ref<QX::Icon>(wrap->url));
    } else if (!entry->value.holds<std::string>()) {
        throw std::bad_cast();
    } else {
        KRUi::FileSelector chooser;
        chooser.title = "Load Icon";
        std::vector<KRUi::FileType> types;
        for (auto const* row : QX::Formats::Images.rows()) types.push_back(KRUi::FileType{row->name(), row->patterns(), {}, 0});
        // A second loop, as push_back may move the elements: the pointers are taken once types is
        // full, and types has to live until run returns.
        for (auto const& t : types) chooser.types.push_back(&t);
        if (chooser.run() && !chooser.files.empty()) {
            try {
                auto icon = KRLib::make_ref<QX::Icon>(KRLib::URL(chooser.files.front()));
                // An icon decodes its picture late; one that cannot is no icon.
                if (icon->bitmap()) assign(slot_, std::move(icon));
            } catch (std::exception const&) {
                // A file that makes no icon leaves the program's icon as it was.
            }
        }
    }
    // Asks for a repaint now rather than at the next poll, also after a cancelled browse.
    invalid();
}

} // namespace QX::Ui
