/*
 * Browses files and auditions the selected one, with a picture of its wave and a volume dial. A
 * selection goes to selected, which shows stored peaks at once or has the wave loaded; the
 * loader's result comes back through loaded, which shows the wave's own peaks or computes them in
 * a task. Results can arrive after the selection has moved on, so their URL is compared with the
 * last item's before the picture changes. Listeners and tasks hold the panel by plain pointer, and
 * the destructor ends both.
 */
#include "editor/browser/filepanel.h"

#include "editor/commands/places.h"
#include "editor/core/backgroundloader.h"
#include "plugin/uikit/asynctasks.h"
#include "plugin/uikit/polledmodel.h"
#include "plugin/wave/peaks.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/graphics.h"
#include "ui/panel.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace QX::Ui {

namespace {

// Keeps the peaks and the play position until the wave views draw them.
class PlainStrip : public WaveStrip {
public:
    class View : public KRUi::Component {
    public:
        KRUi::Point minimalSize() const override { return {64, 24}; }
        KRUi::Resize resizeFlags() const override { return KRUi::ResizeHorizontal; }
    };
    KRLib::Ref<KRUi::Component> component() override { return view_; }
    void peaks(std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) override { peaks_ = std::move(peaks); }
    std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks() const override { return peaks_; }
    // Zero maps every press on the strip to frame 0, so playing starts at the beginning of the
    // wave.
    double framesPerPixel() const override { return 0; }
    void position(Position) override {}

private:
    KRLib::Ref<View> view_ = KRLib::make_ref<View>();
    std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks_;
};

std::unique_ptr<WaveStrip> plain_strip() { return std::make_unique<PlainStrip>(); }

WaveStripFactory strip_factory = &plain_strip;

// The browser's form of one of the sampler's groups of file kinds; made
// once and kept, since the browser holds pointers.
KRUi::FileTypes const* browser_types(QX::FileTypes const& group) {
    // Addresses inside are handed out for good: map nodes stay put as groups are added, and a
    // deque keeps its elements in place on push_back, where a vector could move them and leave the
    // sets with dangling pointers.
    static std::map<QX::FileTypes const*, std::pair<std::deque<KRUi::FileType>, std::optional<KRUi::FileTypes>>> made;
    auto& [rows, types] = made[&group];
    if (!types) {
        for (QX::FileType const* row : group.rows()) {
            rows.push_back(KRUi::FileType{row->name(), row->patterns(), "", 0});
            KRUi::FileTypes one(group.name(), {&rows.back()});
            types = types ? *types + one : one;
        }
        // A group without rows gets an empty set, so the dereference below holds.
        if (!types) types.emplace(group.name(), std::initializer_list<KRUi::FileType const*>{});
    }
    return &*types;
}

// Deduces the types of the lambdas, which the models below then name through decltype.
template <class Get, class Set>
auto number(Get get, Set set) {
    using Access = KRUi::get_set_wrapper<Get, Set>;
    return Access{std::move(get), std::move(set)};
}

} // namespace

// The factory is read once in each panel's constructor, so a new one serves only panels made
// later. Null brings back the plain strip.
void set_wave_strip_factory(WaveStripFactory factory) { strip_factory = factory ? factory : &plain_strip; }

FilePanel::Model::Model(Editor& editor) : editor_(editor) {
    // The fixed places come first and are also kept apart, so that update can rebuild the list
    // from them and bookmarked can refuse them.
    fixed_.push_back(KRLib::VFS::open(KRLib::VFS::Home));
    fixed_.push_back(KRLib::VFS::open(KRLib::VFS::Library));
    shown_ = fixed_;
    for (auto const& p : editor_.settings().places) shown_.push_back(p);
}

KRUi::Value FilePanel::Model::value(KRUi::Row row) const { return KRUi::Value(shown_.at(std::size_t(row))); }

void FilePanel::Model::update() {
    shown_ = fixed_;
    for (auto const& p : editor_.settings().places) shown_.push_back(p);
    structureChanged();
}

// Makes the model up front so that the base browser and model_ share one object.
FilePanel::FilePanel(Editor& editor, Preview& preview)
    : FilePanel(editor, preview, std::make_shared<Model>(editor)) {}

FilePanel::FilePanel(Editor& editor, Preview& preview, std::shared_ptr<Model> model)
    : ZEZuvu::Uix::FileBrowser(model,
                               {&KRUi::FileTypes::any, browser_types(QX::Formats::Loadable), browser_types(QX::Formats::Waves),
                                browser_types(QX::Formats::Matrices), browser_types(QX::Formats::Programs),
                                browser_types(QX::Formats::Performances), browser_types(QX::Formats::Banks)},
                               [&editor](KRLib::VFS::ItemRef const& item) { return item && isPlace(editor, item); },
                               &editor.tasks()),
      editor_(editor), preview_(preview), model_(std::move(model)), strip_(strip_factory()) {
    styleid("file-panel");
    // The play and auto buttons read their state again on the preview's polls, so they also follow
    // changes made elsewhere.
    ZEZuvu::PollSource& polled = preview;

    // The auditioning buttons follow the file-type choice.
    KRUi::Component& row = *children().back();
    auto playAccess = number([&preview] { return preview.playing(); },
                             [&preview](bool on) { on ? preview.play(0) : preview.stop(); });
    auto playModel = std::make_shared<ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<decltype(playAccess)>, ZEZuvu::PollSource>>(
        polled, playAccess, 0, 1, 0);
    play_ = KRLib::make_ref<KRUi::Button>(playModel, KRLib::Ref<KRUi::Component>(), 0);
    play_->styleid("play");
    play_->tooltip("Play selected wave");
    row.addChild(play_);

    QX::Settings::Flag& autoplay = editor.settings().autoplayWavesInBrowser;
    auto autoAccess = number([&autoplay] { return bool(autoplay); }, [&autoplay](bool on) { autoplay = on; });
    auto autoModel = std::make_shared<ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<decltype(autoAccess)>, ZEZuvu::PollSource>>(
        polled, autoAccess, 0, 1, 0);
    auto_ = KRLib::make_ref<KRUi::Button>(autoModel, KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
    auto_->styleid("auto");
    auto_->tooltip("Auto play selected wave");
    row.addChild(auto_);

    // A plain model, not a polling one like the two above.
    auto loadAccess = number([&preview] { return preview.preload(); }, [&preview](bool on) { preview.preload(on); });
    auto loadModel = std::make_shared<KRUi::NumberModelImpl<decltype(loadAccess)>>(loadAccess, 0, 1, 0);
    previewButton_ = KRLib::make_ref<KRUi::Button>(loadModel, KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
    previewButton_->styleid("preview");
    previewButton_->tooltip("Preview load selected");
    row.addChild(previewButton_);

    // The wave's picture and the volume.
    auto outer = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeHorizontal);
    auto inner = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeHorizontal);
    KRLib::Ref<KRUi::Component> const wave = strip_->component();
    inner->addChild(wave);
    inner->styleid("wave");
    outer->addChild(inner);
    // The previews' volume is the user's setting, in percent: the dial
    // starts from it and writes it back, so that it outlives the instance.
    auto& volume = editor.plugin().preview_volume();
    QX::Settings& settings = editor.settings();
    // Set before the listener below exists, so taking over the setting does not write it back. 75
    // percent becomes 0.75.
    volume = float(settings.previewVolume.value()) / 100.f;
    auto volumeModel = ZEZuvu::Uix::param_model(volume);
    // The write-back rounds because 29 percent is held as a float just under 0.29, and cutting off
    // the fraction would store 28.
    registrations_.emplace_back(volumeModel->addChangeListener([&settings, &volume](KRUi::ValueModelEvent const&) {
        settings.previewVolume = int(std::lround(double(volume.value()) * 100));
    }));
    auto dial = KRLib::make_ref<KRUi::Dial>(volumeModel);
    dial->styleid("volume");
    volume_ = dial;
    outer->addChild(dial);
    // Added only now: row was found as the base's last child, and from here on that is outer.
    addChild(outer);

    strip_->position([this]() -> std::optional<long> {
        if (!preview_.playing()) return std::nullopt;
        return editor_.plugin().preview_position();
    });
    registrations_.emplace_back(wave->mouseEvents().add([this, w = wave.get()](KRUi::MouseEvent& e) {
        if (e.buttons.button != KRUi::MouseButton::Left) return;
        if (e.code == KRUi::Event::MousePressed) {
            // With the left edge at 30, a press at 130 and 256 frames per pixel give frame 25600.
            // A press left of the edge counts as 0, since a negative value has no defined
            // conversion to unsigned.
            double const x = std::max(0.0, e.position.x - w->area().left);
            preview_.play(static_cast<unsigned long>(x * strip_->framesPerPixel()));
        } else if (e.code == KRUi::Event::MouseReleased) {
            // Playing lasts only as long as the button is held.
            preview_.stop();
        }
    }));

    registrations_.emplace_back(editor.loader().addListener(
        [this](BackgroundLoader::Result const& r, KRLib::VFS::ItemRef const& browsed) { loaded(r, browsed); },
        {QX::Bank::Item::Wave}));
    registrations_.emplace_back(editor.events().add([this](Editor::Event const& e) {
        if (e.code == Editor::EditChange && e.state == Editor::State::Places) model_->update();
    }));
    registrations_.emplace_back(listeners().add([this](ZEZuvu::Uix::FileBrowserEvent const& e) {
        using E = ZEZuvu::Uix::FileBrowserEvent;
        if (e.code == E::Selected) selected(e.item);
        else if (e.code == E::Opened) opened(e.item);
        else if (e.code == E::Bookmark) bookmarked(e.item);
    }));
}

FilePanel::~FilePanel() {
    // Listeners go first, so that no event reaches a panel being torn down or starts another peak
    // task behind the loop. The tasks are cancelled because their second function uses this panel.
    registrations_.clear();
    for (auto const handle : peakTasks_) editor_.tasks().cancel(handle);
}

KRUi::Point FilePanel::preferredSize() const {
    KRUi::Point p = ZEZuvu::Uix::FileBrowser::preferredSize();
    // Half as tall again as the base asks: 200 becomes 300.
    p.y *= 1.5;
    return p;
}

void FilePanel::selected(KRLib::VFS::ItemRef const& item) {
    if (!item) return;
    KRLib::URL const url = item->url();
    bool needsLoad = false;
    if (QX::URLFilter::is_loadable(url) == QX::Bank::Item::Wave) {
        // Stays null when the peaks are missing or unreadable; both cases then count as needing a
        // load.
        std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks;
        try {
            peaks = editor_.peaks(url);
        } catch (...) {
            // An unreadable peak file counts as none.
        }
        // Without peaks yet the picture waits for the load: it never shows
        // the wave chosen before, whose load may fail.
        strip_->peaks(peaks);
        needsLoad = !peaks;
    } else {
        strip_->peaks(nullptr);
    }
    // Runs for waves and other items alike. A load just for the peaks is queued only when select
    // reports that it started nothing.
    bool const started = preview_.select(item);
    if (needsLoad && !started) editor_.loader().process(item);
}

void FilePanel::loaded(QX::Bank::Loaded const& result, KRLib::VFS::ItemRef const& browsed) {
    // The user may have moved on while the load ran: when A arrives but B is selected by now, the
    // result is dropped.
    KRLib::VFS::ItemRef const anchor = last();
    if (!anchor || !browsed || !(anchor->url() == browsed->url())) return;
    auto const* wave = std::get_if<KRLib::Ref<QX::Wave>>(&result);
    if (!wave) return;
    if ((*wave)->peaks()) {
        strip_->peaks((*wave)->peaks());
        return;
    }
    // Computed off the main thread and kept twice: in the wave, and in the
    // peak file that spares the next selection a load.
    KRLib::Ref<QX::Wave> const w = *wave;
    // Path, file and URL are gathered here because the task's first function runs off the main
    // thread; it works on copies and a counted reference to the wave, never on the panel.
    std::string const path = editor_.peaks_path(w->url, true);
    std::string const file = browsed->path();
    KRLib::URL const url = browsed->url();
    peakTasks_.push_back(editor_.tasks().run(
        [w, path, file] {
            // Stands outside the try: only a failed save is swallowed, and the peaks are then
            // returned all the same.
            auto peaks = std::make_shared<ZEZuvu::Wave::ReaPeaks>(*w, KRLib::FS::FileInfo(file));
            try {
                if (!path.empty()) peaks->save(KRLib::FS::File(KRLib::FS::Filename(path)));
            } catch (std::exception const&) {
                // Without a peak file the next selection loads the wave again.
            }
            return peaks;
        },
        [this, w, url](std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) {
            // The wave keeps its peaks whatever is selected by now. Only the picture depends on
            // the selection, which is checked again because it may have changed while the task
            // ran.
            w->peaks(peaks);
            KRLib::VFS::ItemRef const now = last();
            if (now && now->url() == url) strip_->peaks(std::move(peaks));
        }));
}

void FilePanel::opened(KRLib::VFS::ItemRef const& item) {
    if (!item) return;
    auto const type = item->type();
    // Folders and other kinds are left alone here; only files and links go on to be opened.
    if (type != KRLib::VFS::RegularFile && type != KRLib::VFS::SymbolicLink) return;
    KRLib::URL const url = item->url();
    std::string extension = std::filesystem::path(item->path()).extension().string();
    // The extension comes with its dot, so .sf2 becomes sf2 before it is matched.
    if (!extension.empty()) extension.erase(0, 1);
    try {
        // A SoundFont opens as a folder of its presets and samples; one that
        // does not read says so as any other file does.
        if (url.scheme() == "file" && QX::Formats::SF2.matches(extension)) open(KRLib::make_ref<QX::SFVFSItem>(url));
        else preview_.load(url);
    } catch (...) {
        alertNotOpened(*item);
    }
}

// Call it only while an exception is being handled: throw_with_nested takes the current one as the
// cause, and the catch right after makes the new one, with the item's name, current for
// onException.
void FilePanel::alertNotOpened(KRLib::VFS::Item const& item) const {
    try {
        std::throw_with_nested(std::runtime_error("Could not open " + item.name()));
    } catch (...) {
        editor_.qx().onException();
    }
}

void FilePanel::bookmarked(KRLib::VFS::ItemRef const& item) {
    // Relies on the order of the enum: only kinds that sort before RegularFile can become places.
    if (!item || item->type() >= KRLib::VFS::RegularFile) return;
    // Home and Library are listed anyway and cannot be toggled. Comparing URLs as well as pointers
    // catches the same folder reached through another item object.
    for (auto const& f : model_->fixed())
        if (f.get() == item.get() || f->url() == item->url()) return;
    togglePlace(editor_, item);
}

void FilePanel::applyStyle(KRUi::Style const& style) {
    ZEZuvu::Uix::FileBrowser::applyStyle(style);
    // Looks up the skin's style for one type and class and passes its background on. Where the
    // skin gives none, use is not called and no icon is set.
    auto const icons = [&](std::string_view type, std::string const& cls, auto&& use) {
        style.applyChild(
            [&](KRUi::Style const& child) {
                if (KRUi::Style::BackgroundRef bg = child.background({}, KRUi::PsuedoNone)) use(bg);
            },
            type, {}, {cls}, KRUi::PsuedoNone);
    };
    // Icons are registered by pattern, so a background is repeated for each pattern of each row in
    // the given groups.
    auto const forTypes = [this](std::vector<QX::FileTypes const*> const& sets, KRUi::Style::BackgroundRef const& bg) {
        for (auto const* set : sets)
            for (auto const* type : set->rows())
                for (auto const& pattern : type->patterns()) icon(pattern, bg);
    };
    icons("file", "wave", [&](KRUi::Style::BackgroundRef const& bg) { forTypes({&QX::Formats::Waves}, bg); });
    icons("file", "prog", [&](KRUi::Style::BackgroundRef const& bg) {
        forTypes({&QX::Formats::Programs, &QX::Formats::Performances, &QX::Formats::Banks}, bg);
    });
    // Styled as a kind of folder, though it is registered by file pattern like the others.
    icons("folder", "zip", [&](KRUi::Style::BackgroundRef const& bg) { icon("zip", bg); });
}

} // namespace QX::Ui
