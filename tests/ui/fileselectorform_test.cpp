// The file chooser on the screen, run headless and used through the
// driver: the controls under the panel are drawn and answer clicks (the
// check boxes change the selector, Play plays the chosen file with its
// progress shown, Search looks for the selector's name below the folder),
// and the folder mode chooses a folder. Each form leaves its picture.
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/fileform.h"
#include "tests/platform/appkitpanels/panelsfixture.h"
#include "tests/support/testenv.h"
#include "ui/fileselector.h"

#include "foundation/nssupport.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace KRUi;
using panelsfixture::OnScreen;
namespace fs = std::filesystem;

namespace {

struct FsfListener : FileSelectCallbacks {
    std::vector<std::string> log;
    void fileSelected(FileSelector&, std::string const& path) override {
        log.push_back("selected " + fs::path(path).filename().string());
    }
    int beginPlay(FileSelector&, std::string const& path) override {
        log.push_back("play " + fs::path(path).filename().string());
        return 3;
    }
    void endPlay(FileSelector&, int token) override { log.push_back("end " + std::to_string(token)); }
    double playPosition(FileSelector&, int) override { return 0.5; }
};

FileType const fsfWav{"WAV", {"wav"}, "audio/wav", 0};

class FileSelectorForm : public OnScreen {
protected:
    FileSelectorForm() {
        fs::create_directories(dir / "Kits");
        for (char const* f : {"a.wav", "b.txt", "Kits/d.wav"}) qxtest::writeFile(dir / f, "x");
    }
    // The middle of the accessory's control with the title.
    static NSPoint control(std::string const& title) {
        NSSavePanel* panel = qxpanels::shownFilePanel();
        EXPECT_NE(panel, nullptr);
        if (!panel) return NSMakePoint(0, 0);
        for (auto const& c : qxpanels::fileFormControls(*panel))
            if (objc::msg<BOOL>(c.view, "respondsToSelector:", sel_registerName("title")) &&
                KRLib::NSWCS(objc::msg<id>(c.view, "title")).str() == title)
                return NSMakePoint(c.rect.origin.x + 8, c.rect.origin.y + c.rect.size.height / 2);
        ADD_FAILURE() << "no control " << title;
        return NSMakePoint(0, 0);
    }
    static NSPoint row(std::size_t i) {
        qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*qxpanels::shownFilePanel());
        CGPoint const p = g.row(i);
        return NSMakePoint(p.x, p.y);
    }
    std::string at(std::string const& name) const { return (dir / name).string(); }

    qxtest::TempDir dir;
};

} // namespace

TEST_F(FileSelectorForm, TheCheckBoxesChangeTheSelectorAndPlayShowsItsProgress) {
    FileSelector s;
    s.path = dir.path().string();
    s.types = {&fsfWav};
    s.extensions = FileSelector::Play | FileSelector::Preview | FileSelector::CopyContent;
    FsfListener listener;
    TestImage playing;
    CGRect bar{};
    then("", [&](id w) {
        driver.click(w, control("Copy content"));
        driver.click(w, control("Preview"));
        driver.click(w, row(1)); // a.wav, after Kits
        driver.click(w, control("  Play  "));
        // Once the play's timer has run, the panel shows its progress.
        later(0.3, [&, w] {
            for (auto const& c : qxpanels::fileFormControls(*qxpanels::shownFilePanel()))
                if (objc::msg<BOOL>(c.view, "respondsToSelector:", sel_registerName("doubleValue"))) bar = c.rect;
            CGImageRef image = appkit::copyWindowImage(w);
            playing = pixelsOf(image);
            CGImageRelease(image);
            writeFile(WidgetWindow::pictureFolder() + "/file-open-accessory.png", writePng(playing));
            key(w, u'\r');
        });
    });
    EXPECT_TRUE(s.run(&listener));
    EXPECT_TRUE(s.copyContent);
    EXPECT_TRUE(s.preview);
    EXPECT_FALSE(s.autoplay);
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), at("a.wav"));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"selected a.wav", "play a.wav", "end 3"}));
    // The progress bar is filled with the highlight's blue to its middle.
    ASSERT_GT(playing.width, 0);
    ASSERT_GT(bar.size.width, 20);
    auto blueIn = [&](CGFloat from, CGFloat to) {
        int n = 0;
        for (int x = int(bar.origin.x + bar.size.width * from); x < int(bar.origin.x + bar.size.width * to); ++x)
            for (int y = int(bar.origin.y); y < int(CGRectGetMaxY(bar)); ++y)
                n += nearColor(playing.at(x, y), Rgba{48, 112, 209, 255}, 20);
        return n;
    };
    EXPECT_GT(blueIn(0.1, 0.4), 20) << "no progress shows";
    EXPECT_EQ(blueIn(0.6, 0.9), 0) << "more progress shows than made";
}

TEST_F(FileSelectorForm, SearchLooksForTheSelectorsNameBelowTheFolder) {
    FileSelector s;
    s.path = dir.path().string();
    s.name = "d.wav";
    s.extensions = FileSelector::Search;
    then("", [&](id w) {
        driver.click(w, control(" Search "));
        key(w, u'\r'); // the one found
    });
    EXPECT_TRUE(s.run());
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), at("Kits/d.wav"));
}

TEST_F(FileSelectorForm, TheFolderModeChoosesAFolder) {
    FileSelector s;
    s.path = dir.path().string();
    s.mode = FileSelector::Folder;
    then("", [&](id w) {
        driver.click(w, row(0));
        key(w, u'\r');
    });
    EXPECT_TRUE(s.run());
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), at("Kits"));
}
