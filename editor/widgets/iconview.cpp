#include "editor/widgets/iconview.h"

#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "foundation/resourceid.h"
#include "sampler/formats/filetypes.h"
#include "ui/fileselector.h"
#include "ui/label.h"

namespace QX::Ui {

std::array<std::string_view, 61> const& IconView::names() {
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

std::map<std::string, KRLib::URL> const& IconView::icons() {
    static std::map<std::string, KRLib::URL> const table = [] {
        std::map<std::string, KRLib::URL> t;
        for (auto name : names()) {
            const std::string text(name);
            KRLib::URL url = KRLib::ResourceID(std::string_view(text)).url();
            t.emplace(url.str(), url);
        }
        return t;
    }();
    return table;
}

KRLib::URL const& IconView::def_url() {
    static KRLib::URL const url = KRLib::ResourceID(std::string_view("music")).url();
    return url;
}

IconView::IconView(SlotEditor& slot, KRUi::StyleFlags flags)
    : KRUi::Menu(nullptr, {}, {}, 0u, flags | 0x1000), slot_(slot) {
    styleclass({KRUi::Menu::StyleClass, KRUi::Menu::FieldClass, Class});
    selection_ = slot_.programs.add([this](auto& selection) { enabled(!selection.empty()); });
    enabled(slot_.slot()->program.get() != QX::Program::none().get());
    splitCount = 12;
    add(BrowseEntry);
    for (auto const& [text, url] : icons()) add(KRUi::Menu::Item(KRUi::Value(url_wrap{url}), 0));
    choices_ = addWidgetListener([this](KRUi::WidgetEvent& e) {
        if (e.code == KRUi::Event::EditChange) chosen();
    });
}

IconView::~IconView() = default;

void IconView::assign(SlotEditor& slot, IconRef icon) {
    QX::Ui::Editing edit(slot, Editor::State::Program, StepName);
    slot.slot()->program->icon = std::move(icon);
}

void IconView::chosen() {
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
    invalid();
}

} // namespace QX::Ui
