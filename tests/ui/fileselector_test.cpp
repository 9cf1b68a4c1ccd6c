// The file chooser over scripted open, save and folder panels.
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/fileselector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace KRUi;
namespace fs = std::filesystem;

namespace {

// A folder tree for one test, removed when the test ends. The process id in its name keeps test
// processes that run at the same time apart, and the constructor first removes whatever an earlier
// process with the same id left behind.
struct FsFolder {
    fs::path root = fs::temp_directory_path() / ("qx-fileselector-" + std::to_string(::getpid()));
    FsFolder() {
        fs::remove_all(root);
        // Two of the three folders have names that look like files with an extension, so a filter
        // that looks at names alone would get them wrong.
        for (char const* f : {"Kits", "Loops.wav", "Sets.d"}) fs::create_directories(root / f);
        // Runs after the folders exist, because ofstream creates no directories. The upper-case
        // d.WAV is there to show that types match in either case.
        for (char const* f : {"a.wav", "b.aiff", "c.txt", "Kits/d.WAV"}) std::ofstream(root / f) << "x";
    }
    ~FsFolder() { fs::remove_all(root); }
    std::string operator/(char const* name) const { return (root / name).string(); }
};

// Writes every callback except playPosition into one log, so a test can compare the order of calls
// as well as their content. Paths are cut to their last component to keep the temporary folder out
// of the expected text.
struct FsListener : FileSelectCallbacks {
    std::vector<std::string> log;
    int next = 0;
    void fileSelected(FileSelector&, std::string const& path) override { log.push_back("selected " + fs::path(path).filename().string()); }
    int beginPlay(FileSelector&, std::string const& path) override {
        log.push_back("play " + fs::path(path).filename().string());
        // Plays get the tokens 0, 1 and so on, and endPlay logs the token it is given, so "end 0"
        // tells which play has ended.
        return next++;
    }
    void endPlay(FileSelector&, int token) override { log.push_back("end " + std::to_string(token)); }
    double playPosition(FileSelector&, int) override { return -1; }
    void selectionDone(FileSelector&, bool confirmed) override { log.push_back(confirmed ? "done" : "cancelled"); }
};

FileType const fsWav{"WAV", {"wav"}, "audio/wav", 0};
FileType const fsText{"Text", {"txt"}, "", 0};

class FsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A script still pending means that a panel the test prepared for was never run. Clearing
        // it keeps it from answering the next test's panel. The depth check catches a modal
        // session that was not ended, for example after an exception.
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
        EXPECT_EQ(QXPanelsModalDepth(), 0u);
    }
    FsFolder dir;
};

} // namespace

TEST_F(FsTest, AnOpenPanelShowsAndTakesOnlyFilesOfItsTypes) {
    std::vector<std::string> shown, shownInKits;
    // The answer picks c.txt before a.wav. With only fsWav allowed, c.txt has to be refused, and
    // one file comes out although two were offered. The lambda looks at the panel while it is up.
    qxpanels::script(qxpanels::FileAnswer{{dir / "c.txt", dir / "a.wav"}, true, [&](NSSavePanel& p) {
                                              shown = p.visibleItems(dir.root.string());
                                              shownInKits = p.visibleItems(dir / "Kits");
                                              EXPECT_EQ(p.directory, dir.root.string());
                                          }});
    FileSelector s;
    s.types = {&fsWav};
    s.path = dir / "b.aiff"; // a file: its folder
    FsListener l;
    EXPECT_TRUE(s.run(&l));
    // b.aiff and c.txt are hidden, but all three folders stay, Sets.d included, since the user
    // must be able to enter a folder whatever its name.
    EXPECT_EQ(shown, (std::vector<std::string>{"Kits", "Loops.wav", "Sets.d", "a.wav"}));
    EXPECT_EQ(shownInKits, (std::vector<std::string>{"d.WAV"}));
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), dir / "a.wav");
    // The refused c.txt leaves no trace in the log, and without autoplay no play is started.
    EXPECT_EQ(l.log, (std::vector<std::string>{"selected a.wav", "done"}));

    // Without types every file shows; several files when multiple.
    qxpanels::script(qxpanels::FileAnswer{{dir / "c.txt", dir / "b.aiff"}, true, [&](NSSavePanel& p) {
                                              shown = p.visibleItems(dir.root.string());
                                          }});
    FileSelector all;
    all.multiple = true;
    EXPECT_TRUE(all.run());
    // Three folders and three files lie directly in the root; d.WAV is inside Kits and does not
    // count.
    EXPECT_EQ(shown.size(), 6u);
    ASSERT_EQ(all.files.size(), 2u);
    EXPECT_EQ(all.files[1].path(), dir / "b.aiff");
}

TEST_F(FsTest, AFolderIsChosenWhateverItsName) {
    for (char const* folder : {"Kits", "Loops.wav", "Sets.d"}) {
        SCOPED_TRACE(folder);
        // A file is offered first and then a folder, and only the folder may be taken. Neither
        // "Kits" nor "Sets.d" matches fsWav, so the types set below must have no say in this mode.
        // The panel gets no delegate either, even with Play and Preview asked for.
        qxpanels::script(qxpanels::FileAnswer{{dir / "a.wav", dir / folder}, true, [](NSSavePanel& p) {
                                                  EXPECT_EQ(p.delegate, nullptr);
                                                  EXPECT_FALSE(p.canChooseFiles);
                                              }});
        FileSelector s;
        s.mode = FileSelector::Folder;
        s.extensions = FileSelector::Play | FileSelector::Preview;
        s.types = {&fsWav};
        EXPECT_TRUE(s.run());
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(s.files[0].path(), dir / folder);
    }
}

TEST_F(FsTest, ASavePanelProposesTheNameAndAllowsTheTypes) {
    // As in the open panel, the first name offered does not fit the type and is passed over, which
    // leaves new.wav.
    qxpanels::script(qxpanels::FileAnswer{{dir / "new.txt", dir / "new.wav"}, true, [](NSSavePanel& p) {
                                              EXPECT_EQ(p.nameFieldStringValue, "song.wav");
                                              // fsWav reaches the panel as a uniform type
                                              // identifier and not as its pattern "wav", unlike
                                              // fsText further down.
                                              EXPECT_EQ(p.allowedFileTypes,
                                                        (std::vector<std::string>{"com.microsoft.waveform-audio"}));
                                              EXPECT_EQ(p.title, "Save the song");
                                              EXPECT_EQ(p.message, "Save the song");
                                          }});
    FileSelector s;
    s.mode = FileSelector::Save;
    // Only the last component is proposed; the folders in front of it are dropped.
    s.name = "some/where/song.wav";
    s.title = "Save the song";
    s.types = {&fsWav};
    EXPECT_TRUE(s.run());
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), dir / "new.wav");

    // Patterns go as they are; confirming again appends again.
    qxpanels::script(qxpanels::FileAnswer{{dir / "notes.txt"}, true, [](NSSavePanel& p) {
                                              EXPECT_EQ(p.allowedFileTypes, (std::vector<std::string>{"txt"}));
                                          }});
    s.types = {&fsText};
    EXPECT_TRUE(s.run());
    EXPECT_EQ(s.files.size(), 2u);
}

TEST_F(FsTest, CancellingAppendsNothing) {
    // The answer selects a file and then cancels, so the selection alone must not put anything
    // into files.
    qxpanels::script(qxpanels::FileAnswer{{dir / "a.wav"}, false, {}});
    FileSelector s;
    FsListener l;
    EXPECT_FALSE(s.run(&l));
    EXPECT_TRUE(s.files.empty());
    // Only the last entry is compared, as the selection itself may have been logged before it.
    EXPECT_EQ(l.log.back(), "cancelled");
    // No script at all: the user closes the panel.
    EXPECT_FALSE(s.run(&l));
}

TEST_F(FsTest, AutoplayStopsEachPlayBeforeTheNext) {
    // Two files are selected one after the other in the same session. The play of a.wav gets token
    // 0, which is ended after c.txt is reported but before c.txt plays with token 1. Closing the
    // panel ends that one too, ahead of "done".
    qxpanels::script(qxpanels::FileAnswer{{dir / "a.wav", dir / "c.txt"}, true, {}});
    FileSelector s;
    s.autoplay = true;
    FsListener l;
    EXPECT_TRUE(s.run(&l));
    EXPECT_EQ(l.log, (std::vector<std::string>{"selected a.wav", "play a.wav", "selected c.txt", "end 0", "play c.txt",
                                               "end 1", "done"}));
}

TEST_F(FsTest, APanelWhoseSessionThrowsEndsThePlayAndTheModalMode) {
    qxpanels::script(qxpanels::FileAnswer{{}, true, [](NSSavePanel& p) {
                                              EXPECT_EQ(QXPanelsRunLoopMode(), NSModalPanelRunLoopMode);
                                              // Starts a play by messaging the delegate directly,
                                              // so that one is running when the exception comes.
                                              // CFURL and NSURL are toll-free bridged, which lets
                                              // the URL pass as an object; the inner cast only
                                              // removes the const.
                                              objc::msg<void>(p.delegate, "start:",
                                                              reinterpret_cast<id>(const_cast<__CFURL*>(p.URL())));
                                              throw std::runtime_error("lost");
                                          }});
    FileSelector s;
    FsListener l;
    EXPECT_THROW(s.run(&l), std::runtime_error);
    EXPECT_EQ(QXPanelsRunLoopMode(), NSDefaultRunLoopMode);
    // No file was chosen, so the path has no last component and nothing follows "play ". The play
    // is ended during unwinding, and selectionDone is not called: neither "done" nor "cancelled"
    // appears.
    EXPECT_EQ(l.log, (std::vector<std::string>{"play ", "end 0"}));
}
