// The native tooltip: a small borderless pale-yellow window with a centred
// text field, 10 points right of and below the component's bottom-left
// corner.
#include "ui/tooltipsupport.h"

#include "ui/frame.h"
#include "ui/macos/platformframe.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/coretext/CoreText.h"

#include <memory>

namespace KRUi {

class Tooltips::Impl {
public:
    static constexpr Color Background{0xFF, 0xF5, 0xC2, 0xFF};

    Impl(std::shared_ptr<PlatformFrame> platform, bool, bool) : platform_(std::move(platform)) {}
    ~Impl() = default;

    bool showTooltip(Rect const& r, std::string_view text, Icon, std::string_view);
    void hideTooltip();
    id window() const noexcept { return window_.get(); }

private:
    std::shared_ptr<PlatformFrame> platform_;
    KRLib::Ref<objc_object, KRLib::_NSRelease> window_;
};

namespace {

// The size of one line of the text in the font: what the platform's
// string measuring answers.
NSSize tipTextSize(id font, std::string_view text) {
    std::string const name = font ? KRLib::NSWCS(objc::msg<id>(font, "fontName")).str() : std::string("Lucida Grande");
    CGFloat const size = font ? objc::msg<CGFloat>(font, "pointSize") : 11;
    KRLib::NSString const cfName(name);
    KRLib::Ref<__CTFont const, KRLib::CFRelease> ctFont(CTFontCreateWithName(cfName.cf(), size, nullptr));
    void const* keys[] = {kCTFontAttributeName};
    void const* values[] = {ctFont.get()};
    KRLib::Ref<__CFDictionary const, KRLib::CFRelease> attributes(CFDictionaryCreate(
        kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    KRLib::NSString const str(text);
    KRLib::Ref<__CFAttributedString const, KRLib::CFRelease> attributed(
        CFAttributedStringCreate(kCFAllocatorDefault, str.cf(), attributes.get()));
    KRLib::Ref<__CTLine const, KRLib::CFRelease> line(CTLineCreateWithAttributedString(attributed.get()));
    CGFloat ascent = 0, descent = 0, leading = 0;
    double const width = CTLineGetTypographicBounds(line.get(), &ascent, &descent, &leading);
    return NSSize{width, ascent + descent + leading};
}

} // namespace

bool Tooltips::Impl::showTooltip(Rect const& r, std::string_view text, Icon, std::string_view) {
    objc::AutoreleasePool pool;
    id view = static_cast<id>(platform_->windowHandle());
    NSRect const local = NSMakeRect(r.left, r.top, r.width(), r.height());
    NSRect const inWindow = view ? objc::msg<NSRect>(view, "convertRect:toView:", local, id(nullptr)) : NSZeroRect;
    id viewWindow = view ? objc::msg<id>(view, "window") : nullptr;
    NSRect const onScreen = viewWindow ? objc::msg<NSRect>(viewWindow, "convertRectToScreen:", inWindow) : NSZeroRect;
    NSPoint const anchor = onScreen.origin;

    id window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              NSMakeRect(100, 100, 100, 20), NSUInteger(0), NSUInteger(NSBackingStoreBuffered),
                              BOOL(YES));
    KRLib::Ref<objc_object, KRLib::_NSRelease> held;
    held = window;
    objc_release(window);
    objc::msg<void>(window, "setOpaque:", BOOL(NO));
    objc::msg<void>(window, "setAlphaValue:", CGFloat(0.8));
    id colour = objc::msg<id>(NSColorClass(), "colorWithCalibratedRed:green:blue:alpha:", CGFloat(Background.r / 255.0),
                              CGFloat(Background.g / 255.0), CGFloat(Background.b / 255.0),
                              CGFloat(Background.a / 255.0));
    objc::msg<void>(window, "setBackgroundColor:", colour);
    objc::msg<void>(window, "setHasShadow:", BOOL(YES));
    objc::msg<void>(window, "setLevel:", NSInteger(25));
    objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
    objc::msg<void>(window, "orderFront:", id(nullptr));

    id field = objc::msg<id>(class_createInstance(NSTextFieldClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 100, 20));
    objc_autorelease(field);
    for (char const* off : {"setEditable:", "setSelectable:", "setBezeled:", "setBordered:", "setDrawsBackground:"})
        objc::msg<void>(field, off, BOOL(NO));
    objc::msg<void>(field, "setAlignment:", NSInteger(2));
    objc::msg<void>(field, "setAutoresizingMask:", NSUInteger(18));
    CGFloat const small = objc::msg<CGFloat>(NSFontClass(), "smallSystemFontSize");
    id font = objc::msg<id>(NSFontClass(), "toolTipsFontOfSize:", small);
    objc::msg<void>(field, "setFont:", font);
    objc::msg<void>(objc::msg<id>(window, "contentView"), "addSubview:", field);

    NSSize const size = tipTextSize(font, text);
    objc::msg<void>(field, "setStringValue:", KRLib::NSString(text).get());
    objc::msg<void>(window, "setContentSize:", NSSize{size.width + 20, size.height + 1});
    objc::msg<void>(window, "setFrameTopLeftPoint:", NSPoint{anchor.x + 10, anchor.y - 10});
    window_ = std::move(held);
    return true;
}

void Tooltips::Impl::hideTooltip() {
    if (!window_) return;
    objc::msg<void>(window_.get(), "close");
    window_ = nullptr;
}

Tooltips::Tooltips(Frame& frame, bool flag1, bool flag2)
    : impl_(std::make_unique<Impl>(frame.platformShared(), flag1, flag2)) {}

Tooltips::~Tooltips() = default;

bool Tooltips::showTooltip(Rect const& r, std::string_view text, Icon icon, std::string_view title) {
    return impl_->showTooltip(r, text, icon, title);
}

void Tooltips::hideTooltip() { impl_->hideTooltip(); }

id tooltipWindow(Tooltips const& t) { return t.impl().window(); }

} // namespace KRUi
