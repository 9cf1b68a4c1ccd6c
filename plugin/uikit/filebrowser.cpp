/*
 * Builds the browser panel from a row with up, places and favourite controls, a sorted table of
 * entries and a file-type filter, and leaves reading, filtering and selecting to the shared Impl.
 * User actions call into Impl; a Listed event then refreshes the table and the places model, whose
 * listener brings the places field and the favourite button into line with the current folder.
 * View state is a run of tagged chunks for folder, filter and table position. A position restored
 * while a folder is still being read is held back until shown() applies it.
 */
#include "plugin/uikit/filebrowser.h"

#include "foundation/chunk.h"
#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "plugin/uikit/polledmodel.h"
#include "plugin/uikit/url_list_flavour.h"
#include "ui/button.h"
#include "ui/dropdown.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/list.h"
#include "ui/listmodelsearch.h"
#include "ui/modeladaptors.h"
#include "ui/modelstate.h"
#include "ui/rowsorter.h"
#include "ui/scrollpane.h"
#include "ui/table.h"
#include "ui/transferhandler.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace ZEZuvu::Uix {

using KRLib::VFS::ItemRef;

namespace {

// These tags find the components in the tree and also name their chunks in the saved state, so
// changing one orphans state saved under it.
constexpr KRUi::Tag FileTypesTag = KRUi::Tag(KRLib::make_fourcc("FITY"));
constexpr KRUi::Tag TableTag = KRUi::Tag(KRLib::make_fourcc("TABL"));
// Names the chunk that holds the folder's URL; no component carries it as a tag. Restoring
// compares the first four bytes, the zero after the L included.
constexpr char FolderChunk[5] = {'U', 'R', 'L', '\0', '\0'};

// The view state of a component without the tree's wrapping around it.
struct OwnState : KRUi::Component {
    // Naming the member through OwnState gives access to it even where it is protected, while the
    // pointer still applies to any Component.
    static std::vector<std::uint8_t> save(KRUi::Component const& c) {
        KRLib::IO::ByteStream stream;
        {
            // The inner scope ends the writer before the stream is flushed and its bytes are
            // taken.
            KRLib::IO::EWriter<KRLib::IO::LE> out(stream);
            (c.*(&OwnState::saveState))(out);
        }
        stream.flush();
        return stream.data();
    }
    static void restore(KRUi::Component& c, std::vector<std::uint8_t> const& bytes) {
        KRLib::IO::ByteInStream stream(bytes.data(), bytes.size());
        KRLib::IO::Reader in(stream);
        (c.*(&OwnState::restoreState))(in);
    }
};

KRUi::Tag tagOf(char const id[4]) {
    KRLib::fourcc code = 0;
    // The first character ends up in the top byte: "FITY" gives 0x46495459. The cast to unsigned
    // char keeps a byte above 0x7F from being sign-extended over the others.
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(id[i]);
    return KRUi::Tag(code);
}

// The columns of the entry table: one per model column, titled by it, inset
// 4; the icon column is held at the icon width.
class FileColumns final : public KRUi::TableColumnModel {
public:
    explicit FileColumns(KRUi::TableModel const& model) : selection_(std::make_shared<KRUi::ListSelection>()) {
        for (unsigned long c = 0; c < model.columns(); ++c)
            columns_.push_back(KRUi::TableColumn{model.columnName(c), 0, 0, 0, 4});
        // Equal minimum and maximum pin the column. The width of 16 holds until applyStyle()
        // passes the real icon width to limit(). A model without columns makes at(0) throw.
        columns_.at(0).minWidth = columns_.at(0).maxWidth = 16;
        columns_.at(0).inset = 0;
    }
    std::size_t columns() const override { return columns_.size(); }
    KRUi::TableColumn const& column(std::size_t index) const override { return columns_.at(index); }
    // Removing and adding do nothing: the set of columns stays as the model had it at
    // construction, and only widths change.
    void remove(KRUi::TableColumn const&) const override {}
    void add(KRUi::TableColumn) override {}
    void resize(std::size_t index, double width) override { columns_.at(index).width = width; }
    std::shared_ptr<KRUi::ListSelectionModel> const& selection() const override { return selection_; }
    void limit(std::size_t index, double width) {
        columns_.at(index).minWidth = columns_.at(index).maxWidth = width;
    }

private:
    std::vector<KRUi::TableColumn> columns_;
    std::shared_ptr<KRUi::ListSelectionModel> selection_;
};

// Drags entries out as files where they are files on disk, else as URLs,
// beside the table's own text.
class FileTransferHandler final : public KRUi::TransferHandler {
public:
    // Keeps a plain reference, so the Impl must live for as long as the table can start a drag.
    explicit FileTransferHandler(FileBrowser::Impl const& impl) : impl_(impl) {}

    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override {
        auto table = KRUi::Table::table_transfer_handler->create(c);
        auto const& selection = impl_.chosenRows();
        // No selection, or nothing from the table's own handler, means there is nothing to drag.
        if (!table || selection.empty()) return nullptr;
        std::vector<std::string> files;
        std::vector<KRLib::URL> urls;
        for (KRUi::Row row : selection.positions()) {
            // A selected position can lie past the end of the current entries; it is skipped.
            if (row >= impl_.entries().size()) continue;
            auto const& item = impl_.entries()[std::size_t(row)].item;
            std::string const path = item->path();
            KRLib::URL url = item->url();
            // Both tests are needed: an entry with a file URL whose path does not exist on disk
            // goes out as a URL instead. One drag can therefore carry both lists.
            if (url.scheme() == "file" && KRLib::FS::exists(path)) files.push_back(path);
            else urls.push_back(std::move(url));
        }
        std::vector<std::unique_ptr<KRUi::Transferable>> parts;
        // The table's own content goes in first, followed by whichever of the two lists has
        // something in it.
        parts.push_back(std::move(table));
        if (!files.empty())
            parts.push_back(std::make_unique<KRUi::SimpleSelection<std::vector<std::string>>>(
                KRUi::DataFlavour::file_list(), std::move(files)));
        if (!urls.empty())
            parts.push_back(
                std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::URL>>>(url_list_flavour, std::move(urls)));
        return std::make_unique<KRUi::ProxyTransferable>(std::move(parts));
    }

    // Copy is the sole action offered, so a drop is not told that it may move the entries.
    void source(KRUi::TransferSupport& d) const override { d.actions = KRUi::Transfers{KRUi::Transfer::Copy}; }

private:
    FileBrowser::Impl const& impl_;
};

// The favourite test's answer for the folder shown, as 0 or 1.
struct FavouriteGet {
    FileBrowser* browser;
    FileBrowser::FavouriteTest const* test;
    // Asks the test afresh on each call, so the answer follows both the current folder and
    // whatever the test consults.
    long long operator()() const { return (*test)(browser->engine().current()) ? 1 : 0; }
};

} // namespace

namespace {

// The file-type sets as a read-only list.
class FileTypesList final : public KRUi::ListModel {
public:
    // Copies the pointers, not the sets, so the sets must outlive this list.
    explicit FileTypesList(std::vector<KRUi::FileTypes const*> const& types) : types_(types) {}
    using KRUi::ListModel::value;
    KRUi::Value value(KRUi::Row row) const override { return KRUi::Value(types_.at(std::size_t(row))->name()); }
    KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
    KRUi::Row rows() const override { return types_.size(); }
    bool editable(KRUi::Row) const override { return false; }
    // Agrees with editable(): a write that arrives anyway throws instead of being dropped
    // silently.
    void value0(KRUi::Value const&, KRUi::Row) override { throw std::runtime_error("Read-only value"); }

private:
    std::vector<KRUi::FileTypes const*> types_;
};

} // namespace

FileBrowser::FileBrowser(std::shared_ptr<KRUi::ListModel> places, std::vector<KRUi::FileTypes const*> types,
                         FavouriteTest favourite, AsyncTasks* tasks)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      isFavourite_(favourite ? std::move(favourite) : FavouriteTest([](ItemRef const&) { return false; })),
      places_(places ? std::move(places) : std::make_shared<KRUi::ListModelAdaptor<std::vector<ItemRef>>>()) {
    // Comes before the widgets because the table takes its model, selection and cell editor from
    // it. The types are passed without being moved, as the filter row below needs them again.
    impl_ = std::make_shared<Impl>(*this, places_, types, tasks);

    // Top row: up, places, favourite.
    auto top = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeHorizontal);
    auto upButton = KRLib::make_ref<KRUi::Button>(0x100000);
    upButton->styleid("up");
    upButton->addActionListener([this] { impl_->up(); });
    up_ = upButton;
    top->addChild(upButton);

    placesSelection_ = std::make_shared<KRUi::ListSelection>();
    // Sixteen characters at least: the browser stays narrow enough for a
    // slot's whole strip beside it, and a wider browser widens the field.
    placesChoice_ = KRLib::make_ref<KRUi::Dropdown>(places_, placesSelection_, nullptr, 16, 0x400000);
    placesChoice_->styleid("places");
    top->addChild(placesChoice_);

    auto get = FavouriteGet{this, &isFavourite_};
    // The number written is ignored. The click is sent out as a Bookmark event, and the test is
    // asked before and after it: if the answer goes from false to true, a listener has added the
    // folder and the places list is told to refresh. If no listener acts, both answers agree and
    // nothing more happens.
    auto set = [this](long long) {
        bool const before = isFavourite_(impl_->current());
        impl_->sendEvent(impl_->current(), FileBrowserEvent::Bookmark, impl_->current());
        bool const after = isFavourite_(impl_->current());
        if (before != after) places_->structureChanged();
    };
    using Access = KRUi::get_set_wrapper<FavouriteGet, decltype(set)>;
    using Favourite = PollingValueModel<KRUi::NumberModelImpl<Access>, Listeners>;
    favourite_ = std::make_shared<Favourite>(listeners_, Access{get, set}, 0, 1, 0);
    favouriteButton_ = KRLib::make_ref<KRUi::Button>(favourite_, KRLib::Ref<KRUi::Component>(), 0x400);
    favouriteButton_->styleid("favourite");
    top->addChild(favouriteButton_);
    addChild(top);

    // The table of entries.
    auto model = impl_->model();
    auto columns = std::make_shared<FileColumns>(*model);
    // Columns 0 and 2 get comparators of their own, by type and by size; the other columns keep
    // the sorter's default order.
    auto sorter = std::make_shared<KRUi::DefaultRowSorter>(model);
    sorter->comparator(0, &Impl::byType);
    sorter->comparator(2, &Impl::bySize);
    // The table selects in sorted rows while Impl's selection counts in model rows, which is how
    // the transfer handler indexes the entries. The wrapper stands between the two.
    auto viewSelection = std::make_shared<KRUi::SortedSelectionWrapper>(impl_->selection(), sorter);
    // The editor pointer shares ownership with impl_, so the table and the browser count
    // references to one object; a second independent owner would delete it twice.
    table_ = KRLib::make_ref<KRUi::Table>(model, columns, viewSelection,
                                          std::shared_ptr<KRUi::Table::CellEditor>(impl_, impl_.get()), nullptr, 0x14023);
    table_->columnSelection = false;
    table_->fixedRowHeight = true;
    table_->sorter(sorter);
    table_->dragEnabled(true);
    table_->transferHandler(KRLib::make_ref<FileTransferHandler>(*impl_));
    // Works on Impl's own selection, not the sorted wrapper. The key listener's capture keeps the
    // search object alive.
    auto search = std::make_shared<KRUi::ListModelSearch>(impl_->selection(), model, 1);
    registrations_.emplace_back(table_->keyEvents().add([search](KRUi::KeyEvent& e) { (*search)(e.code, e.key); }));
    registrations_.emplace_back(table_->mouseEvents().add([this](KRUi::MouseEvent& e) {
        // Only on a row: below the last one the click selects nothing, and
        // the entry still selected is not the one pointed at.
        if (e.code == KRUi::Event::MouseClicked && e.buttons.button == KRUi::MouseButton::Left &&
            (e.buttons.flags & KRUi::DoubleClick) && table_->rowAt(e.position - table_->area().topLeft()) != KRUi::NoRow)
            impl_->enter();
    }));
    auto pane = KRLib::make_ref<KRUi::ScrollPane>(table_, 0x2002);
    pane->weight(100);
    pane->tag(TableTag);
    addChild(pane);

    // Bottom row: the file-type filter.
    auto bottom = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeHorizontal);
    typesSelection_ = std::make_shared<KRUi::ListSelection>();
    typesChoice_ = KRLib::make_ref<KRUi::Dropdown>(std::make_shared<FileTypesList>(types), typesSelection_, nullptr, 0,
                                                   KRUi::Dropdown::SelectOnly);
    typesChoice_->styleid("filetypes");
    typesChoice_->tag(FileTypesTag);
    // Shows the first set's name before the listener on typesSelection_ is registered, so this
    // cannot set off a filter change or a reload.
    if (!types.empty()) typesChoice_->value(KRUi::Value(types.front()->name()));
    bottom->addChild(typesChoice_);
    addChild(bottom);

    registrations_.emplace_back(placesSelection_->listeners().add([this](KRUi::ListSelectionEvent const&) {
        // The selection can be empty or point past a list that has since become shorter; neither
        // opens anything.
        KRUi::Row const row = placesSelection_->lastSelected();
        if (row == KRUi::NoRow || row >= places_->rows()) return;
        open(Impl::itemOf(places_->value(row)));
    }));
    registrations_.emplace_back(places_->listeners().add([this](KRUi::ListModelEvent const& e) {
        // What is typed into the places field comes as a value set on the
        // places model, with a place shown or none.
        if (e.code == KRUi::ListModel::Changed && e.value && !e.value->empty() && !e.value->get<ItemRef>())
            openTyped(e.value->text());
        onPlacesChanged();
    }));
    selfListing_ = listeners_.add([this](FileBrowserEvent const& e) {
        if (e.code != FileBrowserEvent::Listed) return;
        // Set before the model reports its change, so that the table already has the new note when
        // it refreshes.
        if (table_) table_->emptyText = impl_->emptyNote();
        impl_->model()->structureChanged();
        // Leads to onPlacesChanged() through the listener above, which selects the new folder's
        // place and polls the favourite.
        places_->structureChanged();
    });
    registrations_.emplace_back(typesSelection_->listeners().add([this](KRUi::ListSelectionEvent const&) { onFileType(); }));

    addAction(KRUi::KeyCode{KRUi::VKBackspace, 0, 0}, [this](KRUi::Component&) { impl_->up(); }, WhenAncestorOfFocused);
    addAction(KRUi::KeyCode{KRUi::VKReturn, 0, 0}, [this](KRUi::Component&) { impl_->enter(); }, WhenAncestorOfFocused);
    addAction(KRUi::KeyCode{KRUi::VKEnter, 0, 0}, [this](KRUi::Component&) { impl_->enter(); }, WhenAncestorOfFocused);

    // The first read waits until the listeners are registered, so its Listed event reaches them.
    impl_->reload();
    onPlacesChanged();
}

// The order matters. Callbacks that capture this go first, so nothing calls into a half-destroyed
// browser. The widgets go next, since the table's transfer handler refers to the Impl, and the
// Impl's reference is given up last.
FileBrowser::~FileBrowser() {
    activation_.release();
    refreshLater_.disableIdle();
    registrations_.clear();
    removeAllChildren();
    table_ = nullptr;
    placesChoice_ = nullptr;
    typesChoice_ = nullptr;
    up_ = nullptr;
    favouriteButton_ = nullptr;
    favourite_ = nullptr;
    impl_.reset();
}

void FileBrowser::onAttached(KRUi::Component* parent) {
    KRUi::Panel::onAttached(parent);
    // The refresh is put off to idle time, so the folder is not read again in the middle of the
    // frame's event dispatch. Without a frame there is nothing to listen to.
    if (KRUi::Frame* f = frame())
        activation_ = f->events().add([this](std::string const& event) {
            if (event != KRUi::Frame::Activated) return;
            refreshLater_.owner = this;
            refreshLater_.enableIdle();
        });
}

void FileBrowser::RefreshLater::onIdle() {
    // Switched off first, so one request gives one refresh; activations that arrive before the
    // idle call merge into it.
    disableIdle();
    if (owner) owner->impl_->refresh();
}

void FileBrowser::onDetached(KRUi::Component* parent) {
    // Undoes onAttached(): a detached browser neither hears activations nor keeps a pending
    // refresh. Attaching it again registers anew.
    activation_.release();
    refreshLater_.disableIdle();
    KRUi::Panel::onDetached(parent);
}

KRUi::Component& FileBrowser::placesChoice() const noexcept { return *placesChoice_; }
KRUi::Component& FileBrowser::fileTypeChoice() const noexcept { return *typesChoice_; }

void FileBrowser::open(ItemRef item) { impl_->open(std::move(item)); }

ItemRef FileBrowser::last() const { return impl_->last(); }

void FileBrowser::icon(std::string const& kind, KRLib::Ref<KRUi::Background> background) {
    // applyStyle() empties this map, so an icon set here has to be set again after a style is
    // applied.
    impl_->iconsByKind[kind] = std::move(background);
}

void FileBrowser::onPlacesChanged() {
    // Done before the search for a place, so the favourite button is updated on both ways out of
    // this method.
    if (auto* polled = dynamic_cast<PolledModel*>(favourite_.get())) polled->poll();
    ItemRef const current = impl_->current();
    // With no current folder the loop does not run, and the code below clears the selection and
    // the field.
    for (KRUi::Row r = 0; current && r < places_->rows(); ++r) {
        KRUi::Value const row = places_->value(r);
        ItemRef const* place = row.get<ItemRef>();
        // Compares the items themselves, not the pointers, as a place and the current folder can
        // be separate objects for one location. The first match wins.
        if (place && *place && **place == *current) {
            // Selecting fires the listener that opens the place. The check keeps an already
            // selected row from opening its folder again and starting the round anew.
            if (placesSelection_->lastSelected() != r || !placesSelection_->isSelected(r))
                placesSelection_->select(r, KRUi::ListSelectionModel::Replace);
            placesChoice_->value(KRUi::Value((*place)->name()));
            return;
        }
    }
    // The folder is not one of the places: no row stays selected, but the field still shows its
    // name.
    placesSelection_->clear();
    placesChoice_->value(KRUi::Value(current ? current->name() : std::string()));
}

void FileBrowser::openTyped(std::string const& path) {
    std::filesystem::path where(path);
    // "~/Music" drops two characters and joins "Music" to the home folder. For "~" alone the
    // minimum is 1, which leaves an empty rest instead of a substr() beyond the end. Other
    // relative paths start from the current folder, if there is one.
    if (path == "~" || path.starts_with("~/"))
        where = std::filesystem::path(KRLib::VFS::open(KRLib::VFS::Home)->path()) / path.substr(std::min<std::size_t>(2, path.size()));
    else if (where.is_relative() && impl_->current())
        where = std::filesystem::path(impl_->current()->path()) / where;
    // Normalizing works on the text alone and resolves no symbolic links. "/a/b/.." becomes "/a/",
    // and the loop below cuts it to "/a"; the size check keeps "/" whole.
    std::string normal = where.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    open(KRLib::VFS::open(normal));
}

void FileBrowser::onFileType() {
    KRUi::Row const row = typesSelection_->lastSelected();
    auto const& types = impl_->fileTypes();
    // A row outside the list, as when nothing is selected, gives no set.
    KRUi::FileTypes const* chosen = row < types.size() ? types[std::size_t(row)] : nullptr;
    // The set that accepts everything is passed on as null, the same as no filter at all.
    if (chosen && *chosen == KRUi::FileTypes::any) chosen = nullptr;
    impl_->filter(chosen);
    // With no set chosen the first one, which lists everything, is shown.
    std::size_t const shown = row < types.size() ? std::size_t(row) : 0;
    typesChoice_->value(KRUi::Value(shown < types.size() ? types[shown]->name() : std::string()));
    // Comes after filter(), so the new listing is read with the set just chosen.
    impl_->reload();
}

void FileBrowser::applyStyle(KRUi::Style const& style) {
    KRUi::Panel::applyStyle(style);
    // Emptied first, so no icon from the previous style survives where the new one defines none.
    impl_->iconsByType.clear();
    impl_->iconsByKind.clear();
    struct Child {
        char const* type;
        std::initializer_list<int> types;
    };
    // Order matters, as a later entry overwrites an earlier one. With icons for "folder" and
    // "volume", volumes first get the folder icon and then their own; with "folder" alone they
    // keep the folder icon.
    static Child const children[] = {
        {"folder", {KRLib::VFS::Folder, 1, KRLib::VFS::Volume}},
        {"volume", {KRLib::VFS::Volume}},
        {"file", {KRLib::VFS::RegularFile, KRLib::VFS::SymbolicLink, KRLib::VFS::Other}},
        {"library", {1}},
        {"link", {KRLib::VFS::SymbolicLink}},
        {"other", {KRLib::VFS::Other}},
    };
    for (Child const& child : children) {
        KRLib::Ref<KRUi::Background> icon;
        style.applyChild([&icon](KRUi::Style const& s) { icon = s.background({}, KRUi::PsuedoNone); }, child.type, "",
                         std::vector<std::string>{}, KRUi::PsuedoNone);
        // A child without a background leaves the icon set by an earlier, more general entry in
        // place.
        if (!icon) continue;
        for (int t : child.types) impl_->iconsByType[t] = icon;
    }
    if (table_) {
        // Measured after the icons are loaded, as the width depends on them.
        if (auto* columns = dynamic_cast<FileColumns*>(&table_->columnModel())) columns->limit(0, impl_->iconWidth());
        impl_->model()->structureChanged();
    }
}

std::vector<std::uint8_t> FileBrowser::save_state() const {
    std::vector<std::uint8_t> out;
    // The folder goes first: restoring runs in the same order, and the table position has to meet
    // the listing of the folder it was saved in. With no current folder the chunk is left out.
    if (ItemRef const& current = impl_->current()) {
        std::string const url = current->url().str();
        KRUi::ViewChunks::put(out, FolderChunk, std::vector<std::uint8_t>(url.begin(), url.end()));
    }
    if (KRUi::Component* types = descendantTagged(FileTypesTag))
        KRUi::ViewChunks::put(out, "FITY", OwnState::save(*types));
    if (KRUi::Component* pane = descendantTagged(TableTag)) KRUi::ViewChunks::put(out, "TABL", OwnState::save(*pane));
    return out;
}

void FileBrowser::restore_state(std::vector<std::uint8_t> const& bytes) {
    std::size_t at = 0;
    try {
        while (at < bytes.size()) {
            // A chunk starts with a four-byte id and a four-byte length. A shorter rest ends the
            // restore quietly and keeps what was already applied.
            if (bytes.size() - at < 8) return;
            char id[4];
            std::memcpy(id, bytes.data() + at, 4);
            std::uint32_t length = 0;
            // Lowest byte first: 05 01 00 00 gives 5 + 256 = 261.
            for (int i = 0; i < 4; ++i) length |= std::uint32_t(bytes[at + 4 + std::size_t(i)]) << (8 * i);
            std::size_t const begin = at + 8;
            // Compares with the bytes that remain instead of adding to begin, so a huge length
            // cannot wrap around and pass.
            if (bytes.size() - begin < length) return;
            std::vector<std::uint8_t> payload(bytes.begin() + std::ptrdiff_t(begin),
                                              bytes.begin() + std::ptrdiff_t(begin + length));
            if (std::memcmp(id, FolderChunk, 4) == 0) {
                std::string const text(payload.begin(), payload.end());
                open(KRLib::VFS::open(KRLib::URL(text)));
            } else if (tagOf(id) == TableTag) {
                // A folder still being read shows later: its listing takes
                // the position then.
                if (impl_->listing()) tableState_ = std::move(payload);
                else restoreTable(payload);
            } else if (KRUi::Component* child = descendantTagged(tagOf(id))) {
                // Other ids are looked up as component tags, which covers the file-type filter; an
                // id that no descendant carries is skipped.
                OwnState::restore(*child, payload);
            }
            // Payloads are padded to an even length: a chunk at 0 with 5 bytes ends at 13, and the
            // next starts at 14.
            at = begin + length + (length % 2);
        }
    } catch (std::exception const&) {
        // What was restored before the failure stays.
    }
}

void FileBrowser::shown() {
    // The exchange empties tableState_ before the restore, so a held position is applied once and
    // later calls do nothing.
    if (tableState_) restoreTable(*std::exchange(tableState_, std::nullopt));
}

void FileBrowser::restoreTable(std::vector<std::uint8_t> const& bytes) {
    KRUi::Component* pane = descendantTagged(TableTag);
    if (!pane) return;
    // The position lies in the rows of the listing just shown, which the
    // pane has not measured yet: it would be cut to the rows shown before.
    if (table_) table_->forceRecompute();
    // The table is recomputed before the pane around it, and pack() follows, so the scroll range
    // fits the new rows when the position arrives.
    pane->forceRecompute();
    pane->pack();
    OwnState::restore(*pane, bytes);
}

void FileBrowser::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    // Uses the same chunks as save_state(), so both routes share one format. An empty state writes
    // no bytes.
    std::vector<std::uint8_t> const bytes = save_state();
    if (!bytes.empty()) out.write(bytes.data(), bytes.size());
}

void FileBrowser::restoreState(KRLib::IO::Reader& in) {
    restore_state(KRUi::read_model_state(in));
}

} // namespace ZEZuvu::Uix
