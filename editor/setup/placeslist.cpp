/*
 * Shows the settings' places as table rows and turns clicks, typed aliases and dropped folders
 * into changes of that list. Removing, browsing and dropping go through the editor's place
 * commands, while an alias is written by building a new list and assigning it. The rows are not
 * touched directly by these paths: the editor's change event comes back to the model, which clears
 * the selection and rebuilds them. Button actions are put off until the current event is over, for
 * which the model needs the table pointer that the list sets after building both.
 */
#include "editor/setup/placeslist.h"

#include "editor/commands/places.h"
#include "editor/transfer/globaltransferhandler.h"
#include "foundation/url.h"
#include "foundation/vfs.h"
#include "ui/fileselector.h"
#include "ui/frame.h"
#include "ui/textedit.h"

#include <algorithm>

namespace QX::Ui {

namespace {

using State = Editor::State;
using PlaceRef = KRLib::Ref<QX::Place>;

constexpr KRUi::StyleFlags PushFace = KRUi::Button::Standard;

// The folder a drop carries: exactly one URL that opens as a folder.
KRLib::VFS::ItemRef dropped_folder(KRUi::TransferSupport const& d) {
    // Both the hover test and the drop itself ask here, so a URL that cannot be read or opened
    // must end as a refusal: exceptions become an empty reference.
    try {
        if (!d.transferable) return {};
        auto const urls = transfer_urls(*d.transferable);
        // Two folders dropped together are refused as a whole, not cut down to the first.
        if (!urls || urls->size() != 1) return {};
        KRLib::VFS::ItemRef item = KRLib::VFS::open(urls->front());
        if (!item || !item->isFolder()) return {};
        return item;
    } catch (std::exception const&) {
        return {};
    }
}

KRLib::Ref<KRUi::Table> placesTable(Editor& editor) {
    using Model = SetupPanel::PlacesList::PlacesModel;
    auto model = std::make_shared<Model>(editor);
    auto columns = std::make_shared<KRUi::TableColumnModelAdaptor>(model);
    // Equal lower and upper limits hold the two button columns at ButtonWidth.
    for (unsigned long c : {Model::Remove, Model::Browse}) columns->limit(c, Model::ButtonWidth, Model::ButtonWidth, 0);
    return make_setup_table(model, std::move(columns), true);
}

} // namespace

SelectionListFlavour<QX::Place> const& places_flavour() {
    // Built at the first call and shared by later ones, so places lists offer and accept the same
    // flavour object.
    static SelectionListFlavour<QX::Place> const flavour("application-x/quillo-places-item");
    return flavour;
}

KRLib::Ref<QX::Place> deep_clone_foreign(Editor&, QX::Place const& place, ForeignCopies*) {
    // A new object, not a second reference to the dragged one. The target and the alias are the
    // whole input, so the editor and the table of copies go unused.
    return KRLib::make_ref<QX::Place>(place.target(), place.alias);
}

// Folders dropped from the file system: onto a row the folder takes that
// place's stead, below the rows it joins the places.
class SetupPanel::PlacesList::DirDropHandler final : public TableTransferHandler {
public:
    explicit DirDropHandler(Editor& editor) : editor_(editor) {}
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override {
        return dropped_folder(d) ? KRUi::Transfer::Copy : KRUi::Transfer::None;
    }
    KRUi::Transfer update(KRUi::TransferSupport& d) const override { return supports(d); }
    KRUi::Transfer import(KRUi::TransferSupport& d) const override {
        try {
            // Reads the folder afresh instead of relying on an earlier supports() call, which
            // keeps no result.
            KRLib::VFS::ItemRef folder = dropped_folder(d);
            std::uint64_t const at = index(d, true);
            if (!folder || at == npos) return KRUi::Transfer::None;
            replacePlace(editor_, std::size_t(at), folder);
            return KRUi::Transfer::Copy;
        } catch (std::exception const&) {
            return KRUi::Transfer::None;
        }
    }

private:
    Editor& editor_;
};

// The calls below must follow the order of ColumnIndex: remove 0, browse 1, path 2, alias 3. The
// width limits and shouldEdit() address columns by those numbers.
SetupPanel::PlacesList::PlacesModel::PlacesModel(Editor& editor)
    : SetupTableModel(editor, editor.settings().places, State::Places) {
    button("remove", PushFace, [this](PlaceRef const& p) { remove(p, true); }, State::Structure);
    button("browse", PushFace, [this](PlaceRef const& p) { browse(p, true); }, State::Structure);
    // A place is found by its folder's path; the list shows the alias in
    // its stead while there is one.
    shown("Path", [](QX::Place const& p) { return KRUi::Value(p.alias.empty() ? p.path() : p.alias); },
          State::Places);

    Selection& selected = selection();
    QX::Settings& settings = editor.settings();
    // Reading takes the alias of the anchor row; writing goes to the whole selection.
    auto aliasing = KRUi::make_get_set(
        [this]() -> std::string {
            QX::Place const* p = anchored();
            return p ? p->alias : std::string();
        },
        // New place objects take the new alias, so that the places'
        // snapshot, which keeps the list's items, can give the old ones back.
        [&selected, &settings](std::string const& alias) {
            // Works on a copy of the list and assigns it once at the end, so several selected rows
            // change together. With the aliases "a" and "b" selected, typing "b" replaces the
            // first place and leaves the second one's object in the list.
            Places next = settings.places;
            bool changed = false;
            for (auto const& position : selected) {
                // Positions past the end are skipped, and so are places that already have this
                // alias.
                if (position >= next.size() || next[position]->alias == alias) continue;
                next[position] = KRLib::make_ref<QX::Place>(next[position]->target(), alias);
                changed = true;
            }
            if (changed) settings.places = std::move(next);
        });
    auto alias = make_polled<KRUi::SimpleModel<decltype(aliasing)>>(editor, selected, std::move(aliasing));
    edited("Alias", [](QX::Place const& p) { return KRUi::Value(p.alias); },
           KRLib::make_ref<KRUi::TextField>(alias, 0u, KRUi::StyleFlags(0)), State::Places);
}

bool SetupPanel::PlacesList::PlacesModel::shouldEdit(KRUi::Table&, KRUi::Cell cell,
                                                      KRUi::ButtonState const& b) const {
    // The row check shuts out presses in the empty space below the last row.
    return b.button == KRUi::MouseButton::Left && cell.x != Path && cell.y < rows();
}

void SetupPanel::PlacesList::PlacesModel::later(std::function<void()> f) {
    // table_ is null until the PlacesList constructor sets it, and a table outside a window has no
    // frame; in both cases the action runs at once.
    if (KRUi::Frame* frame = table_ ? table_->frame() : nullptr) frame->invoke(std::move(f));
    else f();
}

void SetupPanel::PlacesList::PlacesModel::remove(PlaceRef const& place, bool pressed) {
    if (!pressed || !place) return;
    Editor& e = editor();
    // The captured reference keeps the place alive until the action runs. It is then looked up by
    // its folder, as a row number could have shifted in the meantime.
    later([&e, place] { removePlace(e, place->target()); });
}

void SetupPanel::PlacesList::PlacesModel::browse(PlaceRef const& place, bool pressed) {
    if (!pressed || !place) return;
    Places const& places = editor().settings().places;
    // Compares objects, not paths: a place that has since been replaced or removed no longer opens
    // the chooser.
    if (std::none_of(places.begin(), places.end(), [&](PlaceRef const& p) { return p.get() == place.get(); })) return;
    KRUi::FileSelector chooser;
    chooser.mode = KRUi::FileSelector::Folder;
    chooser.path = place->path();
    if (!chooser.run() || chooser.files.empty()) return;
    KRLib::VFS::ItemRef folder = KRLib::VFS::open(KRLib::URL(chooser.files.front()));
    Editor& e = editor();
    later([&e, place, folder] { replacePlace(e, place->target(), folder); });
}

// Any change of the places drops the selection: the rows may now be other
// places.
void SetupPanel::PlacesList::PlacesModel::onEditorEvent(Editor::Event const& e) {
    if (e.code == Editor::EditChange && e.state == State::Places) {
        // Cleared before the rows are rebuilt, so that no old position is applied to the new rows.
        selection().clear();
        structureChanged();
    }
    SetupTableModel::onEditorEvent(e);
}

SetupPanel::PlacesList::PlacesList(Editor& editor) : KRUi::ScrollPane(placesTable(editor), VerticalFlag) {
    model().table_ = &table();
    // Fetched before the handler is replaced. In the chain, dragged places come first, folders
    // from the file system next, and the table's former handler, or the default one, last.
    auto own = table().transferHandler();
    table().transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(std::vector<KRLib::Ref<KRUi::TransferHandler>>{
        KRLib::make_ref<TransferHandler>(editor, model().selection(), places_flavour()),
        KRLib::make_ref<DirDropHandler>(editor), own ? own : KRUi::Table::table_transfer_handler}));
    styleid("places");
    styleclass("setup-panel");
}

SetupPanel::PlacesList::~PlacesList() { removeAllChildren(); }

KRUi::Table& SetupPanel::PlacesList::table() const { return static_cast<KRUi::Table&>(*component()); }

SetupPanel::PlacesList::PlacesModel& SetupPanel::PlacesList::model() const {
    // The cast holds as long as the table keeps the model that placesTable() gave it.
    return static_cast<PlacesModel&>(*table().model());
}

} // namespace QX::Ui
