// The controls under the file chooser: which show, in which order, what
// they change in the selector, and the play they drive.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "ui/fileselector.h"

#include "foundation/nssupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

std::vector<id> accSubviews(id view) {
    std::vector<id> out;
    CFArrayRef a = view ? objc::msg<CFArrayRef>(view, "subviews") : nullptr;
    for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i)
        out.push_back(static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(a, i))));
    return out;
}

// A button's title; "progress" for the progress bar.
std::vector<std::string> accControls(NSSavePanel& p) {
    std::vector<std::string> out;
    for (id v : accSubviews(p.accessoryView())) {
        bool button = false;
        for (Class c = object_getClass(v); c; c = class_getSuperclass(c)) button = button || c == NSButtonClass();
        out.push_back(button ? KRLib::NSWCS(objc::msg<id>(v, "title")).str() : "progress");
    }
    return out;
}

id accNamed(NSSavePanel& p, std::string const& title) {
    for (id v : accSubviews(p.accessoryView()))
        if (objc::msg<BOOL>(v, "respondsToSelector:", sel_registerName("title")) &&
            KRLib::NSWCS(objc::msg<id>(v, "title")).str() == title)
            return v;
    return nullptr;
}

struct AccListener : FileSelectCallbacks {
    std::vector<std::string> log;
    std::vector<double> positions;
    int beginPlay(FileSelector&, std::string const& path) override {
        log.push_back("play " + std::filesystem::path(path).filename().string());
        return 7;
    }
    void endPlay(FileSelector&, int token) override { log.push_back("end " + std::to_string(token)); }
    double playPosition(FileSelector&, int) override {
        if (positions.empty()) return -1;
        double p = positions.front();
        positions.erase(positions.begin());
        return p;
    }
};

class Accessory : public testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
    cf::VirtualClock clock;
};

} // namespace

TEST_F(Accessory, ControlsShownForEachSetOfExtensions) {
    struct Case {
        char const* name;
        int extensions;
        int mode;
        std::string fileName;
        bool listener;
        std::vector<std::string> expected; // empty with no accessory at all
        bool accessory;
    };
    std::vector<Case> const cases = {
        {"play and search without a name", 9, FileSelector::Open, "", true, {"Autoplay", "  Play  ", "progress"}, true},
        {"every control", 15, FileSelector::Open, "loop.wav", true,
         {" Search ", "Copy content", "Preview", "Autoplay", "  Play  ", "progress"}, true},
        {"play without a listener", 1, FileSelector::Open, "", false, {}, true},
        {"search only when opening", 8, FileSelector::Save, "loop.wav", true, {}, true},
        {"a folder chooser has none", 15, FileSelector::Folder, "loop.wav", true, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        AccListener listener;
        FileSelector s;
        s.extensions = c.extensions;
        s.mode = c.mode;
        s.name = c.fileName;
        std::vector<std::string> got;
        bool hasAccessory = false;
        NSUInteger mask = 0;
        qxpanels::script(qxpanels::FileAnswer{{}, false, [&](NSSavePanel& p) {
                                                  hasAccessory = p.accessoryView() != nullptr;
                                                  got = accControls(p);
                                                  if (hasAccessory)
                                                      mask = objc::msg<NSUInteger>(p.accessoryView(), "autoresizingMask");
                                              }});
        s.run(c.listener ? &listener : nullptr);
        EXPECT_EQ(hasAccessory, c.accessory);
        EXPECT_EQ(got, c.expected);
        if (c.accessory) {
            EXPECT_EQ(mask, 17u);
        }
    }
}

TEST_F(Accessory, CheckBoxesAndSearchChangeTheSelector) {
    AccListener listener;
    FileSelector s;
    s.extensions = 15;
    s.name = "/samples/loop.wav";
    s.preview = false;
    s.copyContent = true;
    std::string searched;
    NSInteger searches = 0;
    qxpanels::script(qxpanels::FileAnswer{{}, false, [&](NSSavePanel& p) {
                                              objc::msg<void>(accNamed(p, "Preview"), "performClick:", id(nullptr));
                                              objc::msg<void>(accNamed(p, "Copy content"), "performClick:", id(nullptr));
                                              objc::msg<void>(accNamed(p, "Autoplay"), "performClick:", id(nullptr));
                                              objc::msg<void>(accNamed(p, " Search "), "performClick:", id(nullptr));
                                              id field = nullptr;
                                              for (id tb : accSubviews(p.contentView()))
                                                  for (id v : accSubviews(tb)) field = v;
                                              searched = KRLib::NSWCS(objc::msg<id>(field, "stringValue")).str();
                                              searches = objc::msg<NSInteger>(field, "qxSearches");
                                          }});
    EXPECT_FALSE(s.run(&listener));
    EXPECT_TRUE(s.preview);
    EXPECT_FALSE(s.copyContent);
    EXPECT_TRUE(s.autoplay);
    EXPECT_EQ(searched, "loop.wav");
    EXPECT_EQ(searches, 1);
}

TEST_F(Accessory, PlayFollowsThePositionAndStopsAtTheEnd) {
    AccListener listener;
    listener.positions = {0.5};
    FileSelector s;
    s.extensions = FileSelector::Play;
    double shown = -1;
    bool animating = false;
    std::string titleWhilePlaying, titleAfter;
    std::vector<std::string> logWhilePlaying;
    qxpanels::script(qxpanels::FileAnswer{{}, false, [&](NSSavePanel& p) {
                                              CFURLRef url = CFURLCreateWithFileSystemPath(
                                                  nullptr, CFSTR("/samples/kick.wav"), kCFURLPOSIXPathStyle, false);
                                              objc::msg<void>(p.delegate, "start:", reinterpret_cast<id>(const_cast<__CFURL*>(url)));
                                              CFRelease(url);
                                              id progress = accSubviews(p.accessoryView()).back();
                                              titleWhilePlaying = KRLib::NSWCS(objc::msg<id>(accNamed(p, "  Stop  "), "title")).str();
                                              animating = objc::msg<BOOL>(progress, "qxAnimating");
                                              // One tick of the play timer while the panel runs modally.
                                              CFRunLoopRunInMode(NSModalPanelRunLoopMode, 0.006, false);
                                              shown = objc::msg<double>(progress, "doubleValue");
                                              logWhilePlaying = listener.log;
                                              // The next position is the end.
                                              CFRunLoopRunInMode(NSModalPanelRunLoopMode, 0.006, false);
                                              titleAfter = KRLib::NSWCS(objc::msg<id>(accNamed(p, "  Play  "), "title")).str();
                                              animating = animating && !objc::msg<BOOL>(progress, "qxAnimating");
                                          }});
    s.run(&listener);
    EXPECT_EQ(titleWhilePlaying, "  Stop  ");
    EXPECT_DOUBLE_EQ(shown, 50);
    EXPECT_EQ(logWhilePlaying, (std::vector<std::string>{"play kick.wav"}));
    EXPECT_EQ(titleAfter, "  Play  ");
    EXPECT_TRUE(animating);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"play kick.wav", "end 7"}));
}
