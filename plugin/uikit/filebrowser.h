#pragma once
// The panel with which the user walks folders of the file system and of the
// virtual file system to find sounds: an "up" button, a choice of places
// (favourite folders) with a favourite toggle, a sortable table of the
// folder's entries (icon, name, size) and a choice of file types that
// filters the files listed. It loads nothing itself: it reports what the
// user does through its events, and its owner previews, loads or adds a
// place. Entries dragged out of the table travel as files, or as URLs when
// they are no files on disk. Main thread only.
#include "foundation/notifications.h"
#include "foundation/vfs.h"
#include "ui/background.h"
#include "ui/baseobject.h"
#include "ui/fileselector.h"
#include "ui/idletask.h"
#include "ui/listmodel.h"
#include "ui/panel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {
class Dropdown;
class Table;
class ValueModel;
} // namespace KRUi

namespace ZEZuvu::Uix {

class AsyncTasks;
class FileBrowser;

struct FileBrowserEvent {
    // A folder was listed: folder is the previous one, item the one shown.
    static constexpr KRUi::Event::Code Listed = KRUi::Event::code("FILELIST");
    // A file was opened: item is the file.
    static constexpr KRUi::Event::Code Opened = KRUi::Event::code("FILEOPEN");
    // The selection changed and is not empty: item is its anchor.
    static constexpr KRUi::Event::Code Selected = KRUi::Event::code("FILESLCT");
    // The favourite button was pressed: folder and item are the folder shown.
    static constexpr KRUi::Event::Code Bookmark = KRUi::Event::code("FILEBMRK");

    FileBrowser* sender = nullptr;
    KRUi::Event::Code code = 0;
    KRLib::VFS::ItemRef folder;
    KRLib::VFS::ItemRef item;
};

class FileBrowser : public KRUi::Panel {
public:
    class Impl;
    using Listeners = KRLib::Notifications<FileBrowserEvent const&>;
    // True when the folder is a place; called with none when no folder is shown.
    using FavouriteTest = std::function<bool(KRLib::VFS::ItemRef const&)>;

    // The places rows hold item references; the first is listed at once.
    // With background tasks, listings are read off the main thread.
    FileBrowser(std::shared_ptr<KRUi::ListModel> places, std::vector<KRUi::FileTypes const*> types,
                FavouriteTest favourite, AsyncTasks* tasks = nullptr);
    ~FileBrowser() override;

    // A folder (after following links) is listed; a file is reported as opened.
    void open(KRLib::VFS::ItemRef item);
    // The anchor entry's item, or none.
    KRLib::VFS::ItemRef last() const;
    // The icon of entries whose lower-case extension (no dot) is the kind.
    void icon(std::string const& kind, KRLib::Ref<KRUi::Background> background);

    void applyStyle(KRUi::Style const& style) override;
    // "URL\0" (the folder shown), "FITY" (file-type choice), "TABL" (scroll position).
    std::vector<std::uint8_t> save_state() const;
    // Stops quietly at the first chunk that fails.
    void restore_state(std::vector<std::uint8_t> const& bytes);

    Listeners& listeners() noexcept { return listeners_; }
    // For the favourite model's polling.
    template <class F>
    KRLib::notification_key add(F&& listener) {
        return listeners_.add(std::forward<F>(listener));
    }

    Impl& engine() const noexcept { return *impl_; }
    // Whether a read of the folder shown waits for the next idle tick.
    bool readPending() const noexcept { return refreshLater_.idleEnabled(); }
    KRUi::Table& table() const noexcept { return *table_; }
    std::shared_ptr<KRUi::ValueModel> const& favouriteModel() const noexcept { return favourite_; }
    // The parts a user presses: the "up" button, the places choice, the
    // favourite button and the file-type choice.
    KRUi::Component& upButton() const noexcept { return *up_; }
    KRUi::Component& placesChoice() const noexcept;
    KRUi::Component& favouriteButton() const noexcept { return *favouriteButton_; }
    KRUi::Component& fileTypeChoice() const noexcept;
    std::shared_ptr<KRUi::ListSelectionModel> const& placesSelection() const noexcept { return placesSelection_; }
    std::shared_ptr<KRUi::ListSelectionModel> const& fileTypeSelection() const noexcept { return typesSelection_; }

protected:
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;
    // Whenever its window becomes active again (the user coming back from
    // wherever files were made or removed) the folder shown is read again.
    void onAttached(KRUi::Component* parent) override;
    void onDetached(KRUi::Component* parent) override;

private:
    void onPlacesChanged();
    // A path typed into the places field: absolute, from the home folder
    // ("~"), or from the folder shown.
    void openTyped(std::string const& path);
    void onFileType();
    // A listing is shown and its row selected (called by the engine).
    void shown();
    // The scroll position over the listing shown now, sized to it first.
    void restoreTable(std::vector<std::uint8_t> const& bytes);

    Listeners listeners_;
    std::shared_ptr<Impl> impl_;
    FavouriteTest isFavourite_;
    std::shared_ptr<KRUi::ListModel> places_;
    std::shared_ptr<KRUi::ListSelectionModel> placesSelection_;
    std::shared_ptr<KRUi::ListSelectionModel> typesSelection_;
    std::shared_ptr<KRUi::ValueModel> favourite_;
    KRLib::Ref<KRUi::Table> table_;
    KRLib::Ref<KRUi::Component> up_;
    KRLib::Ref<KRUi::Dropdown> placesChoice_;
    KRLib::Ref<KRUi::Component> favouriteButton_;
    KRLib::Ref<KRUi::Dropdown> typesChoice_;
    std::vector<KRLib::notification_registration> registrations_;
    KRLib::notification_registration selfListing_;
    KRLib::notification_registration activation_;
    // The read that follows an activation waits for the next idle tick:
    // a window is active again as a save panel closes, before the save
    // has written the files the user comes back to see.
    struct RefreshLater final : KRUi::IdleTask {
        FileBrowser* owner = nullptr;
        void onIdle() override;
    } refreshLater_;
    // A restored scroll position waiting for the listing of its folder.
    std::optional<std::vector<std::uint8_t>> tableState_;
};

} // namespace ZEZuvu::Uix
