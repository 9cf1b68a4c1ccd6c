// The file browser keeping up with the file system: a folder that cannot be
// read says why and leaves the browser usable; what is made, grown or
// removed outside the browser shows when its window becomes active again,
// with the selection kept; a folder removed while shown says so.
#include "browserwindow.h"
#include "filebrowser_fixture.h"

#include "plugin/registry.h"
#include "plugin/uikit/asynctasks.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"
#include "ui/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

using namespace fbtest;
using Strings = std::vector<std::string>;
using KRUi::Point;
using KRUi::Rect;

namespace {

// Folders of a scheme of their own that list as an unreadable folder does:
// with the system's refusal.
class LockedFolder final : public KRLib::VFS::AbstractItem {
public:
    explicit LockedFolder(KRLib::URL url) : url_(std::move(url)) {}
    KRLib::URL url() const override { return url_; }
    KRLib::VFS::Timestamp timestamp() const override { return {}; }
    std::uint64_t size() const override { return 0; }
    KRLib::VFS::Type type() const override { return KRLib::VFS::Folder; }
    std::vector<ItemRef> list() const override {
        throw std::system_error(EACCES, std::system_category(), "Could not list the folder \u201C" + name() + "\u201D");
    }

private:
    KRLib::URL url_;
};

class LockedFolders final : public KRLib::VFS::Provider {
public:
    ItemRef open(KRLib::URL const& url) const override {
        if (url.scheme() != "locked") return nullptr;
        return KRLib::make_ref<LockedFolder>(url);
    }
};

std::vector<std::string>* shownAlerts = nullptr;

// The plug-in's alerts, kept as their texts while it lives.
struct Alerts {
    std::vector<std::string> shown;
    Alerts() {
        shownAlerts = &shown;
        ZEZuvu::setExceptionHandler([](std::string const&, std::string const& message) { shownAlerts->push_back(message); });
    }
    ~Alerts() {
        ZEZuvu::setExceptionHandler(nullptr);
        shownAlerts = nullptr;
    }
};

// The entry's index in the engine; the entry count when it is not listed.
std::size_t indexOf(FileBrowser& b, std::string const& name) {
    auto const& es = b.engine().entries();
    return std::size_t(std::find_if(es.begin(), es.end(), [&](auto const& e) { return e.name == name; }) - es.begin());
}

class FileBrowserRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        if (!toolsPresent()) GTEST_SKIP() << "sox, flac or oggenc missing";
        folder = std::make_unique<SoundFolder>();
    }
    std::unique_ptr<SoundFolder> folder;
    ZEZuvu::Uix::AsyncTasks background;
    // Both ways a browser reads: at once, and in the background.
    std::vector<ZEZuvu::Uix::AsyncTasks*> ways() { return {nullptr, &background}; }
    bool settled(FileBrowser& b) {
        return tickUntil([&] { return !b.readPending() && !b.engine().listing() && background.pending() == 0; });
    }
};

} // namespace

// Read at once, the failure reaches the window's event handling; read in
// the background, the plug-in's alert tells the user the same. Either way
// the folder shown stays, and the next folder opens.
TEST_F(FileBrowserRefresh, AFolderThatCannotBeReadSaysWhyAndTheBrowserStaysUsable) {
    LockedFolders provider;
    ItemRef const locked = KRLib::VFS::open(KRLib::URL("locked:///secret"));
    for (ZEZuvu::Uix::AsyncTasks* tasks : ways()) {
        SCOPED_TRACE(tasks ? "in the background" : "at once");
        Alerts told;
        BrowserWindow w(makeBrowser({folder->item()}, {}, tasks));
        FileBrowser& b = *w.browser;
        ASSERT_TRUE(settled(b));
        Strings const before = names(b.engine());
        if (tasks) {
            b.open(locked);
            ASSERT_TRUE(settled(b));
            EXPECT_EQ(told.shown, Strings{"Could not list the folder \u201Csecret\u201D: Permission denied"});
        } else {
            EXPECT_THROW(b.open(locked), std::system_error);
        }
        EXPECT_EQ(b.engine().current()->name(), "sounds");
        EXPECT_EQ(names(b.engine()), before);
        EXPECT_FALSE(b.engine().listing());
        b.open(folder->item("drums"));
        ASSERT_TRUE(settled(b));
        EXPECT_EQ(names(b.engine()), Strings{"snare.wav"});
    }
}

TEST_F(FileBrowserRefresh, WhatChangedInTheFolderShowsWhenTheWindowIsActiveAgain) {
    for (ZEZuvu::Uix::AsyncTasks* tasks : ways()) {
        SCOPED_TRACE(tasks ? "in the background" : "at once");
        SoundFolder fresh;
        BrowserWindow w(makeBrowser({fresh.item()}, {}, tasks));
        FileBrowser& b = *w.browser;
        ASSERT_TRUE(settled(b));
        b.engine().selection()->select(KRUi::Row(indexOf(b, "pad.aiff")), KRUi::ListSelectionModel::Replace);
        ASSERT_EQ(b.last()->name(), "pad.aiff");
        EventLog log(b);

        fs::create_directories(fresh.root / "bells");
        qxtest::writeFile(fresh.root / "bass.flac", "grown past what the listing read");
        fs::remove(fresh.root / "notes.txt");
        w.win.run();
        EXPECT_EQ(indexOf(b, "bells"), b.engine().entries().size()) << "listed before the user came back";

        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        Strings const now{"bass.flac", "bells", "choir.ogg", "drums", "kick.wav", "link-drums", "link-kick.wav",
                          "loops", "pad.aiff", "readme.pdf"};
        EXPECT_EQ(names(b.engine()), now);
        auto const& grown = b.engine().entries().at(indexOf(b, "bass.flac"));
        EXPECT_EQ(grown.size, fs::file_size(fresh.root / "bass.flac"));
        // The same entry stays selected, and so is no new choice.
        ASSERT_NE(b.last(), nullptr);
        EXPECT_EQ(b.last()->name(), "pad.aiff");
        EXPECT_EQ(b.table().rows(), now.size());
        EXPECT_EQ(log.take(), Strings{"LIST sounds <sounds>"});

        // Nothing changed: coming back again sends nothing.
        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        EXPECT_TRUE(log.take().empty());
        w.win.shot(std::string("filebrowser-refreshed-") + (tasks ? "background" : "at-once"));
    }
}

// The window is active again as a save panel closes, and the save writes
// its files after: what the browser shows then includes them.
TEST_F(FileBrowserRefresh, FilesWrittenAsTheWindowComesBackShow) {
    for (ZEZuvu::Uix::AsyncTasks* tasks : ways()) {
        SCOPED_TRACE(tasks ? "in the background" : "at once");
        SoundFolder fresh;
        BrowserWindow w(makeBrowser({fresh.item()}, {}, tasks));
        FileBrowser& b = *w.browser;
        ASSERT_TRUE(settled(b));
        KRLib::notification_registration const saving = w.win.frame->events().add([&](std::string const& event) {
            if (event == KRUi::Frame::Activated && !fs::exists(fresh.root / "Saved.qxbank"))
                qxtest::writeFile(fresh.root / "Saved.qxbank", "<bank/>");
        });
        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        EXPECT_LT(indexOf(b, "Saved.qxbank"), b.engine().entries().size()) << "the file the save wrote is listed";
    }
}

// The folder shown removed outside the browser: it lists nothing and the
// table says why; "up" still leads out of it, and the folder made again
// lists again.
TEST_F(FileBrowserRefresh, AFolderRemovedWhileShownSaysSoAndUpLeadsOut) {
    for (ZEZuvu::Uix::AsyncTasks* tasks : ways()) {
        SCOPED_TRACE(tasks ? "in the background" : "at once");
        SoundFolder fresh;
        BrowserWindow w(makeBrowser({fresh.item("drums")}, {}, tasks));
        FileBrowser& b = *w.browser;
        ASSERT_TRUE(settled(b));
        ASSERT_EQ(names(b.engine()), Strings{"snare.wav"});
        EventLog log(b);

        fs::remove_all(fresh.root / "drums");
        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        EXPECT_TRUE(b.engine().entries().empty());
        EXPECT_EQ(b.last(), nullptr);
        std::string const why = b.table().emptyText;
        EXPECT_EQ(why.rfind("Could not list the folder", 0), 0u) << why;
        EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
        EXPECT_EQ(log.take(), Strings{"LIST drums <drums>"});
        w.win.shot(std::string("filebrowser-folder-gone-") + (tasks ? "background" : "at-once"));

        fs::create_directories(fresh.root / "drums");
        qxtest::writeFile(fresh.root / "drums" / "tom.wav", "x");
        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        EXPECT_EQ(names(b.engine()), Strings{"tom.wav"});
        EXPECT_EQ(b.table().emptyText, "");

        fs::remove_all(fresh.root / "drums");
        w.leaveAndComeBack();
        ASSERT_TRUE(settled(b));
        b.engine().up();
        ASSERT_TRUE(settled(b));
        EXPECT_EQ(b.engine().current()->name(), "sounds");
        EXPECT_EQ(indexOf(b, "drums"), b.engine().entries().size());
    }
}

// Only the file system changes behind the browser: a folder of another kind
// (a SoundFont's presets) is not read again when the window comes back.
TEST_F(FileBrowserRefresh, AFolderOfAnotherKindIsNotReadAgain) {
    auto const kid = KRLib::make_ref<MemItem>("mem:///font/Piano", KRLib::VFS::RegularFile, 10);
    auto const font = KRLib::make_ref<MemItem>("mem:///font", KRLib::VFS::Folder, 0, std::vector<ItemRef>{kid});
    BrowserWindow w(makeBrowser({font}));
    FileBrowser& b = *w.browser;
    ASSERT_EQ(names(b.engine()), Strings{"Piano"});
    EventLog log(b);
    w.leaveAndComeBack();
    EXPECT_EQ(names(b.engine()), Strings{"Piano"});
    EXPECT_EQ(b.table().emptyText, "");
    EXPECT_TRUE(log.take().empty());
}
