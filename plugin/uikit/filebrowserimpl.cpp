/*
 * Reads a folder into cached entries and swaps them in under a table model and a row selection.
 * Navigation funnels into list(), which reads at once or through a background task; both routes
 * end in show(), while refresh() ends in update(), which changes nothing if the listing is the
 * same. The selection, the table's values and the icon renderer all refer to positions or
 * addresses in the one entries_ vector, so both clear the selection before replacing it. At most
 * one listing and one refresh are under way, and a new listing cancels both.
 */
#include "plugin/uikit/filebrowserimpl.h"

#include "foundation/filename.h"
#include "plugin/registry.h"
#include "plugin/uikit/asynctasks.h"
#include "ui/brush.h"
#include "ui/frame.h"
#include "ui/graphics.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace ZEZuvu::Uix {

using KRLib::VFS::ItemRef;
using CachedEntry = FileBrowser::Impl::cached_entry;

// The entries as a table: icon (the entry itself), name, size.
class FileBrowser::Impl::EntryTable final : public KRUi::TableModel {
public:
    explicit EntryTable(Entries& entries) : entries_(entries) {}
    using KRUi::TableModel::value;
    // A row past the end throws through at(). Column 0 hands out the address of the cached entry,
    // not a copy, so such a value is good only until entries_ is replaced by the next listing or
    // refresh.
    KRUi::Value value(KRUi::Cell cell) const override {
        CachedEntry const& e = entries_.at(cell.y);
        switch (cell.x) {
        case 0: return KRUi::Value(&e);
        case 1: return KRUi::Value(e.name);
        case 2:
            // An empty value, not a zero, which bySize() turns into the largest size. A folder
            // that does report a size shows it like a file.
            if (e.isFolder() && e.size == 0) return {};
            return KRUi::Value(FileSize(e.size));
        default: throw std::out_of_range("column " + std::to_string(cell.x));
        }
    }
    KRUi::Value defaultValue(KRUi::Cell) const override { return {}; }
    unsigned long rows() const override { return static_cast<unsigned long>(entries_.size()); }
    unsigned long columns() const override { return 3; }
    KRUi::Value columnName(unsigned long column) const override {
        static char const* const names[] = {"", "Filename", "Size"};
        if (column > 2) throw std::out_of_range("column " + std::to_string(column));
        return KRUi::Value(std::string(names[column]));
    }
    bool editable(KRUi::Cell cell) const override { return cell.x == 1; }
    // Writes to the cached name only; the item and its file keep theirs, and the next listing that
    // replaces the entries drops the change. Columns 0 and 2 are refused as read-only, 3 and up as
    // out of range.
    void value0(KRUi::Value const& v, KRUi::Cell cell) override {
        if (cell.x > 2) throw std::out_of_range("column " + std::to_string(cell.x));
        if (cell.x != 1) throw std::runtime_error("Read-only value");
        entries_.at(cell.y).name = v.text();
    }

private:
    Entries& entries_;
};

namespace {

// The pointer shows busy while a listing is read and comes back on every exit.
class ListingCursor {
public:
    // The frame is looked up once, so the destructor resets the same frame the constructor
    // changed. A component without a frame is left alone.
    explicit ListingCursor(KRUi::Component& owner) : frame_(owner.frame()) {
        if (frame_) frame_->mouseCursor(KRUi::Cursor::Arrow);
    }
    ~ListingCursor() {
        if (frame_) frame_->mouseCursor(KRUi::Cursor::None);
    }
    ListingCursor(ListingCursor const&) = delete;
    ListingCursor& operator=(ListingCursor const&) = delete;

private:
    KRUi::Frame* frame_;
};

// Gives the form in which iconsByKind is keyed: an extension of ".WAV" loses its first character
// and becomes "wav". A path without an extension gives an empty string.
std::string lowerExtension(std::string const& path) {
    std::string_view ext = KRLib::FS::ext(path);
    if (!ext.empty()) ext.remove_prefix(1);
    std::string out(ext);
    // The cast matters for bytes above 127: where char is signed they would reach tolower as
    // negative numbers, which it does not accept.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

ItemRef FileBrowser::Impl::itemOf(KRUi::Value const& v) {
    ItemRef const* item = v.get<ItemRef>();
    if (!item) throw std::bad_cast();
    return *item;
}

FileBrowser::Impl::Impl(FileBrowser& owner, std::shared_ptr<KRUi::ListModel> places,
                        std::vector<KRUi::FileTypes const*> types, AsyncTasks* tasks)
    : owner_(owner), places_(std::move(places)), selection_(std::make_shared<KRUi::ListSelection>()),
      fileTypes_(std::move(types)), tasks_(tasks) {
    if (places_) {
        placesRegistration_ = places_->listeners().add([this](KRUi::ListModelEvent const& e) { onPlaces(e); });
        // Only names the folder; nothing is read here. A plain list() of this same folder would
        // return at once as already shown, so its first reading has to be a forced one, as
        // reload() does.
        if (places_->rows() > 0) current_ = itemOf(places_->value(0));
    }
    iconRender_ = KRLib::make_ref<IconRender>(*this);
    model_ = std::make_shared<EntryTable>(entries_);
    selectionRegistration_ = selection_->listeners().add([this](KRUi::ListSelectionEvent const&) { selected(); });
}

// The completion callbacks and both listeners capture this, so the tasks are cancelled and the
// registrations released before the members go.
FileBrowser::Impl::~Impl() {
    if (pending_ && tasks_) tasks_->cancel(pending_->handle);
    if (refreshing_ && tasks_) tasks_->cancel(*refreshing_);
    placesRegistration_.release();
    selectionRegistration_.release();
}

void FileBrowser::Impl::open(ItemRef item) {
    // A link that leads back to itself, directly or through others, opens
    // nothing: the walk ends where a link is met a second time, and after
    // as many steps as the system itself follows.
    std::vector<std::string> seen;
    while (item && item->type() == KRLib::VFS::SymbolicLink) {
        std::string const where = item->url().str();
        // With MaxLinks at 40, a chain of 40 links still reaches its target; a 41st link finds 40
        // addresses in seen and ends the walk.
        if (std::find(seen.begin(), seen.end(), where) != seen.end() || seen.size() >= MaxLinks) return;
        seen.push_back(where);
        ItemRef target = item->resolve();
        if (!target) break;
        item = std::move(target);
    }
    if (!item) return;
    // Relies on the order of the VFS types, as isFolder() does: whatever comes before RegularFile
    // can be listed. A type after it is neither listed nor reported.
    int const type = int(item->type());
    if (type < int(KRLib::VFS::RegularFile)) list(item, false);
    else if (type == KRLib::VFS::RegularFile) sendEvent(current_, FileBrowserEvent::Opened, item);
}

// Goes up from the folder shown, not from one still being read: with /a/b shown and /a/b/c on its
// way, this lists /a and cancels the read of c. A folder without a parent stays.
void FileBrowser::Impl::up() {
    if (!current_) return;
    if (ItemRef parent = current_->parent()) list(parent, false);
}

void FileBrowser::Impl::enter() {
    // With several rows selected nothing opens, although last() would still name an anchor.
    if (chosenRows().size() != 1) return;
    if (ItemRef item = last()) open(item);
}

// A folder still being read is the one to list again (a restored view
// state opens its folder, then sets its file-type filter).
void FileBrowser::Impl::reload() {
    // Forced, because the folder is the same and list() would otherwise skip it, while the filter
    // may have changed.
    if (pending_) list(pending_->folder, true);
    else if (current_) list(current_, true);
}

// Selection rows index entries_ directly, not the sorted order of the table. The range check
// covers an anchor that the present entries no longer reach.
ItemRef FileBrowser::Impl::last() const {
    KRUi::Row const anchor = selection_->lastSelected();
    if (anchor == KRUi::NoRow || anchor >= entries_.size()) return nullptr;
    return entries_[std::size_t(anchor)].item;
}

// Static and free of engine state, since it also runs on the background thread. It touches only
// the folder given and the children made from it.
FileBrowser::Impl::Listing FileBrowser::Impl::read(KRLib::VFS::Item const& folder, KRUi::FileTypes const* filter) {
    std::vector<ItemRef> children = folder.list();
    Listing listing;
    Entries& entries = listing.entries;
    entries.reserve(children.size());
    for (auto& child : children) {
        // Tested before the type, so a hidden file of an unwanted type counts as hidden only, and
        // noteFor() does not suggest another file type for it.
        if (child->isHidden()) {
            listing.hiddenLeftOut = true;
            continue;
        }
        KRLib::VFS::Type const type = child->type();
        // Folders pass any filter. A link is matched by its own path and not by its target's, so a
        // link to a folder is left out too unless its name fits the filter.
        if (filter && (type == KRLib::VFS::RegularFile || type == KRLib::VFS::SymbolicLink) &&
            filter->find(child->path()) == filter->end()) {
            listing.kindLeftOut = true;
            continue;
        }
        CachedEntry e;
        e.name = child->name();
        e.size = child->size();
        e.type = type;
        // Moved last, as the reads above still go through child.
        e.item = std::move(child);
        entries.push_back(std::move(e));
    }
    // Uses the items' own comparison; items that compare equal keep the order in which the folder
    // gave them.
    std::stable_sort(entries.begin(), entries.end(), [](CachedEntry const& a, CachedEntry const& b) { return *a.item < *b.item; });
    return listing;
}

std::string FileBrowser::Impl::noteFor(Listing const& listing) {
    if (!listing.entries.empty()) return {};
    // The type comes first because the user can change it: a folder holding one hidden file and
    // one filtered file gets this note, not the one about hidden files.
    if (listing.kindLeftOut) return "No files of the chosen type here. \u201CAll Files\u201D lists the others.";
    if (listing.hiddenLeftOut) return "Only hidden files here, which the browser does not list.";
    return "This folder is empty.";
}

// Carries a failure back as a value, so that it can be rethrown on the main thread. On return
// exactly one of listing and failure is set. Opening the URL is inside the try, so a folder that
// has vanished is reported the same way.
FileBrowser::Impl::Outcome FileBrowser::Impl::readOwn(KRLib::URL const& url, KRUi::FileTypes const* filter) {
    Outcome outcome;
    try {
        ItemRef own = KRLib::VFS::open(url);
        outcome.listing = read(*own, filter);
    } catch (std::exception const&) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

void FileBrowser::Impl::list(ItemRef folder, bool force) {
    if (!folder) return;
    // The folder being read counts before the one shown. With /a shown and /b being read, asking
    // for /b again does nothing, while asking for /a cancels the read and lists /a anew.
    ItemRef const& shown = pending_ ? pending_->folder : current_;
    if (!force && shown && *shown == *folder) return;
    KRUi::FileTypes const* const chosen = filter();
    // What a refresh read is older than the listing asked for now.
    if (refreshing_ && tasks_) tasks_->cancel(*std::exchange(refreshing_, std::nullopt));
    if (!tasks_) {
        ListingCursor busy(owner_);
        // If read() throws, show() is not entered: the folder, entries and selection stay as they
        // were and the exception goes to the caller.
        show(folder, read(*folder, chosen));
        return;
    }
    // A newer listing replaces one still being read.
    if (pending_) tasks_->cancel(pending_->handle);
    if (owner_.frame()) owner_.frame()->mouseCursor(KRUi::Cursor::Arrow);
    // The thread reads over items of its own: item references count
    // without atomics and so stay on the thread that holds them.
    KRLib::URL url = folder->url();
    // The task takes only the URL and the filter pointer. The filter is not copied, so its
    // FileTypes must outlive the read. The folder's reference travels in the completion callback
    // instead.
    auto const handle = tasks_->run([url = std::move(url), chosen] { return readOwn(url, chosen); },
                                    [this, folder](Outcome outcome) {
                                        // Cleared before show(), whose listeners may open another
                                        // folder: that listing sets a pending_ of its own, which a
                                        // later reset would wipe out.
                                        pending_.reset();
                                        if (owner_.frame()) owner_.frame()->mouseCursor(KRUi::Cursor::None);
                                        if (outcome.listing) {
                                            show(folder, std::move(*outcome.listing));
                                            return;
                                        }
                                        // The listing shown stays, and the user hears why the
                                        // folder did not open, as from a listing read at once.
                                        try {
                                            std::rethrow_exception(outcome.failure);
                                        } catch (...) {
                                            ZEZuvu::onException();
                                        }
                                    });
    // Relies on the callback running after run() has returned. Were it to run inside, this would
    // mark a finished read as pending, and refresh() would do nothing from then on.
    pending_ = Pending{handle, folder};
}

void FileBrowser::Impl::refresh() {
    // Only the file system changes behind the browser's back; items of other
    // kinds (a SoundFont's presets) would only be read again for nothing.
    if (!current_ || pending_ || current_->url().scheme() != "file") return;
    KRUi::FileTypes const* const chosen = filter();
    if (!tasks_) {
        update(readOwn(current_->url(), chosen));
        return;
    }
    if (refreshing_) tasks_->cancel(*refreshing_);
    refreshing_ = tasks_->run([url = current_->url(), chosen] { return readOwn(url, chosen); },
                              [this, folder = current_](Outcome outcome) {
                                  refreshing_.reset();
                                  // Another folder, or another listing of this one, came first.
                                  if (pending_ || current_.get() != folder.get()) return;
                                  update(std::move(outcome));
                              });
}

void FileBrowser::Impl::update(Outcome outcome) {
    // Stays empty on failure, so the rows of an unreadable folder are removed by the same path
    // that shows a changed listing.
    Listing fresh;
    std::string note;
    if (outcome.listing) {
        fresh = std::move(*outcome.listing);
        note = noteFor(fresh);
    } else {
        // Removed, or no longer readable: what was listed is not there to
        // open, and the table says why it shows nothing.
        try {
            std::rethrow_exception(outcome.failure);
        } catch (std::exception const& e) {
            note = e.what();
        }
    }
    // Decides what counts as a change: a file grown from 10 to 12 bytes does, one rewritten at the
    // same size does not.
    auto const same = [](CachedEntry const& a, CachedEntry const& b) {
        return a.name == b.name && a.type == b.type && a.size == b.size;
    };
    // Leaves selection, cached icons and listeners untouched. The note is compared as well, since
    // two empty listings can differ in their reason, as when the last hidden file is removed.
    if (note == emptyNote_ &&
        std::equal(entries_.begin(), entries_.end(), fresh.entries.begin(), fresh.entries.end(), same))
        return;
    // Kept as items, because row numbers shift: when a new file sorts in ahead of the entry at row
    // 1, that entry is found again at row 2.
    std::vector<ItemRef> chosen;
    for (KRUi::Row row : chosenRows().positions())
        if (row < entries_.size()) chosen.push_back(entries_[std::size_t(row)].item);
    ItemRef const anchor = last();
    // Back to telling every choice however the listeners end.
    struct Hush {
        bool& quiet;
        explicit Hush(bool& q) : quiet(q) { quiet = true; }
        ~Hush() { quiet = false; }
        Hush(Hush const&) = delete;
        Hush& operator=(Hush const&) = delete;
    };
    // Mutes selected() only; the Listed event below is sent directly and still goes out. The
    // optional lets the silence end before the function does.
    std::optional<Hush> hush(std::in_place, quiet_);
    selection_->clear();
    emptyNote_ = std::move(note);
    entries_ = std::move(fresh.entries);
    sendEvent(current_, FileBrowserEvent::Listed, current_);
    auto const rowOf = [this](ItemRef const& item) {
        auto const found =
            std::find_if(entries_.begin(), entries_.end(), [&item](CachedEntry const& e) { return *e.item == *item; });
        // Gives entries_.size() for an item that is gone, which the callers test before selecting.
        return std::size_t(found - entries_.begin());
    };
    // The anchor last, so that it stays the anchor.
    for (ItemRef const& item : chosen)
        if (item.get() != anchor.get())
            if (std::size_t const row = rowOf(item); row < entries_.size())
                selection_->select(KRUi::Row(row), KRUi::ListSelectionModel::Add);
    if (anchor)
        if (std::size_t const row = rowOf(anchor); row < entries_.size())
            selection_->select(KRUi::Row(row), KRUi::ListSelectionModel::Add);
    hush.reset();
    // The same entry selected is no new choice; another one is.
    ItemRef const now = last();
    // If the anchor's file was removed but another selected entry survived, that entry is now the
    // anchor and is reported. If none survived, listeners get only the Listed event.
    if (now && !(anchor && *now == *anchor)) sendEvent(current_, FileBrowserEvent::Selected, now);
}

// Takes over a finished listing in a fixed order: the selection is cleared while its rows still
// match, then entries and folder change, then Listed goes out, and only then is a row selected.
// Listeners thus hear of the folder before they hear of a selection in it.
void FileBrowser::Impl::show(ItemRef folder, Listing listing) {
    selection_->clear();
    emptyNote_ = noteFor(listing);
    entries_ = std::move(listing.entries);
    ItemRef previous = std::exchange(current_, std::move(folder));
    sendEvent(previous, FileBrowserEvent::Listed, current_);
    // After going up, the folder just left is selected in its parent.
    std::size_t row = entries_.size();
    if (previous) {
        auto equal = [](ItemRef const& target) {
            return [&target](CachedEntry const& e) { return *e.item == *target; };
        };
        auto found = std::find_if(entries_.begin(), entries_.end(), equal(previous));
        if (found == entries_.end()) {
            // Tried when the folder left lies directly in the one shown but equals none of its
            // entries: the item it resolves to is looked for instead.
            ItemRef const parent = previous->parent();
            if (parent && *parent == *current_)
                if (ItemRef resolved = previous->resolve())
                    found = std::find_if(entries_.begin(), entries_.end(), equal(resolved));
        }
        if (found != entries_.end()) row = std::size_t(found - entries_.begin());
    }
    // Falls back to the first entry. In an empty listing row and size are both 0, so the test
    // below selects nothing.
    if (row == entries_.size()) row = 0;
    if (row < entries_.size()) selection_->select(row, KRUi::ListSelectionModel::Replace);
    owner_.shown();
}

void FileBrowser::Impl::sendEvent(ItemRef const& folder, KRUi::Event::Code code, ItemRef const& item) {
    // The event holds references of its own, so its items stay alive even if a listener opens
    // another folder and current_ changes during the notification.
    FileBrowserEvent const e{&owner_, code, folder, item};
    owner_.listeners().notify(e);
}

void FileBrowser::Impl::selected() {
    // An emptied selection is not reported, so the clear() in show() sends no event.
    if (quiet_ || selection_->empty()) return;
    sendEvent(current_, FileBrowserEvent::Selected, last());
}

void FileBrowser::Impl::onPlaces(KRUi::ListModelEvent const& e) {
    if (e.code == KRUi::ListModel::StructureChanged) {
        // Matters only for places that arrive after construction: once a folder is known, changes
        // to the list do not move the browser.
        if (!current_ && places_->rows() > 0) open(itemOf(places_->value(0)));
    } else if (e.code == KRUi::ListModel::Changed) {
        // This event must carry text, the address of the folder or file to open, unlike the rows,
        // which hold items.
        if (!e.value || !e.value->holds<std::string>()) throw std::bad_cast();
        open(KRLib::VFS::open(std::string_view(*e.value->get<std::string>())));
    }
}

// Only stores the choice. The entries shown, and a read already under way, keep the earlier filter
// until reload() is called.
void FileBrowser::Impl::filter(KRUi::FileTypes const* types) {
    filter_ = types;
    filterOn_ = types != nullptr;
}

KRLib::Ref<KRUi::Component> FileBrowser::Impl::editorComponent(KRUi::Table&, KRUi::Value const& value,
                                                               KRUi::Cell cell, bool) {
    if (cell.x != 0) return {};
    CachedEntry const* const* entry = value.get<CachedEntry const*>();
    if (!entry) throw std::bad_cast();
    // One renderer serves all rows, so the component returned must be used before the next call
    // points it at another entry, and before entries_ is replaced.
    iconRender_->entry = *entry;
    return iconRender_;
}

// Looks by extension first, then by type, then settles for a transparent background. The extension
// is tried whatever the type, so a folder called "Drums.wav" gets the icon of "wav" if there is
// one. The pointer returned is owned by the entry and lives as long as its icon does.
KRUi::Background* FileBrowser::Impl::iconFor(CachedEntry const& entry) const {
    if (!entry.icon) {
        KRLib::Ref<KRUi::Background> icon;
        if (!iconsByKind.empty()) {
            auto const hit = iconsByKind.find(lowerExtension(entry.item->path()));
            if (hit != iconsByKind.end()) icon = hit->second;
        }
        if (!icon) {
            auto const hit = iconsByType.find(int(entry.type));
            if (hit != iconsByType.end()) icon = hit->second;
        }
        if (!icon) icon = KRUi::SolidColor::Transparent;
        // The cache belongs to the listing, not to what the table sees of it.
        const_cast<CachedEntry&>(entry).icon = std::move(icon);
    }
    return entry.icon.get();
}

double FileBrowser::Impl::iconWidth() const {
    double width = 0;
    for (auto const& [type, icon] : iconsByType) width = std::max(width, icon->minimalSize().x);
    for (auto const& [kind, icon] : iconsByKind) width = std::max(width, icon->minimalSize().x);
    return width;
}

// Follows the numeric order of the VFS types, which puts everything isFolder() accepts ahead of
// regular files.
bool FileBrowser::Impl::byType(KRUi::Value const& a, KRUi::Value const& b) {
    CachedEntry const* const* x = a.get<CachedEntry const*>();
    CachedEntry const* const* y = b.get<CachedEntry const*>();
    if (!x || !y) throw std::bad_cast();
    return int((*x)->type) < int((*y)->type);
}

bool FileBrowser::Impl::bySize(KRUi::Value const& a, KRUi::Value const& b) {
    auto size = [](KRUi::Value const& v) {
        if (FileSize const* s = v.get<FileSize>()) return s->value();
        // Two empty sizes compare as equal, neither less than the other, which keeps the order
        // valid for sorting.
        return std::numeric_limits<std::uint64_t>::max();
    };
    return size(a) < size(b);
}

// Independent of the entry set, so each row asks for the same size: that of the folder icon, or 16
// by 16 when none is registered.
KRUi::Point FileBrowser::Impl::IconRender::minimalSize() const {
    auto const folder = impl_.iconsByType.find(int(KRLib::VFS::Folder));
    if (folder != impl_.iconsByType.end()) return folder->second->minimalSize();
    return KRUi::Point(16, 16);
}

void FileBrowser::Impl::IconRender::paintComponent(KRUi::Graphics& g) {
    if (!entry) return;
    KRUi::Background* icon = impl_.iconFor(*entry);
    if (!icon) return;
    KRUi::Point const size = icon->minimalSize();
    // Painted under a translation to the cell: its own coordinates.
    KRUi::Rect r(KRUi::Point(), size);
    // Centred by the icon's own size, which may differ from minimalSize() above: a 16 by 16 icon
    // in a 24 by 20 cell is painted at (4, 2).
    r.centerInside(KRUi::Rect(KRUi::Point(), area().size()));
    icon->paint(g, r, 0);
}

} // namespace ZEZuvu::Uix
