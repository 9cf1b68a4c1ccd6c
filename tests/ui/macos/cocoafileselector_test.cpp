// The file chooser hands over the paths the panel chose, as the file system
// names them.
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/support/testenv.h"
#include "ui/fileselector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace KRUi;
namespace fs = std::filesystem;

namespace {

struct CfsListener : FileSelectCallbacks {
    std::vector<std::string> selected, played;
    void fileSelected(FileSelector&, std::string const& path) override { selected.push_back(path); }
    int beginPlay(FileSelector&, std::string const& path) override {
        played.push_back(path);
        return 0;
    }
    void endPlay(FileSelector&, int) override {}
    double playPosition(FileSelector&, int) override { return -1; }
    void selectionDone(FileSelector&, bool) override {}
};

// The search field in the tool bar of the panel's content.
id cfsSearchField(NSSavePanel& panel) {
    auto first = [](id view) {
        CFArrayRef subviews = objc::msg<CFArrayRef>(view, "subviews");
        return static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(subviews, 0)));
    };
    return first(first(panel.contentView()));
}

class CocoaFileSelector : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
    qxtest::TempDir dir;
};

} // namespace

// Linux lets a name hold any bytes but "/" and NUL: one in Latin-1 is no
// UTF-8, and is chosen, heard and played by its bytes.
TEST_F(CocoaFileSelector, AChosenFileIsNamedByItsBytesWhetherOrNotTheyAreUtf8) {
    FileType const wav{"WAV", {"wav"}, "audio/wav", 0};
    struct Case {
        char const* what;
        std::string name;
        FileSelector::Mode mode;
    } const cases[] = {{"Latin-1, opened", "caf\xE9.wav", FileSelector::Open},
                       {"UTF-8, opened", "caf\xC3\xA9.wav", FileSelector::Open},
                       {"Latin-1, saved", "caf\xE9.wav", FileSelector::Save},
                       {"Latin-1 folder", "Caf\xE9", FileSelector::Folder}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = (dir / c.name).string();
        if (c.mode == FileSelector::Folder) fs::create_directories(path);
        else if (c.mode == FileSelector::Open) qxtest::writeFile(path, "x");
        qxpanels::script(qxpanels::FileAnswer{{path}, true, {}});
        FileSelector s;
        s.mode = c.mode;
        s.types = {&wav};
        s.autoplay = c.mode == FileSelector::Open;
        CfsListener l;
        ASSERT_TRUE(s.run(&l));
        ASSERT_EQ(s.files.size(), 1u);
        EXPECT_EQ(s.files[0].path(), path);
        if (c.mode == FileSelector::Folder) continue;
        EXPECT_EQ(l.selected, (std::vector<std::string>{path}));
        if (c.mode == FileSelector::Open) EXPECT_EQ(l.played, (std::vector<std::string>{path}));
    }
}

// The Search button puts the selected file's path into the panel's search
// field: a path that is no UTF-8 goes in as text, each byte that is none as
// U+FFFD, and the button works.
TEST_F(CocoaFileSelector, SearchingForAFileWhoseNameIsNoUtf8SearchesForItsText) {
    std::string const path = (dir / "caf\xE9.wav").string();
    qxtest::writeFile(path, "x");
    std::string searched = "(none)";
    qxpanels::script(qxpanels::FileAnswer{{path}, true, [&](NSSavePanel& p) {
                                              p.chosen = {path}; // selected
                                              EXPECT_NO_THROW(objc::msg<void>(p.delegate, "searchButton:", id(nullptr)));
                                              searched = appkit::text(objc::msg<id>(cfsSearchField(p), "stringValue"));
                                              p.chosen.clear();
                                          }});
    FileSelector s;
    s.name = "song.wav";
    s.extensions = FileSelector::Search;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(searched, (dir / "caf\xEF\xBF\xBD.wav").string());
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path(), path);
}
