#include "ui/macos/platformedit.h"

#include "foundation/nssupport.h"
#include "platform/objc/objc.h"
#include "ui/graphics.h"
#include "ui/macos/fontimpl.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace KRUi {

namespace {

// The info object: a runtime class carrying a format's brush and font in an
// attribute dictionary, so a drawn run finds its text paint.
id peInitWithBrushAndFont(id self, SEL, Brush* brush, Font* font);

KRLib::ObjC::Class const& peInfoClass() {
    static KRLib::ObjC::Class const cls(
        KRLib::ObjC::UniqueName("Info"), NSObjectClass(), {},
        {KRLib::ObjC::FieldT<KRLib::Ref<Brush>>("brush"), KRLib::ObjC::FieldT<KRLib::Ref<Font>>("font")},
        {KRLib::ObjC::Method("initWithBrush:andFont:", peInitWithBrushAndFont)});
    return cls;
}

KRLib::ObjC::IVarAccess<KRLib::Ref<Brush>> const& peBrushVar() {
    static KRLib::ObjC::IVarAccess<KRLib::Ref<Brush>> const access(peInfoClass().get(), "brush");
    return access;
}

KRLib::ObjC::IVarAccess<KRLib::Ref<Font>> const& peFontVar() {
    static KRLib::ObjC::IVarAccess<KRLib::Ref<Font>> const access(peInfoClass().get(), "font");
    return access;
}

id peInitWithBrushAndFont(id self, SEL, Brush* brush, Font* font) {
    self = objc::msgSuper<id>(self, NSObjectClass(), sel_registerName("init"));
    if (!self) return self;
    peBrushVar()(self) = KRLib::Ref<Brush>(brush);
    peFontVar()(self) = KRLib::Ref<Font>(font);
    return self;
}

// The class exists from load on, as the runtime's other classes do.
[[maybe_unused]] bool const peInfoRegistered = (peInfoClass(), peBrushVar(), peFontVar(), true);

id peInfoOf(CFDictionaryRef attributes) {
    if (!attributes) return nullptr;
    auto info = static_cast<id>(const_cast<void*>(CFDictionaryGetValue(attributes, caretInfoKey())));
    return info && object_getClass(info) == peInfoClass().get() ? info : nullptr;
}

CFHold<__CFDictionary const> peDictionary(Font* font, Brush* brush, bool withInfo) {
    objc::AutoreleasePool pool;
    KRLib::Ref<Font> const shown = font ? KRLib::Ref<Font>(font) : Font::normal();
    auto dict = adoptCF<__CFDictionary>(
        CFDictionaryCreateMutable(kCFAllocatorDefault, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(dict.get(), kCTFontAttributeName, shown->impl().font());
    CFDictionarySetValue(dict.get(), kCTForegroundColorFromContextAttributeName, kCFBooleanTrue);
    if (withInfo) {
        id info = objc::msg<id>(objc::msg<id>(peInfoClass().get(), "alloc"), "initWithBrush:andFont:", brush, font);
        CFDictionarySetValue(dict.get(), caretInfoKey(), info);
        objc_release(info);
    }
    return CFHold<__CFDictionary const>(dict.get());
}

CFHold<__CFString const> peString(std::u16string_view text) {
    return adoptCF<__CFString const>(CFStringCreateWithCharacters(
        kCFAllocatorDefault, reinterpret_cast<UniChar const*>(text.data()), CFIndex(text.size())));
}

std::u16string_view peSub(std::u16string_view text, std::size_t from, std::size_t count) {
    from = std::min(from, text.size());
    return text.substr(from, std::min(count, text.size() - from));
}


bool peIdeograph(char16_t c) { return (c >= 0x3040 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00); }

bool peBreakOrSpace(char16_t c) { return c < 128 && (std::isspace(c) || std::ispunct(c)); }

constexpr double kPeUnlimited = std::numeric_limits<double>::max();

} // namespace

CFStringRef caretInfoKey() {
    static CFStringRef const key = CFSTR("krui_info_font_color_key");
    return key;
}

Brush* caretInfoBrush(CFDictionaryRef attributes) {
    id info = peInfoOf(attributes);
    return info ? peBrushVar()(info).get() : nullptr;
}

// ---- formats

CaretFormat::Impl::Impl(TextAttributes const& a)
    : attributes_(peDictionary(a.font.get(), a.brush.get(), a.font || a.brush)), font_(a.font), brush_(a.brush) {}

CaretFormat::Impl::Impl(Font* font, KRLib::Ref<Brush> brush) : Impl(TextAttributes(KRLib::Ref<Font>(font), std::move(brush))) {}

CaretFormat::Impl::Impl(Impl const& o)
    : KRLib::RefCounted(),
      attributes_(adoptCF<__CFDictionary const>(CFDictionaryCreateCopy(kCFAllocatorDefault, o.attributes()))),
      font_(o.font_), brush_(o.brush_) {}

CaretFormat::Impl::Impl(CFHold<__CFDictionary const> attributes) : attributes_(std::move(attributes)) {
    if (id info = peInfoOf(attributes_.get())) {
        font_ = peFontVar()(info);
        brush_ = peBrushVar()(info);
    }
    if (!font_) font_ = Font::normal();
    if (!brush_) brush_ = SolidColor::Black;
}

CaretFormat::CaretFormat() : impl_(KRLib::make_ref<Impl>(Font::normal().get(), SolidColor::Black)) {}
CaretFormat::CaretFormat(TextAttributes const& a) : impl_(KRLib::make_ref<Impl>(a)) {}
CaretFormat::CaretFormat(KRLib::Ref<Impl> impl) : impl_(std::move(impl)) {}
CaretFormat::~CaretFormat() = default;
CaretFormat::CaretFormat(CaretFormat const&) = default;
CaretFormat& CaretFormat::operator=(CaretFormat const&) = default;
Font* CaretFormat::font() const { return impl_->font(); }

// ---- formatted text

AttributedString::Impl::Impl(CaretFormat::Impl const& format, std::u16string_view text, std::size_t from, std::size_t count)
    : default_(KRLib::make_ref<CaretFormat::Impl>(format)),
      text_(adoptCF(CFAttributedStringCreateMutable(kCFAllocatorDefault, 0))) {
    auto const part = peSub(text, from, count);
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(0, 0), peString(part).get());
    CFAttributedStringSetAttributes(text_.get(), CFRangeMake(0, CFIndex(part.size())), default_->attributes(), true);
}

AttributedString::Impl& AttributedString::Impl::operator=(Impl&& o) noexcept {
    default_ = o.default_;
    text_ = std::move(o.text_);
    vertical_ = o.vertical_;
    alignment_ = o.alignment_;
    lineBreak_ = o.lineBreak_;
    if (!text_) text_ = adoptCF(CFAttributedStringCreateMutable(kCFAllocatorDefault, 0));
    return *this;
}

std::size_t AttributedString::Impl::length() const { return std::size_t(CFAttributedStringGetLength(text_.get())); }

std::u16string AttributedString::Impl::text(std::size_t pos, std::size_t n) const {
    std::size_t const len = length();
    if (pos > len) return {};
    n = std::min(n, len - pos);
    return KRLib::__CFWCS<char16_t>(CFAttributedStringGetString(text_.get()), CFIndex(pos), CFIndex(n)).str();
}

char16_t AttributedString::Impl::operator[](std::size_t pos) const {
    return char16_t(CFStringGetCharacterAtIndex(CFAttributedStringGetString(text_.get()), CFIndex(pos)));
}

KRLib::Ref<CaretFormat::Impl> AttributedString::Impl::format(std::size_t pos) const {
    if (pos >= length()) return default_;
    CFDictionaryRef const attrs = CFAttributedStringGetAttributes(text_.get(), CFIndex(pos), nullptr);
    return KRLib::make_ref<CaretFormat::Impl>(CFHold<__CFDictionary const>(attrs));
}

void AttributedString::Impl::setFormat(CFRange range, CaretFormat::Impl const& format) {
    CFIndex const end = range.location + range.length;
    for (CFIndex i = range.location; i < end;) {
        CFRange style{};
        CFTypeRef const paragraph = CFAttributedStringGetAttributeAndLongestEffectiveRange(
            text_.get(), i, kCTParagraphStyleAttributeName, CFRangeMake(i, end - i), &style);
        CFIndex const stop = std::min(end, style.location + std::max<CFIndex>(style.length, 1));
        CFAttributedStringSetAttributes(text_.get(), CFRangeMake(i, stop - i), format.attributes(), true);
        if (paragraph)
            CFAttributedStringSetAttribute(text_.get(), CFRangeMake(i, stop - i), kCTParagraphStyleAttributeName, paragraph);
        i = stop;
    }
}

void AttributedString::Impl::insert(std::size_t pos, CaretFormat::Impl const& format, std::u16string_view text,
                                    std::size_t from, std::size_t count) {
    auto const part = peSub(text, from, count);
    bool const wasEmpty = length() == 0;
    pos = std::min(pos, length());
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(CFIndex(pos), 0), peString(part).get());
    setFormat(CFRangeMake(CFIndex(pos), CFIndex(part.size())), format);
    if (wasEmpty && !part.empty()) setParagraph(alignment_, lineBreak_);
}

void AttributedString::Impl::insert(std::size_t pos, std::u16string_view text, std::size_t from, std::size_t count) {
    pos = std::min(pos, length());
    auto const neighbour = format(pos == 0 ? 0 : pos - 1);
    insert(pos, *neighbour, text, from, count);
}

void AttributedString::Impl::remove(std::size_t pos, std::size_t n) {
    pos = std::min(pos, length());
    n = std::min(n, length() - pos);
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(CFIndex(pos), CFIndex(n)), peString(u"").get());
}

void AttributedString::Impl::format(CaretFormat::Impl const& format, TextSelectionRange range) {
    std::size_t const len = length();
    if (range.start == 0 && range.end == 0) {
        if (len == 0) default_ = KRLib::make_ref<CaretFormat::Impl>(format);
        else setFormat(CFRangeMake(0, CFIndex(len)), format);
        return;
    }
    std::uint64_t const a = std::min<std::uint64_t>(range.start, len), b = std::min<std::uint64_t>(range.end, len);
    if (b > a) setFormat(CFRangeMake(CFIndex(a), CFIndex(b - a)), format);
}

Point AttributedString::Impl::minimalSize() const {
    auto setter = adoptCF(CTFramesetterCreateWithAttributedString(text_.get()));
    if (!setter) return {};
    CGSize const s = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CFRangeMake(0, 0), nullptr,
                                                                  CGSizeMake(kPeUnlimited, kPeUnlimited), nullptr);
    return Point(s.width, s.height);
}

void AttributedString::Impl::setParagraph(std::optional<CTTextAlignment> alignment, std::optional<CTLineBreakMode> lineBreak) {
    objc::AutoreleasePool pool;
    CFIndex const len = CFIndex(length());
    CFAttributedStringBeginEditing(text_.get());
    for (CFIndex i = 0; i < len;) {
        CFRange range{};
        auto const style = static_cast<CTParagraphStyleRef>(CFAttributedStringGetAttributeAndLongestEffectiveRange(
            text_.get(), i, kCTParagraphStyleAttributeName, CFRangeMake(0, len), &range));
        CTTextAlignment align = kCTTextAlignmentLeft;
        CTLineBreakMode mode = kCTLineBreakByWordWrapping;
        if (style) {
            CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierAlignment, sizeof align, &align);
            CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode);
        }
        if (alignment) align = *alignment;
        if (lineBreak) mode = *lineBreak;
        CTParagraphStyleSetting const settings[] = {{kCTParagraphStyleSpecifierAlignment, sizeof align, &align},
                                                    {kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode}};
        auto made = adoptCF(CTParagraphStyleCreate(settings, 2));
        CFIndex const stop = std::max(i + 1, range.location + range.length);
        CFAttributedStringSetAttribute(text_.get(), CFRangeMake(i, stop - i), kCTParagraphStyleAttributeName, made.get());
        i = stop;
    }
    CFAttributedStringEndEditing(text_.get());
}

void AttributedString::Impl::horiTxtAlign(HoriTxtAlign a) {
    alignment_ = a == AlignCenter ? kCTTextAlignmentCenter : a == AlignRight ? kCTTextAlignmentRight : kCTTextAlignmentLeft;
    setParagraph(alignment_, std::nullopt);
}

void AttributedString::Impl::wrap(bool on) {
    lineBreak_ = on ? kCTLineBreakByWordWrapping : kCTLineBreakByClipping;
    setParagraph(std::nullopt, lineBreak_);
}

AttributedString::AttributedString(CaretFormat const& format, std::u16string_view text)
    : impl_(std::make_unique<Impl>(format.impl(), text)) {}
AttributedString::AttributedString(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AttributedString::AttributedString(AttributedString&&) noexcept = default;
AttributedString& AttributedString::operator=(AttributedString&&) noexcept = default;
AttributedString::~AttributedString() = default;
std::size_t AttributedString::length() const { return impl_->length(); }
std::u16string AttributedString::text() const { return impl_->text(); }

// ---- the laid-out view

TextView::Impl::Impl(std::u16string_view text) : Impl(CaretFormat().impl(), text) {}

TextView::Impl::Impl(CaretFormat::Impl const& format, std::u16string_view text) : contents_(format, text) { rebuild(); }

void TextView::Impl::rebuild() {
    setter_ = adoptCF(CTFramesetterCreateWithAttributedString(contents_.get()));
    resize();
}

Point TextView::Impl::size() const {
    if (!setter_) return {};
    CGSize const limit = CGSizeMake(box_.x > 0 ? box_.x : kPeUnlimited, box_.y > 0 ? box_.y : kPeUnlimited);
    CGSize const s = CTFramesetterSuggestFrameSizeWithConstraints(setter_.get(), CFRangeMake(0, 0), nullptr, limit, nullptr);
    return Point(s.width, s.height);
}

void TextView::Impl::resize() {
    Point const text = size();
    // An unlimited side takes the text's extent; a box as wide as given
    // lets the paragraph alignment place the lines within it.
    Rect const box(0, 0, box_.x > 0 ? box_.x : text.x, box_.y > 0 ? box_.y : text.y);
    Rect layout(0, 0, std::max(text.x, box.width()), text.y);
    switch (contents_.vertTxtAlign()) {
    case AlignBottom: layout = layout.offset(Point(0, box.bottom - layout.bottom)); break;
    case AlignMiddle: layout.centerInside(box); break;
    default: break;
    }
    layout_ = layout;
    auto path = adoptCF(CGPathCreateMutable());
    CGPathAddRect(path.get(), nullptr, CGRectMake(layout.left, layout.top, layout.width(), layout.height()));
    frame_ = setter_ ? CTFrameWrapper(adoptCF(CTFramesetterCreateFrame(setter_.get(), CFRangeMake(0, 0), path.get(), nullptr)))
                     : CTFrameWrapper();
}

void TextView::Impl::size(Point box) {
    if (box == box_) return;
    box_ = box;
    resize();
}

void TextView::Impl::contents(AttributedString::Impl&& s) {
    contents_ = std::move(s);
    rebuild();
}

void TextView::Impl::insert(std::size_t pos, std::u16string_view text, std::size_t from, std::size_t count) {
    contents_.insert(pos, text, from, count);
    rebuild();
}

void TextView::Impl::remove(std::size_t pos, std::size_t n) {
    contents_.remove(pos, n);
    rebuild();
}

void TextView::Impl::format(CaretFormat::Impl const& f, TextSelectionRange range) {
    contents_.format(f, range);
    rebuild();
}

void TextView::Impl::paint(Graphics& g) const {
    g.drawTextLayout(TextLayout{&frame_, box_, contents_.vertTxtAlign()}, Point(0, 0));
}

std::vector<TextView::Impl::LineAt> TextView::Impl::lines() const {
    std::vector<LineAt> out;
    CFArrayRef const array = frame_.get() ? CTFrameGetLines(frame_.get()) : nullptr;
    CFIndex const n = array ? CFArrayGetCount(array) : 0;
    if (!n) return out;
    std::vector<CGPoint> origins(static_cast<std::size_t>(n));
    CTFrameGetLineOrigins(frame_.get(), CFRangeMake(0, 0), origins.data());
    for (CFIndex i = 0; i < n; ++i) {
        auto line = static_cast<CTLineRef>(CFArrayGetValueAtIndex(array, i));
        out.push_back({line, CTLineGetStringRange(line), origins[std::size_t(i)]});
    }
    return out;
}

CFRange TextView::Impl::cluster(std::uint64_t pos) const {
    if (pos >= length()) return CFRangeMake(CFIndex(pos), 0);
    return CFStringGetRangeOfComposedCharactersAtIndex(CFAttributedStringGetString(contents_.get()), CFIndex(pos));
}

TextView::HitTestMetrics TextView::Impl::metric(LineAt const& l, std::uint64_t pos) const {
    CFRange const c = cluster(pos);
    CGFloat ascent = 0, descent = 0;
    double const width = CTLineGetTypographicBounds(l.line, &ascent, &descent, nullptr);
    CFIndex const lineEnd = l.range.location + l.range.length, end = c.location + c.length;
    double const x0 = CTLineGetOffsetForStringIndex(l.line, c.location, nullptr);
    // Measured from the cluster's own trailing edge, which also holds when
    // the next character runs in the other direction.
    CGFloat trailing = 0;
    double x1 = width;
    if (end < lineEnd) {
        CTLineGetOffsetForStringIndex(l.line, end, &trailing);
        x1 = trailing;
    } else if (c.length > 0) {
        x1 = CTLineGetOffsetForStringIndex(l.line, end, nullptr);
    }
    double const left = layout_.left + l.origin.x + std::min(x0, x1), right = layout_.left + l.origin.x + std::max(x0, x1);
    HitTestMetrics m;
    m.rect = Rect(left, layout_.bottom - (l.origin.y + ascent), right, layout_.bottom - (l.origin.y - descent));
    m.position = std::uint64_t(c.location);
    m.length = std::uint64_t(c.length);
    m.coversText = 1;
    return m;
}

namespace {
template <class Lines>
auto const* peLineHolding(Lines const& lines, std::uint64_t pos, std::uint64_t textLength) {
    using Entry = typename Lines::value_type;
    Entry const* hit = nullptr;
    for (auto const& l : lines)
        if (std::uint64_t(l.range.location) <= pos && pos < std::uint64_t(l.range.location + l.range.length)) hit = &l;
    if (!hit && !lines.empty() && pos >= textLength) hit = &lines.back();
    return hit;
}
} // namespace

TextView::HitTestMetrics TextView::Impl::hitTest(std::uint64_t pos, bool trailing, Point* caretPoint) const {
    pos = std::min<std::uint64_t>(pos, length());
    auto const all = lines();
    auto const* l = peLineHolding(all, pos, length());
    if (!l) {
        if (caretPoint) *caretPoint = Point();
        return {};
    }
    HitTestMetrics const m = metric(*l, pos);
    if (caretPoint) *caretPoint = trailing ? m.rect.topRight() : m.rect.topLeft();
    return m;
}

std::vector<TextView::HitTestMetrics> TextView::Impl::hitTest(TextSelectionRange range, std::size_t maxCount, Point offset) const {
    std::vector<HitTestMetrics> out;
    std::uint64_t const len = length();
    if (len == 0) return out;
    if (range.start >= len) return hitTest(TextSelectionRange{len - 1, len - 1}, 1, offset);
    std::uint64_t const rangeEnd = std::max(range.start, range.end);
    for (auto const& l : lines()) {
        if (out.size() >= maxCount) break;
        auto const ls = std::uint64_t(l.range.location), le = std::uint64_t(l.range.location + l.range.length);
        if (le <= range.start) continue;
        if (ls > rangeEnd) break;
        std::uint64_t const q = std::max(range.start, ls);
        HitTestMetrics entry = metric(l, q);
        std::uint64_t p = q + std::max<std::uint64_t>(entry.length, 1);
        while (p < le && p < rangeEnd) {
            HitTestMetrics const m = metric(l, p);
            entry.rect.unite(m.rect);
            entry.coversText |= m.coversText;
            p += std::max<std::uint64_t>(m.length, 1);
        }
        entry.position = q;
        entry.length = p - q;
        out.push_back(entry);
    }
    if (range.start == range.end && !out.empty()) {
        out.back().length = 0;
        out.back().rect.left = out.back().rect.right;
    }
    if (offset != Point())
        for (auto& m : out) m.rect = m.rect.offset(offset);
    return out;
}

TextView::HitTestMetrics TextView::Impl::hitTest(Point p, bool* trailingOut, bool* insideOut) const {
    HitTestMetrics m;
    m.position = length();
    bool trailing = false, inside = false;
    double const y = layout_.bottom - p.y;
    for (auto const& l : lines()) {
        CGFloat descent = 0, leading = 0;
        CTLineGetTypographicBounds(l.line, nullptr, &descent, &leading);
        // The line reaches down to its descent and leading, so a click on a
        // descender stays on its own line.
        if (l.origin.y - descent - leading > y) continue;
        double const x = p.x - layout_.left - l.origin.x;
        CFIndex index = CTLineGetStringIndexForPosition(l.line, CGPointMake(x, 0));
        if (index == kCFNotFound) index = l.range.location;
        m = metric(l, std::uint64_t(index));
        m.position = std::uint64_t(index);
        m.length = 0;
        // A hit on the trailing half of the cluster before the boundary: in
        // either direction that cluster lies under the point.
        if (index > l.range.location) {
            HitTestMetrics const before = metric(l, std::uint64_t(cluster(std::uint64_t(index - 1)).location));
            if (before.rect.left <= p.x && p.x < before.rect.right) {
                m = before;
                m.length = 0;
                trailing = true;
            }
        }
        inside = m.rect.contains(p);
        break;
    }
    if (trailingOut) *trailingOut = trailing;
    if (insideOut) *insideOut = inside;
    return m;
}

void TextView::Impl::alignToNearestCluster(Caret& c, bool trailing, bool skipZeroWidth) const {
    HitTestMetrics const m = hitTest(c.position, trailing);
    c.position = m.position;
    c.offset = trailing ? m.length : 0;
    if (skipZeroWidth && m.rect.width() == 0) {
        c.position += c.offset;
        c.offset = 0;
    }
}

std::vector<TextView::ClusterInfo> TextView::Impl::clusterMetrics() const {
    std::vector<ClusterInfo> out;
    out.reserve(length());
    auto const text = contents_.text();
    for (auto const& l : lines()) {
        if (l.range.location < 0 || l.range.length == 0) continue;
        double const lineWidth = CTLineGetTypographicBounds(l.line, nullptr, nullptr, nullptr);
        CFArrayRef const runs = CTLineGetGlyphRuns(l.line);
        CFIndex const runCount = runs ? CFArrayGetCount(runs) : 0;
        // Runs come in visual order; a glyph reaches to the next glyph, the
        // run's last one to the next run (or the line's end).
        struct Glyph {
            CFIndex index;
            double x, width;
        };
        std::vector<std::pair<CFRange, std::vector<Glyph>>> perRun;
        for (CFIndex r = 0; r < runCount; ++r) {
            auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, r));
            CFIndex const n = CTRunGetGlyphCount(run);
            CGPoint const* pos = CTRunGetPositionsPtr(run);
            CFIndex const* idx = CTRunGetStringIndicesPtr(run);
            std::vector<Glyph> glyphs;
            for (CFIndex g = 0; g < n; ++g) glyphs.push_back({idx[g], pos[g].x, 0});
            perRun.emplace_back(CTRunGetStringRange(run), std::move(glyphs));
        }
        for (std::size_t r = 0; r < perRun.size(); ++r) {
            auto& glyphs = perRun[r].second;
            double nextRunX = lineWidth;
            for (std::size_t k = r + 1; k < perRun.size(); ++k)
                if (!perRun[k].second.empty()) {
                    nextRunX = perRun[k].second.front().x;
                    break;
                }
            for (std::size_t g = 0; g < glyphs.size(); ++g)
                glyphs[g].width = (g + 1 < glyphs.size() ? glyphs[g + 1].x : nextRunX) - glyphs[g].x;
        }
        // Clusters in text order within each run; runs in text order.
        std::sort(perRun.begin(), perRun.end(), [](auto const& a, auto const& b) { return a.first.location < b.first.location; });
        for (auto& [range, glyphs] : perRun) {
            std::sort(glyphs.begin(), glyphs.end(), [](Glyph const& a, Glyph const& b) { return a.index < b.index; });
            CFIndex const runEnd = range.location + range.length;
            for (std::size_t g = 0; g < glyphs.size();) {
                std::size_t h = g;
                ClusterInfo info;
                while (h < glyphs.size() && glyphs[h].index == glyphs[g].index) info.width += glyphs[h++].width;
                CFIndex const next = h < glyphs.size() ? glyphs[h].index : runEnd;
                info.length = std::uint64_t(next - glyphs[g].index);
                std::size_t const last = std::size_t(next - 1);
                // A word ends at the end of the text, at white space and
                // punctuation, and around every ideograph; not where a run of
                // another format or direction begins.
                info.mayWrapAfter = std::size_t(next) >= text.size() || peBreakOrSpace(text[last]) ||
                                    peIdeograph(text[last]) ||
                                    (std::size_t(next) < text.size() &&
                                     (peBreakOrSpace(text[std::size_t(next)]) || peIdeograph(text[std::size_t(next)])));
                out.push_back(info);
                g = h;
            }
        }
    }
    return out;
}

std::vector<TextView::LineMetrics> TextView::Impl::lineMetrics() const {
    std::vector<LineMetrics> out;
    auto const text = contents_.text();
    for (auto const& l : lines()) {
        LineMetrics m;
        m.length = std::uint64_t(l.range.length);
        for (CFIndex i = l.range.location + l.range.length; i > l.range.location; --i) {
            char16_t const c = text[std::size_t(i - 1)];
            if (c != 10 && c != 13) break;
            ++m.trailingBreaks;
        }
        out.push_back(m);
    }
    return out;
}

std::pair<std::size_t, std::uint64_t> TextView::Impl::lineFromPosition(std::vector<LineMetrics> const& lines, std::uint64_t pos) {
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (start + lines[i].length > pos || i + 1 == lines.size()) return {i, start};
        start += lines[i].length;
    }
    return {0, 0};
}

TextSelectionRange TextView::Impl::selectionRange() const {
    std::uint64_t const len = length();
    std::uint64_t const a = std::min(anchor, len), b = std::min(caret.end(), len);
    return {std::min(a, b), std::max(a, b)};
}

Rect TextView::Impl::caretRect(Caret c) const {
    if (length() == 0) {
        Font const* font = contents_.defaultFormat().font();
        KRLib::Ref<Font> const f = font ? KRLib::Ref<Font>(const_cast<Font*>(font)) : Font::normal();
        double const top = std::abs(f->descent()) + f->leading();
        return Rect(-0.5, top, 0.5, top + f->ascent() + f->descent());
    }
    Point point;
    HitTestMetrics const h = hitTest(c.position, c.offset != 0, &point);
    double top = point.y;
    TextSelectionRange const sel = selectionRange();
    if (sel.start != sel.end) {
        auto const first = hitTest(TextSelectionRange{c.position, c.position}, 1);
        if (!first.empty()) top = first.front().rect.top;
    }
    return Rect(point.x - 0.5, top, point.x + 0.5, top + h.rect.height());
}

void TextView::Impl::updateCaretFormatting() {
    std::uint64_t const end = caret.end();
    contents_.defaultFormat(contents_.format(end > 0 ? end - 1 : 0));
}

} // namespace KRUi
