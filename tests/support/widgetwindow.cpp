/*
 * Drives a real frame through the headless appkit driver and turns what it paints into pictures
 * and pixel counts. A test puts widgets in, calls open(), and then sends input; the input methods
 * aim at the window that open() stores, so they come after it. Pictures are painted into an
 * offscreen bitmap instead of being read from the window, then written as PNG. The pixel helpers
 * at the end work on the images that shot() returns.
 */
#include "tests/support/widgetwindow.h"

#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "foundation/filename.h"
#include "foundation/url.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace KRUi;

// The input state lives outside the object, so creating a second WidgetWindow also resets the
// pointer, and whatever else the state holds, for the first.
WidgetWindow::WidgetWindow(Point s) : frame(KRLib::make_ref<Frame>()), size(s) {
    // The pointer starts away from every window, whatever ran before.
    appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
}

WidgetWindow::~WidgetWindow() {
    // A test may never have opened the frame, or may have closed it already.
    if (frame->isOpen()) frame->close();
}

void WidgetWindow::open() {
    // The look goes on before the window opens, so children added after open() are not covered by
    // this call.
    LookAndFeel::apply(*frame);
    frame->open(Rect(Point(100, 100), size), nullptr, OpenMode::Titled, CenterRelative::None);
    window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    driver.flush();
}

void WidgetWindow::move(Point p) { driver.moveTo(window, NSMakePoint(p.x, p.y)); }
void WidgetWindow::press(Point p, NSUInteger mods, appkit::Driver::Button b, NSInteger clicks) {
    driver.press(window, NSMakePoint(p.x, p.y), b, mods, clicks);
}
void WidgetWindow::release(Point p, NSUInteger mods, appkit::Driver::Button b, NSInteger clicks) {
    driver.release(window, NSMakePoint(p.x, p.y), b, mods, clicks);
}
void WidgetWindow::click(Point p, NSUInteger mods, appkit::Driver::Button b, NSInteger clicks) {
    driver.click(window, NSMakePoint(p.x, p.y), b, mods, clicks);
}
void WidgetWindow::drag(Point p, NSUInteger mods) { driver.dragTo(window, NSMakePoint(p.x, p.y), appkit::Driver::Left, mods); }
void WidgetWindow::wheel(Point p, double dy, NSUInteger mods) { driver.wheel(window, NSMakePoint(p.x, p.y), 0, dy, mods); }
// The same character is passed for both strings, whatever the modifiers: a test that wants a
// shifted letter passes that letter itself.
void WidgetWindow::keyDown(char16_t ch, unsigned short code, NSUInteger mods) {
    driver.keyDown(window, std::u16string(1, ch), std::u16string(1, ch), code, mods);
}
void WidgetWindow::keyUp(char16_t ch, unsigned short code, NSUInteger mods) {
    driver.keyUp(window, std::u16string(1, ch), std::u16string(1, ch), code, mods);
}
void WidgetWindow::key(char16_t ch, unsigned short code, NSUInteger mods) {
    keyDown(ch, code, mods);
    keyUp(ch, code, mods);
}
void WidgetWindow::leave() { driver.leave(); }
void WidgetWindow::run() { driver.run(0.02); }

// Creates the folder on demand; one that already exists is no error, so each picture can call
// this.
std::string WidgetWindow::pictureFolder() {
    std::filesystem::path const folder = std::filesystem::current_path() / "widget-pictures";
    std::filesystem::create_directories(folder);
    return folder.string();
}

namespace {

TestImage paintedFrame(Frame& frame, Point size) {
    OffscreenGraphics off(size);
    {
        // The inner block ends the drawing pass before the bitmap's pixels are taken below.
        BeginDraw pass(off.graphics());
        frame.paint(off.graphics(), Rect(Point(), size));
    }
    return pixelsOf(off.bitmap()->impl()->image());
}

// The product's default skin as the build installs it into the bundle,
// read once; none when it cannot be read.
KRLib::Ref<Skin> defaultSkin() {
    // The static is filled on the first call, and its result, even an empty one, stays for the
    // life of the process.
    static KRLib::Ref<Skin> const skin = []() -> KRLib::Ref<Skin> {
        std::filesystem::path const file = std::filesystem::path(QX_BUNDLE_DIR) / "Contents/Resources/default.skin";
        // A missing file is no failure: callers get an empty reference and go without the skin.
        if (!std::filesystem::exists(file)) return {};
        try {
            return KRLib::make_ref<Skin>(KRLib::URL(KRLib::FS::Filename(file.string())));
        } catch (std::exception const& e) {
            // A skin that exists but does not load fails the test that asked first; later callers
            // just get the empty reference.
            ADD_FAILURE() << "default.skin: " << e.what();
            return {};
        }
    }();
    return skin;
}

} // namespace

bool WidgetWindow::useDefaultSkin() {
    KRLib::Ref<Skin> const skin = defaultSkin();
    if (!skin) return false;
    frame->skin(skin);
    run();
    return true;
}

TestImage WidgetWindow::shot(std::string const& name) {
    // Queued work is handed out first, so the picture shows the effect of the input sent before.
    run();
    TestImage const image = paintedFrame(*frame, size);
    writeFile(pictureFolder() + "/" + name + ".png", writePng(image));
    // Comes after the image is taken, so the returned pixels show the look the test set up. The
    // same name used twice overwrites the earlier files.
    skinnedShot(name);
    return image;
}

// The same window once more under the default skin, for a person to look
// at beside the built-in look; then the look it had is given back.
void WidgetWindow::skinnedShot(std::string const& name) {
    KRLib::Ref<Skin> const skin = defaultSkin();
    if (!skin || !skinnedShots || !frame->isOpen()) return;
    // Empty when the frame wears the built-in look, which LookAndFeel::apply gives without a skin.
    KRLib::Ref<Skin> const before = frame->skin();
    frame->skin(skin);
    run();
    std::filesystem::create_directories(pictureFolder() + "/skinned");
    writeFile(pictureFolder() + "/skinned/" + name + ".png", writePng(paintedFrame(*frame, size)));
    frame->skin(before);
    // Putting back an empty skin does not restore the built-in styling by itself, so it is applied
    // anew. The run() after it lets the change settle before the test goes on.
    if (!before) LookAndFeel::apply(*frame);
    run();
}

// Compares each colour channel on its own and ignores alpha.
bool nearColor(Rgba p, Rgba q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

// The sum stands for a mean below 160: a grey of 150 adds up to 450 and counts, one of 160 reaches
// 480 and does not. Pixels at half alpha or less are never ink.
bool isInk(Rgba p) { return p.a > 128 && p.r + p.g + p.b < 3 * 160; }

// Right and bottom edges are excluded, and fractions are cut off: 10.5 to 12.9 covers 10 and 11.
// Parts of r outside the image count as nothing, so a misplaced rectangle gives 0 rather than an
// error.
int countPixels(TestImage const& img, Rect r, bool (*pred)(Rgba)) {
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
            if (x >= 0 && y >= 0 && x < img.width && y < img.height && pred(img.at(x, y))) ++n;
    return n;
}
