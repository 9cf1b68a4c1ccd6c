// The native tooltip: a small borderless pale-yellow window with a centred
// text field, 10 points right of and below the component's bottom-left
// corner, sized to its text (each line as written) and kept on the screen.
#include "ui/tooltipsupport.h"

#include "ui/frame.h"
#include "ui/macos/platformframe.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/appkit_impl.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/paneldraw.h"
#include "platform/coretext/CoreText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Lines wider than this break at words: a tooltip stays a note beside the
// pointer, never a strip across the screen.
constexpr CGFloat TipMaxLineWidth = 480;
constexpr CGFloat TipPadding = 10; // left and right of the text: the window is 20 wider than it

// The size of one line of the text in the font: what the platform's
// string measuring answers.
NSSize tipLineSize(id font, std::string_view text) {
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

std::vector<std::string_view> tipLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::size_t at = 0;
    for (;;) {
        std::size_t const end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

// The text laid out as the tooltip shows it: its lines as written, each
// centred, unless one is wider than a tooltip's line; then the whole text
// broken to that width.
struct TipLayout {
    TipLayout(id font, std::string_view text) {
        CGFloat const lineHeight = tipLineSize(font, " ").height;
        CGFloat width = 0;
        for (std::string_view line : tipLines(text)) {
            lines.emplace_back(line);
            width = std::max<CGFloat>(width, tipLineSize(font, line).width);
        }
        if (width > TipMaxLineWidth) {
            wrapped.emplace(text, qxpanels::FontRole::Small, TipMaxLineWidth);
            size = NSSize{TipMaxLineWidth, std::max(wrapped->height(), lineHeight)};
        } else {
            size = NSSize{width, lineHeight * CGFloat(lines.size())};
        }
    }
    std::vector<std::string> lines;
    std::optional<qxpanels::Paragraph> wrapped;
    NSSize size{0, 0};
};

struct TipViewState {
    std::optional<TipLayout> layout;
    qxpanels::Rgb ground;
};
appkit::StateSlot<TipViewState> tipViewState;

// The tooltip's content: the pale ground with a thin edge, the text in the
// toolkit's tooltip font (the system family at the small size, the panels'
// small font) in the text field's place.
Class tipViewClass() {
    static Class const cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTooltipView", 0);
        tipViewState.add(c, "_qxTooltipView");
        appkit::addMethod(c, "isFlipped", +[](id, SEL) -> BOOL { return YES; });
        appkit::addMethod(c, "isOpaque", +[](id, SEL) -> BOOL { return YES; });
        appkit::addMethod(c, "drawRect:", +[](id self, SEL, NSRect) {
            id context = objc::msg<id>(NSGraphicsContextClass(), "currentContext");
            if (!context) return;
            TipViewState const& st = tipViewState(self);
            qxpanels::Painter p(objc::msg<CGContextRef>(context, "CGContext"));
            NSRect const b = objc::msg<NSRect>(self, "bounds");
            CGRect const all = CGRectMake(0, 0, b.size.width, b.size.height);
            p.fill(all, st.ground);
            p.frame(all, qxpanels::Rgb{0.55, 0.52, 0.40});
            if (!st.layout) return;
            TipLayout const& t = *st.layout;
            if (t.wrapped) {
                p.paragraph(*t.wrapped, CGPointMake(TipPadding, std::floor((b.size.height - t.size.height) / 2)),
                            qxpanels::Palette::text);
                return;
            }
            CGFloat const lineHeight = t.lines.empty() ? 0 : t.size.height / CGFloat(t.lines.size());
            CGFloat y = std::floor((b.size.height - t.size.height) / 2);
            for (std::string const& line : t.lines) {
                p.text(line, CGRectMake(0, y, b.size.width, lineHeight), qxpanels::FontRole::Small, qxpanels::Palette::text,
                       qxpanels::Align::Center);
                y += lineHeight;
            }
        });
        appkit::addMethod(c, "dealloc", +[](id self, SEL) {
            tipViewState.destroy(self);
            objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
        });
        objc_registerClassPair(c);
        tipViewState.resolve(c, "_qxTooltipView");
        return c;
    }();
    return cls;
}

} // namespace

bool Tooltips::Impl::showTooltip(Rect const& r, std::string_view text, Icon, std::string_view) {
    // A pop-up menu that tracks has the pointer and the keys: no tooltip
    // comes up over it.
    if (CFEqual(QXPanelsRunLoopMode(), NSEventTrackingRunLoopMode)) {
        hideTooltip();
        return false;
    }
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
    // The window system fills no window with its background colour: the
    // content paints it, and the text over it.
    id content = objc::msg<id>(class_createInstance(tipViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 100, 20));
    objc::msg<void>(window, "setContentView:", content);
    objc_release(content);

    id field = objc::msg<id>(class_createInstance(NSTextFieldClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 100, 20));
    objc_autorelease(field);
    for (char const* off : {"setEditable:", "setSelectable:", "setBezeled:", "setBordered:", "setDrawsBackground:"})
        objc::msg<void>(field, off, BOOL(NO));
    objc::msg<void>(field, "setAlignment:", NSInteger(2));
    objc::msg<void>(field, "setAutoresizingMask:", NSUInteger(18));
    CGFloat const small = objc::msg<CGFloat>(NSFontClass(), "smallSystemFontSize");
    id font = objc::msg<id>(NSFontClass(), "toolTipsFontOfSize:", small);
    objc::msg<void>(field, "setFont:", font);
    objc::msg<void>(content, "addSubview:", field);

    TipViewState& st = tipViewState(content);
    st.layout.emplace(font, text);
    st.ground = qxpanels::Rgb{Background.r / 255.0, Background.g / 255.0, Background.b / 255.0};
    NSSize const size = st.layout->size;
    objc::msg<void>(field, "setStringValue:", KRLib::NSString(text).get());
    NSSize const content_size{size.width + 2 * TipPadding, size.height + 1};
    objc::msg<void>(window, "setContentSize:", content_size);
    objc::msg<void>(field, "setFrame:", NSMakeRect(0, 0, content_size.width, content_size.height));
    // 10 right of and below the component's bottom-left corner; on the
    // screen: pushed left from its right edge, and above the component
    // when there is no room below it.
    NSRect const screen = objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "visibleFrame");
    NSPoint top{anchor.x + 10, anchor.y - 10};
    if (top.y - content_size.height < screen.origin.y) top.y = anchor.y + onScreen.size.height + 10 + content_size.height;
    top.x = std::max(screen.origin.x, std::min(top.x, screen.origin.x + screen.size.width - content_size.width));
    top.y = std::clamp(top.y, screen.origin.y + content_size.height, screen.origin.y + screen.size.height);
    objc::msg<void>(window, "setFrameTopLeftPoint:", top);
    objc::msg<void>(window, "orderFront:", id(nullptr));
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
