#pragma once
// The engine of the file browser: the folder shown, its listing through the
// virtual file system (hidden items and, with a filter, files of other types
// left out), one cached entry per listed item, the selection, the browser's
// events and the icon column. The panel (filebrowser.h) owns it and forwards
// its navigation to it.
//
// A listing reads each item's name, size and type once; the table, its
// sorter and painting only read the cache. With background tasks the reading
// runs on a thread of its own (over items of its own, made from the folder's
// URL: items are not shared across threads) and the result replaces the
// entries on the main thread; without them it runs at once. A folder read in
// the background that cannot be listed leaves the listing shown, and the
// user is told why through the plug-in's alert, as a failure of a listing
// read at once reaches it through the window's event handling.
// Main thread only, apart from the reading just named.
#include "foundation/vfs.h"
#include "plugin/param.h"
#include "plugin/uikit/filebrowser.h"
#include "ui/background.h"
#include "ui/component.h"
#include "ui/fileselector.h"
#include "ui/listmodel.h"
#include "ui/table.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZEZuvu::Uix {

class AsyncTasks;

// Memory-size text of the size column.
using FileSize = ZEZuvu::Param<std::uint64_t, ZEZuvu::mem_traits>;

class FileBrowser::Impl : public KRUi::ListCellEditorT<KRUi::Table, KRUi::Cell> {
public:
    struct cached_entry {
        KRLib::VFS::ItemRef item;
        std::string name;
        std::uint64_t size = 0;
        KRLib::VFS::Type type = KRLib::VFS::Other;
        KRLib::Ref<KRUi::Background> icon; // chosen when first painted

        bool isFolder() const noexcept { return int(type) < int(KRLib::VFS::RegularFile); }
    };
    using Entries = std::vector<cached_entry>;

    class IconRender;
    class EntryTable;

    // The most links one open follows.
    static constexpr std::size_t MaxLinks = 40;

    Impl(FileBrowser& owner, std::shared_ptr<KRUi::ListModel> places, std::vector<KRUi::FileTypes const*> types,
         AsyncTasks* tasks);
    ~Impl() override;

    void open(KRLib::VFS::ItemRef item);
    void up();
    void enter();
    void reload();
    void list(KRLib::VFS::ItemRef folder, bool force);
    // Reads the file-system folder shown again and, when what it lists
    // changed (a file or folder made, removed or grown outside the browser),
    // shows that with the selected entries kept; nothing while a listing is
    // under way. A folder that can no longer be read lists nothing and says
    // why.
    void refresh();
    void sendEvent(KRLib::VFS::ItemRef const& folder, KRUi::Event::Code code, KRLib::VFS::ItemRef const& item);

    bool editable(KRUi::Table&, KRUi::Cell) const override { return false; }
    bool shouldEdit(KRUi::Table&, KRUi::Cell, KRUi::ButtonState const&) const override { return false; }
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& value, KRUi::Cell cell,
                                                bool editing) override;

    // What a listing of the folder shows, and whether it left anything out.
    struct Listing {
        Entries entries;
        bool hiddenLeftOut = false;
        bool kindLeftOut = false;
    };
    // Read from the items: hidden items and (with a filter) unmatched files
    // left out, in the items' order. Failures of the file system propagate.
    static Listing read(KRLib::VFS::Item const& folder, KRUi::FileTypes const* filter);
    // What the table says over an empty listing: why nothing shows.
    static std::string noteFor(Listing const& listing);

    // The item a places row or a value holds; std::bad_cast for anything else.
    static KRLib::VFS::ItemRef itemOf(KRUi::Value const& v);

    // The filter of the file-type choice; none switches it off.
    void filter(KRUi::FileTypes const* types);
    KRUi::FileTypes const* filter() const noexcept { return filterOn_ ? filter_ : nullptr; }

    KRLib::VFS::ItemRef const& current() const noexcept { return current_; }
    Entries const& entries() const noexcept { return entries_; }
    // Why the folder shown lists nothing; empty while it lists something.
    std::string const& emptyNote() const noexcept { return emptyNote_; }
    std::shared_ptr<KRUi::ListSelection> const& selection() const noexcept { return selection_; }
    // The selected entry indices, in ascending order.
    KRLib::selection_set<KRUi::Row> const& chosenRows() const noexcept { return std::as_const(*selection_).selection(); }
    std::shared_ptr<KRUi::TableModel> const& model() const noexcept { return model_; }
    std::vector<KRUi::FileTypes const*> const& fileTypes() const noexcept { return fileTypes_; }
    // The anchor entry's item, or none.
    KRLib::VFS::ItemRef last() const;
    // A background listing not yet shown.
    bool listing() const noexcept { return pending_.has_value(); }

    std::unordered_map<int, KRLib::Ref<KRUi::Background>> iconsByType;
    std::unordered_map<std::string, KRLib::Ref<KRUi::Background>> iconsByKind;

    // The icon an entry paints with, chosen once and kept in the entry.
    KRUi::Background* iconFor(cached_entry const& entry) const;
    // The largest minimal width of all icons; 0 without icons.
    double iconWidth() const;

    // Column comparators of the row sorter: by type, and by size with the
    // empty size of folders last.
    static bool byType(KRUi::Value const& a, KRUi::Value const& b);
    static bool bySize(KRUi::Value const& a, KRUi::Value const& b);

private:
    // A listing, or why the folder could not be read.
    struct Outcome {
        std::optional<Listing> listing;
        std::exception_ptr failure;
    };
    // Reads over an item of its own, made from the URL: safe off the main thread.
    static Outcome readOwn(KRLib::URL const& url, KRUi::FileTypes const* filter);
    void show(KRLib::VFS::ItemRef folder, Listing listing);
    // A refreshed listing of the folder shown.
    void update(Outcome outcome);
    void selected();
    void onPlaces(KRUi::ListModelEvent const& e);
    void cursor(KRUi::Cursor c) const;

    FileBrowser& owner_;
    std::shared_ptr<KRUi::ListModel> places_;
    KRLib::notification_registration placesRegistration_;
    KRLib::VFS::ItemRef current_;
    Entries entries_;
    std::string emptyNote_;
    std::shared_ptr<KRUi::ListSelection> selection_;
    KRLib::notification_registration selectionRegistration_;
    std::vector<KRUi::FileTypes const*> fileTypes_;
    KRLib::Ref<IconRender> iconRender_;
    KRUi::FileTypes const* filter_ = nullptr;
    bool filterOn_ = false;
    std::shared_ptr<KRUi::TableModel> model_;
    AsyncTasks* tasks_;
    // The background listing under way: its task and its folder.
    struct Pending {
        std::uint64_t handle;
        KRLib::VFS::ItemRef folder;
    };
    std::optional<Pending> pending_;
    // The background refresh under way.
    std::optional<std::uint64_t> refreshing_;
    // While a refresh puts the selection back: the entries it names are
    // those selected before.
    bool quiet_ = false;
};

// Draws the icon of one entry, set before each use.
class FileBrowser::Impl::IconRender : public KRUi::Component {
public:
    explicit IconRender(Impl const& impl) : impl_(impl) {}
    cached_entry const* entry = nullptr;
    KRUi::Point minimalSize() const override;

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    Impl const& impl_;
};

} // namespace ZEZuvu::Uix
