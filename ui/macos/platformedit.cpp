/*
 * Keeps formatted text in a Core Foundation attributed string and lays it out with Core Text one
 * paragraph at a time, so an edit within a paragraph need not redo the whole text. Formats travel
 * as attribute dictionaries whose info object brings brush and font back out. A change to the
 * view's text first alters the string and then goes through edited or rebuild, which split
 * paragraphs again and drop stale sums. Painting, hit testing and word moves find paragraphs by
 * position or height, and laidOut shapes them on demand. Const methods therefore write the shared
 * caches of starts, tops and width.
 */
#include "ui/macos/platformedit.h"

#include "foundation/nssupport.h"
#include "platform/objc/objc.h"
#include "ui/graphics.h"
#include "ui/macos/fontimpl.h"
#include "ui/macos/graphicsimpl.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace KRUi {

namespace {

// The info object: a runtime class carrying a format's brush and font in an
// attribute dictionary, so a drawn run finds its text paint.
id peInitWithBrushAndFont(id self, SEL, Brush* brush, Font* font);

// The function-local static registers the class once, on the first call. The ivar names given here
// must match the ones the two accessors below look up.
KRLib::ObjC::Class const& peInfoClass() {
    static KRLib::ObjC::Class const cls(
        KRLib::ObjC::UniqueName("Info"), NSObjectClass(), {},
        {KRLib::ObjC::FieldT<KRLib::Ref<Brush>>("brush"), KRLib::ObjC::FieldT<KRLib::Ref<Font>>("font")},
        {KRLib::ObjC::Method("initWithBrush:andFont:", peInitWithBrushAndFont)});
    return cls;
}

// Looks the ivar up once by name; the initializer calls peInfoClass, so the class exists before
// its ivar is sought, whichever of these functions runs first.
KRLib::ObjC::IVarAccess<KRLib::Ref<Brush>> const& peBrushVar() {
    static KRLib::ObjC::IVarAccess<KRLib::Ref<Brush>> const access(peInfoClass().get(), "brush");
    return access;
}

KRLib::ObjC::IVarAccess<KRLib::Ref<Font>> const& peFontVar() {
    static KRLib::ObjC::IVarAccess<KRLib::Ref<Font>> const access(peInfoClass().get(), "font");
    return access;
}

// Continues with whatever object the superclass init returns and passes a null one straight back.
// Brush and font may be null, since peDictionary hands on what its caller gave, so code reading
// the ivars has to allow for empty references.
id peInitWithBrushAndFont(id self, SEL, Brush* brush, Font* font) {
    self = objc::msgSuper<id>(self, NSObjectClass(), sel_registerName("init"));
    if (!self) return self;
    peBrushVar()(self) = KRLib::Ref<Brush>(brush);
    peFontVar()(self) = KRLib::Ref<Font>(font);
    return self;
}

// The class exists from load on, as the runtime's other classes do.
[[maybe_unused]] bool const peInfoRegistered = (peInfoClass(), peBrushVar(), peFontVar(), true);

// Compares the exact class before the ivars are touched: an object of another class under the same
// key would not have them at these places. A null dictionary, a missing key and a foreign object
// all give null.
id peInfoOf(CFDictionaryRef attributes) {
    if (!attributes) return nullptr;
    auto info = static_cast<id>(const_cast<void*>(CFDictionaryGetValue(attributes, caretInfoKey())));
    return info && object_getClass(info) == peInfoClass().get() ? info : nullptr;
}

// Builds the attributes for a run of text. A null font shows as the normal font, yet the info
// object still records the null, so the difference between "no font given" and "normal font"
// survives in it.
CFHold<__CFDictionary const> peDictionary(Font* font, Brush* brush, bool withInfo) {
    objc::AutoreleasePool pool;
    KRLib::Ref<Font> const shown = font ? KRLib::Ref<Font>(font) : Font::normal();
    auto dict = adoptCF<__CFDictionary>(
        CFDictionaryCreateMutable(kCFAllocatorDefault, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(dict.get(), kCTFontAttributeName, shown->impl().font());
    // Makes Core Text take the glyph colour from the drawing context, which paint sets from the
    // brush in the info object.
    CFDictionarySetValue(dict.get(), kCTForegroundColorFromContextAttributeName, kCFBooleanTrue);
    if (withInfo) {
        // The dictionary's callbacks retain the info object, so releasing the reference from alloc
        // afterwards leaves the dictionary as its owner.
        id info = objc::msg<id>(objc::msg<id>(peInfoClass().get(), "alloc"), "initWithBrush:andFont:", brush, font);
        CFDictionarySetValue(dict.get(), caretInfoKey(), info);
        objc_release(info);
    }
    // This hold takes a reference of its own, because dict gives up the creation reference on
    // return.
    return CFHold<__CFDictionary const>(dict.get());
}

CFHold<__CFString const> peString(std::u16string_view text) {
    return adoptCF<__CFString const>(CFStringCreateWithCharacters(
        kCFAllocatorDefault, reinterpret_cast<UniChar const*>(text.data()), CFIndex(text.size())));
}

// Clamps both ends, as substr throws when the start lies past the end. For a text of 5 units, from
// 7 becomes 5 and the result is empty; from 3 with a huge count gives the last 2 units.
std::u16string_view peSub(std::u16string_view text, std::size_t from, std::size_t count) {
    from = std::min(from, text.size());
    return text.substr(from, std::min(count, text.size() - from));
}


// Both ranges are half open and test one UTF-16 unit, so surrogates, which lie outside them, do
// not count.
bool peIdeograph(char16_t c) { return (c >= 0x3040 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00); }

// The bound of 128 comes first because isspace and ispunct are undefined for values that do not
// fit an unsigned char.
bool peBreakOrSpace(char16_t c) { return c < 128 && (std::isspace(c) || std::ispunct(c)); }

constexpr double kPeUnlimited = std::numeric_limits<double>::max();

} // namespace

CFStringRef caretInfoKey() {
    static CFStringRef const key = CFSTR("krui_info_font_color_key");
    return key;
}

// The pointer is borrowed from the info object, so it holds no longer than the dictionary that
// owns that object; paint wraps it in a reference at once. Null means the run carries no brush.
Brush* caretInfoBrush(CFDictionaryRef attributes) {
    id info = peInfoOf(attributes);
    return info ? peBrushVar()(info).get() : nullptr;
}

// ---- formats

CaretFormat::Impl::Impl(TextAttributes const& a)
    : attributes_(peDictionary(a.font.get(), a.brush.get(), a.font || a.brush)), font_(a.font), brush_(a.brush) {}

CaretFormat::Impl::Impl(Font* font, KRLib::Ref<Brush> brush) : Impl(TextAttributes(KRLib::Ref<Font>(font), std::move(brush))) {}

// Starts with a reference count of its own instead of copying the other's. The dictionary copy is
// shallow: both formats share the same font and info objects.
CaretFormat::Impl::Impl(Impl const& o)
    : KRLib::RefCounted(),
      attributes_(adoptCF<__CFDictionary const>(CFDictionaryCreateCopy(kCFAllocatorDefault, o.attributes()))),
      font_(o.font_), brush_(o.brush_) {}

// Rebuilds a format from the attributes of existing text, the reverse of the constructor from
// TextAttributes. Font and brush come from the info object; where it is absent or holds nulls, the
// normal font and black stand in, so formats read from text have both.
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
    // The text goes in before its attributes, since attributes need characters to sit on. An empty
    // part leaves no trace of the format in the string, and default_ is then the one place that
    // remembers it.
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(0, 0), peString(part).get());
    CFAttributedStringSetAttributes(text_.get(), CFRangeMake(0, CFIndex(part.size())), default_->attributes(), true);
}

// The default format is shared with the source, while the string is taken from it. A source whose
// string was already moved away would leave null here, and length and the edits need a real
// string, so an empty one is made.
AttributedString::Impl& AttributedString::Impl::operator=(Impl&& o) noexcept {
    default_ = o.default_;
    text_ = std::move(o.text_);
    vertical_ = o.vertical_;
    alignment_ = o.alignment_;
    lineBreak_ = o.lineBreak_;
    if (!text_) text_ = adoptCF(CFAttributedStringCreateMutable(kCFAllocatorDefault, 0));
    return *this;
}

// Counts UTF-16 units, the unit of the positions and ranges used throughout this code.
std::size_t AttributedString::Impl::length() const { return std::size_t(CFAttributedStringGetLength(text_.get())); }

// A start past the end gives an empty string and the count is cut to what is left: with 10 units,
// asking for 5 from position 8 returns 2.
std::u16string AttributedString::Impl::text(std::size_t pos, std::size_t n) const {
    std::size_t const len = length();
    if (pos > len) return {};
    n = std::min(n, len - pos);
    // The cut count can equal the full length just when pos is 0, so this shortcut needs no test
    // of pos.
    if (n == len) return KRLib::__CFWCS<char16_t>(CFAttributedStringGetString(text_.get()), 0, CFIndex(n)).str();
    // A part through a substring: the whole string is made anew after every edit.
    auto const part = adoptCF(CFAttributedStringCreateWithSubstring(kCFAllocatorDefault, text_.get(),
                                                                    CFRangeMake(CFIndex(pos), CFIndex(n))));
    return KRLib::__CFWCS<char16_t>(CFAttributedStringGetString(part.get()), 0, CFIndex(n)).str();
}

// Past the end the result is a null character, not an error. Each read makes a small string, so
// code that walks a longer stretch, such as split, fetches it in one go.
char16_t AttributedString::Impl::operator[](std::size_t pos) const {
    std::u16string const c = text(pos, 1);
    return c.empty() ? u'\0' : c[0];
}

// At or past the end, and so for an empty text, the shared default format is returned; elsewhere a
// new format is built around the attributes found at that position.
KRLib::Ref<CaretFormat::Impl> AttributedString::Impl::format(std::size_t pos) const {
    if (pos >= length()) return default_;
    CFDictionaryRef const attrs = CFAttributedStringGetAttributes(text_.get(), CFIndex(pos), nullptr);
    return KRLib::make_ref<CaretFormat::Impl>(CFHold<__CFDictionary const>(attrs));
}

// Replaces the attributes of the range but keeps its paragraph styles, which belong to alignment
// and wrapping and are not part of a character format. It walks stretches of equal paragraph
// style: for a range 0 to 10 with a style on 0 to 4 and none after, it first writes 0 to 4 and
// puts the style back, then writes 4 to 10.
void AttributedString::Impl::setFormat(CFRange range, CaretFormat::Impl const& format) {
    CFIndex const end = range.location + range.length;
    for (CFIndex i = range.location; i < end;) {
        CFRange style{};
        CFTypeRef const paragraph = CFAttributedStringGetAttributeAndLongestEffectiveRange(
            text_.get(), i, kCTParagraphStyleAttributeName, CFRangeMake(i, end - i), &style);
        // Counting at least one unit keeps the loop moving even if the reported stretch is empty.
        CFIndex const stop = std::min(end, style.location + std::max<CFIndex>(style.length, 1));
        // Held across the change: the attributes it lives in may go with it.
        if (paragraph) CFRetain(paragraph);
        // The final argument clears the other attributes, which removes the paragraph style too;
        // hence the separate step that sets it again.
        CFAttributedStringSetAttributes(text_.get(), CFRangeMake(i, stop - i), format.attributes(), true);
        if (paragraph) {
            CFAttributedStringSetAttribute(text_.get(), CFRangeMake(i, stop - i), kCTParagraphStyleAttributeName, paragraph);
            CFRelease(paragraph);
        }
        i = stop;
    }
}

// Inserted characters first take over the attributes of the text beside them, paragraph style
// included, and setFormat then swaps the character format while keeping that style.
void AttributedString::Impl::insert(std::size_t pos, CaretFormat::Impl const& format, std::u16string_view text,
                                    std::size_t from, std::size_t count) {
    auto const part = peSub(text, from, count);
    bool const wasEmpty = length() == 0;
    pos = std::min(pos, length());
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(CFIndex(pos), 0), peString(part).get());
    setFormat(CFRangeMake(CFIndex(pos), CFIndex(part.size())), format);
    // An empty string has no characters to carry a paragraph style, so alignment and line break
    // wait in members and are applied when the first text arrives. The emptiness has to be noted
    // before the insertion.
    if (wasEmpty && !part.empty()) setParagraph(alignment_, lineBreak_);
}

void AttributedString::Impl::insert(std::size_t pos, std::u16string_view text, std::size_t from, std::size_t count) {
    pos = std::min(pos, length());
    // Typed text continues the format of the character before it, or of the first character when
    // inserted at the front. In an empty text this yields the default format. It must be read
    // before the insertion shifts the positions.
    auto const neighbour = format(pos == 0 ? 0 : pos - 1);
    insert(pos, *neighbour, text, from, count);
}

// Start and count are both cut to the text, so a huge count removes everything from pos on.
void AttributedString::Impl::remove(std::size_t pos, std::size_t n) {
    pos = std::min(pos, length());
    n = std::min(n, length() - pos);
    CFAttributedStringReplaceString(text_.get(), CFRangeMake(CFIndex(pos), CFIndex(n)), peString(u"").get());
}

// A range of 0 to 0 stands for the whole text. With no text there, the default format changes
// instead, so that later typing picks it up. Other ranges are cut to the length, and an empty or
// reversed one changes nothing.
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

// Measures the text with no limit on either side, so lines break where paragraphs end. Without a
// framesetter the result is a zero point.
Point AttributedString::Impl::minimalSize() const {
    auto setter = adoptCF(CTFramesetterCreateWithAttributedString(text_.get()));
    if (!setter) return {};
    CGSize const s = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CFRangeMake(0, 0), nullptr,
                                                                  CGSizeMake(kPeUnlimited, kPeUnlimited), nullptr);
    return Point(s.width, s.height);
}

// Sets alignment, line break or both over the whole text; an argument left empty keeps what each
// stretch already has. Horizontal alignment can thus change without disturbing wrapping, and the
// other way round.
void AttributedString::Impl::setParagraph(std::optional<CTTextAlignment> alignment, std::optional<CTLineBreakMode> lineBreak) {
    objc::AutoreleasePool pool;
    CFIndex const len = CFIndex(length());
    CFAttributedStringBeginEditing(text_.get());
    for (CFIndex i = 0; i < len;) {
        CFRange range{};
        auto const style = static_cast<CTParagraphStyleRef>(CFAttributedStringGetAttributeAndLongestEffectiveRange(
            text_.get(), i, kCTParagraphStyleAttributeName, CFRangeMake(0, len), &range));
        // Text without a paragraph style starts from left alignment and word wrapping. If a style
        // exists, its values overwrite these before the arguments are applied.
        CTTextAlignment align = kCTTextAlignmentLeft;
        CTLineBreakMode mode = kCTLineBreakByWordWrapping;
        if (style) {
            CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierAlignment, sizeof align, &align);
            CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode);
        }
        if (alignment) align = *alignment;
        if (lineBreak) mode = *lineBreak;
        // The new style replaces the old one as a whole, so both values are written even when just
        // one of them changes.
        CTParagraphStyleSetting const settings[] = {{kCTParagraphStyleSpecifierAlignment, sizeof align, &align},
                                                    {kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode}};
        auto made = adoptCF(CTParagraphStyleCreate(settings, 2));
        // Goes to the end of the stretch found, or one unit on if that stretch were empty, so the
        // loop ends.
        CFIndex const stop = std::max(i + 1, range.location + range.length);
        CFAttributedStringSetAttribute(text_.get(), CFRangeMake(i, stop - i), kCTParagraphStyleAttributeName, made.get());
        i = stop;
    }
    CFAttributedStringEndEditing(text_.get());
}

void AttributedString::Impl::horiTxtAlign(HoriTxtAlign a) {
    // Remembered as well as applied, because insert needs it again when text enters an empty
    // string. Values other than centre and right count as left.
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

namespace {

// Paragraph ends as Core Foundation knows them; the text engine may break
// lines at more separators inside a paragraph, which changes nothing here.
bool peParagraphEnd(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2029; }

// Stands for a wrap limit that is absent. Two infinities compare equal and min picks the finite
// side, so breaksHold needs no special case for unbroken paragraphs.
constexpr double kPeNoLimit = std::numeric_limits<double>::infinity();

// Natural alignment is the value for text without a style. It is not the same as left: layOut
// marks a paragraph leftAligned for an explicit left alone, because natural text may run to the
// right edge.
struct PeStyle {
    CTTextAlignment alignment = kCTTextAlignmentNatural;
    CTLineBreakMode lineBreak = kCTLineBreakByWordWrapping;
};

PeStyle peStyleAt(CFAttributedStringRef s, CFIndex pos) {
    PeStyle out;
    auto const style =
        static_cast<CTParagraphStyleRef>(CFAttributedStringGetAttribute(s, pos, kCTParagraphStyleAttributeName, nullptr));
    if (style) {
        CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierAlignment, sizeof out.alignment, &out.alignment);
        CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierLineBreakMode, sizeof out.lineBreak,
                                             &out.lineBreak);
    }
    return out;
}

double peLineHeight(CTFontRef f) { return f ? CTFontGetAscent(f) + CTFontGetDescent(f) + CTFontGetLeading(f) : 0; }

} // namespace

TextView::Impl::Impl(std::u16string_view text) : Impl(CaretFormat().impl(), text) {}

TextView::Impl::Impl(CaretFormat::Impl const& format, std::u16string_view text) : contents_(format, text) { rebuild(); }

// Starts over after a change that may touch the whole text. The paragraphs must be split first,
// since invalidateFrom sizes the two sum arrays by their number.
void TextView::Impl::rebuild() {
    paragraphs_ = split(0, CFIndex(length()));
    starts_.clear();
    tops_.clear();
    invalidateFrom(0);
    widthKnown_ = false;
    eager();
}

// Cuts a stretch of the text into paragraphs, each with its terminator included, so that their
// lengths add up to the stretch. "ab\r\ncd" gives lengths 4 and 2. A terminator at the very end
// opens no empty paragraph after it, and an empty text gives none. Heights are estimates until
// layOut replaces them.
std::vector<TextView::Impl::Paragraph> TextView::Impl::split(CFIndex from, CFIndex n) const {
    std::vector<Paragraph> out;
    std::u16string const t = contents_.text(std::size_t(from), std::size_t(n));
    CFIndex begin = 0;
    auto add = [&](CFIndex end) {
        Paragraph p;
        p.length = end - begin;
        p.height = estimate(from + begin);
        out.push_back(std::move(p));
        begin = end;
    };
    for (CFIndex i = 0; i < n; ++i) {
        char16_t const c = t[std::size_t(i)];
        if (!peParagraphEnd(c)) continue;
        // CR and LF together end one paragraph; stepping over the LF keeps it from becoming a
        // paragraph by itself.
        if (c == 0x0D && i + 1 < n && t[std::size_t(i + 1)] == 0x0A) ++i;
        add(i + 1);
    }
    if (begin < n) add(n);
    return out;
}

// One line of the paragraph's first font: what most paragraphs of a text
// turn out to be.
double TextView::Impl::estimate(CFIndex pos) const {
    // The position counts from the start of the whole text. Characters without a font attribute
    // borrow the font of the default format, and with neither the height is 0.
    auto font = static_cast<CTFontRef>(CFAttributedStringGetAttribute(contents_.get(), pos, kCTFontAttributeName, nullptr));
    if (!font && contents_.defaultFormat().font()) font = contents_.defaultFormat().font()->impl().font();
    return peLineHeight(font);
}

// Both arrays have one entry more than there are paragraphs; the last holds the total. valid_ is
// the highest index whose sums can be relied on, and it goes down here and up in prefixTo. With
// valid_ at 8 and k at 3, entries 0 to 3 stay and the later ones are summed again when asked for.
void TextView::Impl::invalidateFrom(std::size_t k) const {
    starts_.resize(paragraphs_.size() + 1, 0);
    tops_.resize(paragraphs_.size() + 1, 0);
    starts_[0] = 0;
    tops_[0] = 0;
    valid_ = std::min({valid_, k, paragraphs_.size()});
}

// Extends the running sums just as far as needed. Paragraph lengths 4, 2 and 3 give the starts 0,
// 4, 6 and 9.
void TextView::Impl::prefixTo(std::size_t k) const {
    for (; valid_ < k; ++valid_) {
        starts_[valid_ + 1] = starts_[valid_] + paragraphs_[valid_].length;
        tops_[valid_ + 1] = tops_[valid_] + paragraphs_[valid_].height;
    }
}

CFIndex TextView::Impl::start(std::size_t k) const {
    prefixTo(k);
    return starts_[k];
}

double TextView::Impl::top(std::size_t k) const {
    prefixTo(k);
    return tops_[k];
}

// Finds the first start beyond pos and steps one back: with starts 0, 4 and 6, position 4 gives
// paragraph 1. Positions past the end give the last paragraph, since the total is left out of the
// search. With no paragraphs the result is 0, so callers test for that first.
std::size_t TextView::Impl::paragraphAt(CFIndex pos) const {
    std::size_t const n = paragraphs_.size();
    prefixTo(n);
    auto const it = std::upper_bound(starts_.begin(), starts_.begin() + std::ptrdiff_t(n), pos);
    return it == starts_.begin() ? 0 : std::size_t(it - starts_.begin()) - 1;
}

// Needs at least one paragraph, as n - 1 would wrap around otherwise. The search goes over the
// bottoms: with heights of 15, a y of 40 falls before the bottom at 45 and gives paragraph 2,
// while a y exactly on a bottom belongs to the paragraph above it. Points above the text give the
// first, points below it the last.
std::size_t TextView::Impl::paragraphAtY(double y) const {
    std::size_t const n = paragraphs_.size();
    prefixTo(n);
    auto const it = std::lower_bound(tops_.begin() + 1, tops_.begin() + std::ptrdiff_t(n) + 1, y);
    std::size_t k = std::min(std::size_t(it - (tops_.begin() + 1)), n - 1);
    // Laying a paragraph out settles its height: the point may lie further on.
    for (;; ++k) {
        Paragraph const& p = laidOut(k);
        if (top(k) + p.height >= y || k + 1 == n) return k;
    }
}

bool TextView::Impl::breaksHold(Paragraph const& p) const {
    double const limit = p.ownClip || box_.x <= 0 ? kPeNoLimit : box_.x;
    return p.limit == limit || (p.lines.size() == 1 && p.width <= std::min(p.limit, limit));
}

// Holding breaks are enough for left-aligned lines, whose x does not depend on the frame. Centred,
// right-aligned or natural ones were placed within a certain width and have to be laid out again
// once that width differs.
bool TextView::Impl::fresh(Paragraph const& p) const {
    if (!p.laid || !breaksHold(p)) return false;
    if (p.leftAligned) return true;
    double const frame = p.ownClip || box_.x <= 0 ? layoutWidth() : box_.x;
    return p.frameWidth == frame;
}

// The widest line of the paragraphs laid out so far whose breaks still hold. Others are left out,
// so the width can grow while more of the text is visited.
double TextView::Impl::textWidth() const {
    if (!widthKnown_) {
        width_ = 0;
        for (auto const& p : paragraphs_)
            if (p.laid && breaksHold(p)) width_ = std::max(width_, p.width);
        widthKnown_ = true;
    }
    // Rounded up to a millionth, so that a frame of this width does not come out narrower than the
    // line it was measured from.
    return std::ceil(width_ * 1e6) / 1e6;
}

double TextView::Impl::layoutWidth() const { return std::max(textWidth(), box_.x); }

TextView::Impl::Paragraph const& TextView::Impl::laidOut(std::size_t k) const {
    // A new width may follow from the layout itself; a few rounds settle it.
    for (int round = 0; round < 3 && !fresh(paragraphs_[k]); ++round) layOut(k);
    return paragraphs_[k];
}

// Unbroken paragraphs (clipped, or with no width to wrap in) are placed in
// the width of the whole text; wrapped ones break and align in the box.
void TextView::Impl::layOut(std::size_t k) const {
    Paragraph& p = paragraphs_[k];
    CFIndex const from = start(k);
    // Laying out a copy of just this paragraph keeps the cost to its own length. It also makes the
    // string indices of its lines count from the paragraph's start, which forLines and the shift
    // values elsewhere make up for.
    CFHold<__CFAttributedString const> part = adoptCF(
        CFAttributedStringCreateWithSubstring(kCFAllocatorDefault, contents_.get(), CFRangeMake(from, p.length)));
    PeStyle const style = peStyleAt(part.get(), 0);
    bool const ownClip = style.lineBreak == kCTLineBreakByClipping;
    bool const unbroken = ownClip || box_.x <= 0;
    // Without a box width the frame may be narrower than the line, and word wrapping would break
    // it. The clipping mode goes on a copy, so the wrapping chosen for the stored text returns
    // once the box has a width.
    if (unbroken && !ownClip) {
        auto copy = adoptCF(CFAttributedStringCreateMutableCopy(kCFAllocatorDefault, 0, part.get()));
        CTLineBreakMode const clip = kCTLineBreakByClipping;
        CTParagraphStyleSetting const settings[] = {{kCTParagraphStyleSpecifierAlignment, sizeof style.alignment, &style.alignment},
                                                    {kCTParagraphStyleSpecifierLineBreakMode, sizeof clip, &clip}};
        auto made = adoptCF(CTParagraphStyleCreate(settings, 2));
        CFAttributedStringSetAttribute(copy.get(), CFRangeMake(0, p.length), kCTParagraphStyleAttributeName, made.get());
        // Takes its own reference before copy lets go of the string at the end of this block.
        part = CFHold<__CFAttributedString const>(copy.get());
    }
    double const frameWidth = unbroken ? layoutWidth() : box_.x;
    auto setter = adoptCF(CTFramesetterCreateWithAttributedString(part.get()));
    auto path = adoptCF(CGPathCreateMutable());
    // No height: the origins' y run downwards from 0, as baselines do here.
    CGPathAddRect(path.get(), nullptr, CGRectMake(0, 0, frameWidth, 0));
    // If no framesetter can be made, the empty frame leads to no lines and a height of 0, and the
    // paragraph still counts as laid out.
    p.frame = setter ? adoptCF(CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path.get(), nullptr))
                     : CFHold<__CTFrame const>();
    CFArrayRef const array = p.frame ? CTFrameGetLines(p.frame.get()) : nullptr;
    CFIndex const n = array ? CFArrayGetCount(array) : 0;
    std::vector<CGPoint> origins(static_cast<std::size_t>(n));
    if (n) CTFrameGetLineOrigins(p.frame.get(), CFRangeMake(0, 0), origins.data());
    double height = 0, width = 0;
    p.lines.clear();
    for (CFIndex i = 0; i < n; ++i) {
        auto line = static_cast<CTLineRef>(CFArrayGetValueAtIndex(array, i));
        CGFloat ascent = 0, descent = 0, leading = 0;
        double const w = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
        height += ascent + descent + leading;
        // White space at a line's end does not widen the text, so a trailing space neither moves
        // centred lines nor enlarges the reported size.
        width = std::max(width, w - CTLineGetTrailingWhitespaceWidth(line));
        CGPoint const o = origins[std::size_t(i)];
        // The line pointer is borrowed from the frame, which p.frame keeps alive; lines and frame
        // therefore have to be replaced together. Negating y turns the origin into a baseline that
        // grows downwards.
        p.lines.push_back({line, CTLineGetStringRange(line), o.x, -o.y});
    }
    // Asks, before the old values are overwritten, whether this paragraph may have set the known
    // text width.
    bool const wasCounted = p.laid && widthKnown_ && p.width >= width_;
    // The top of every paragraph after this one moves with its height; its
    // own top stays.
    if (height != p.height) invalidateFrom(k);
    p.height = height;
    p.width = width;
    p.frameWidth = frameWidth;
    p.limit = unbroken ? kPeNoLimit : box_.x;
    p.ownClip = ownClip;
    p.leftAligned = style.alignment == kCTTextAlignmentLeft;
    p.laid = true;
    // A wider paragraph takes over the maximum at once. If the one that set it has shrunk, say
    // from 100 to 70, another may now be the widest, so the next textWidth looks through them all.
    // A narrower paragraph that did not set it changes nothing.
    if (widthKnown_) {
        if (width >= width_) width_ = width;
        else if (wasCounted) widthKnown_ = false;
    }
}

// Lays out paragraphs from the given one on until about EagerUnits units are done. The total is
// tested before each paragraph, so the one that crosses the limit is still completed. Later ones
// wait with estimated heights until something asks for them.
void TextView::Impl::eager(std::size_t from, std::size_t to) const {
    CFIndex units = 0;
    for (std::size_t k = from; k < std::min(to, paragraphs_.size()) && units < EagerUnits; ++k) {
        laidOut(k);
        units += paragraphs_[k].length;
    }
}

// Call it after the string has changed: length() is already the new one, while paragraphs_ and the
// sums still describe the old text. Removing the LF at position 2 of "ab\ncd\nef" gives first 0,
// last 1, from 0 and to 5, so "abcd\n" replaces two paragraphs with one.
void TextView::Impl::edited(CFIndex pos, CFIndex removed, CFIndex inserted) {
    CFIndex const oldLength = CFIndex(length()) - inserted + removed;
    // With no old or no new text there is nothing to patch, so everything is split anew.
    if (paragraphs_.empty() || oldLength <= 0 || length() == 0) return rebuild();
    // Text added at the very end has no old character at pos; the last old position leads to the
    // last paragraph, which then gets split again together with the addition.
    std::size_t first = paragraphAt(std::min(pos, oldLength - 1));
    // A CR ending the paragraph before may join an LF now at the front.
    if (first > 0 && contents_[std::size_t(start(first) - 1)] == 0x0D) --first;
    CFIndex const end = pos + removed;
    // The paragraph of the first character after the removed part is included, because losing the
    // terminator before it joins it to the one in front.
    std::size_t const last = end < oldLength ? paragraphAt(end) : paragraphs_.size() - 1;
    CFIndex const from = start(first);
    // The old end of the last affected paragraph, moved by the change in length, is its end in the
    // new text.
    CFIndex const to = start(last) + paragraphs_[last].length + inserted - removed;
    // If a paragraph about to be replaced may have been the widest, the known width goes. This has
    // to happen while the old ones are still there.
    for (std::size_t k = first; k <= last; ++k)
        if (paragraphs_[k].laid && paragraphs_[k].width >= width_) widthKnown_ = false;
    std::vector<Paragraph> fresh = split(from, to - from);
    std::size_t const count = fresh.size();
    // Typing within a paragraph leaves as many as there were: the ones
    // after it stay where they are.
    if (count == last + 1 - first) {
        std::move(fresh.begin(), fresh.end(), paragraphs_.begin() + std::ptrdiff_t(first));
    } else {
        paragraphs_.erase(paragraphs_.begin() + std::ptrdiff_t(first), paragraphs_.begin() + std::ptrdiff_t(last + 1));
        paragraphs_.insert(paragraphs_.begin() + std::ptrdiff_t(first), std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
    }
    // Comes after the replacement, since the arrays take their size from the new number of
    // paragraphs. The start and top of the first changed paragraph are still right.
    invalidateFrom(first);
    eager(first, first + count);
}

// The height adds real heights of laid-out paragraphs to estimates for the others, so it may shift
// a little as more of the text is visited.
Point TextView::Impl::size() const {
    prefixTo(paragraphs_.size());
    return Point(textWidth(), tops_[paragraphs_.size()]);
}

// Places the text in the box for painting and hit testing alike, so both must use it. A text 40
// high in a box 100 high has its top at 60 when aligned to the bottom; one higher than the box
// gets a negative top there.
Rect TextView::Impl::layoutRect() const {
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
    return layout;
}

// Existing layouts are kept: fresh decides for each paragraph, when it is next needed, whether the
// new width disturbs it. The text width has to be found again, because breaks that no longer hold
// drop out of it.
void TextView::Impl::size(Point box) {
    if (box == box_) return;
    box_ = box;
    widthKnown_ = false;
    eager();
}

std::size_t TextView::Impl::laidParagraphs() const {
    return std::size_t(std::count_if(paragraphs_.begin(), paragraphs_.end(), [](Paragraph const& p) { return p.laid; }));
}

void TextView::Impl::contents(AttributedString::Impl&& s) {
    contents_ = std::move(s);
    rebuild();
}

void TextView::Impl::insert(std::size_t pos, std::u16string_view text, std::size_t from, std::size_t count) {
    pos = std::min(pos, length());
    std::size_t const before = length();
    contents_.insert(pos, text, from, count);
    // The growth in length is used instead of count, as the contents cut from and count to the
    // text they were given.
    edited(CFIndex(pos), 0, CFIndex(length() - before));
}

void TextView::Impl::insert(std::size_t pos, CaretFormat::Impl const& format, std::u16string_view text) {
    pos = std::min(pos, length());
    contents_.insert(pos, format, text);
    edited(CFIndex(pos), 0, CFIndex(text.size()));
}

void TextView::Impl::remove(std::size_t pos, std::size_t n) {
    pos = std::min(pos, length());
    n = std::min(n, length() - pos);
    if (n == 0) return;
    contents_.remove(pos, n);
    edited(CFIndex(pos), CFIndex(n), 0);
}

void TextView::Impl::format(CaretFormat::Impl const& f, TextSelectionRange range) {
    contents_.format(f, range);
    // The range 0 to 0 has reformatted the whole text, which edited could not tell from an empty
    // change.
    if (range.start == 0 && range.end == 0) return rebuild();
    std::uint64_t const a = std::min<std::uint64_t>(range.start, length()), b = std::min<std::uint64_t>(range.end, length());
    // Passes the range as removed and inserted at the same length: the characters stay, but new
    // fonts may change breaks and heights.
    if (b > a) edited(CFIndex(a), CFIndex(b - a), CFIndex(b - a));
}

// Hands the paragraph's lines to f with ranges counted from the start of the text and baselines
// from its top. f must not cause paragraph k to be laid out again, since that would clear the list
// being walked here.
template <class F>
void TextView::Impl::forLines(std::size_t k, F&& f) const {
    Paragraph const& p = laidOut(k);
    CFIndex const from = start(k);
    double const y = top(k);
    for (auto const& l : p.lines)
        f(LineAt{l.line, CFRangeMake(l.range.location + from, l.range.length), l.x, y + l.baseline});
}

void TextView::Impl::paint(Graphics& g, Rect const& visible) const {
    std::size_t const n = paragraphs_.size();
    if (!n) return;
    Rect const layout = layoutRect();
    Graphics::Impl& impl = g.impl();
    PushClip clip(impl, layout);
    CGContextRef c = impl.context();
    // A repaint of part of the view (a caret, a typed line) draws only the
    // lines in that part.
    Rect drawn = visible;
    drawn.bound(toRect(CGContextGetClipBoundingBox(c)));
    CGContextSaveGState state(c);
    // From here on drawing coordinates start at the layout's top left, the origin that line x and
    // baselines count from.
    CGContextTranslateCTM(c, layout.left, layout.top);
    // Text space points upwards while the view's y runs down, so glyphs are flipped to stand
    // upright.
    CGContextSetTextMatrix(c, CGAffineTransformMakeScale(1, -1));
    // Baselines from the one that may reach the drawn top (glyphs stand
    // out of their lines by a few font sizes at most) to the bottom.
    double const reach = 4 * (contents_.defaultFormat().font() ? contents_.defaultFormat().font()->size() : 12.0);
    // Converts the drawn part to layout coordinates. With a default font of size 12 the reach is
    // 48 on either side.
    double const from = drawn.top - reach - layout.top, to = drawn.bottom + reach - layout.top;
    for (std::size_t k = paragraphAtY(from); k < n && top(k) <= to; ++k) {
        forLines(k, [&](LineAt const& l) {
            if (l.baseline < from || l.baseline > to || l.range.location < 0 || l.range.length == 0) return;
            CFArrayRef runs = CTLineGetGlyphRuns(l.line);
            for (CFIndex r = 0; runs && r < CFArrayGetCount(runs); ++r) {
                auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, r));
                // Glyph positions within a run count from the line's origin, so every run starts
                // from that same point.
                CGContextSetTextPosition(c, l.x, l.baseline);
                CFDictionaryRef const attributes = CTRunGetAttributes(run);
                auto font = static_cast<CTFontRef>(CFDictionaryGetValue(attributes, kCTFontAttributeName));
                if (Brush* brush = caretInfoBrush(attributes)) impl.fontColor(KRLib::Ref<Brush>(brush));
                impl.drawGlyphs(font, CTRunGetGlyphsPtr(run), CTRunGetPositionsPtr(run), std::size_t(CTRunGetGlyphCount(run)));
            }
        });
    }
}

// Answers in whole paragraphs, not lines. With paragraphs 15 high and the layout at 0, a visible
// part from 20 to 40 covers paragraphs 1 and 2.
TextSelectionRange TextView::Impl::positionsIn(Rect const& visible) const {
    std::size_t const n = paragraphs_.size();
    if (!n) return {};
    Rect const layout = layoutRect();
    // Reaching the next top requires the height of the paragraph before it, so the loop after this
    // lays each one out before moving on.
    std::size_t const first = paragraphAtY(visible.top - layout.top);
    std::size_t last = first;
    while (last + 1 < n && top(last + 1) <= visible.bottom - layout.top) laidOut(++last);
    return {std::uint64_t(start(first)), std::uint64_t(start(last) + paragraphs_[last].length)};
}

// At or past the end of the text the last line of the last paragraph is the answer, because each
// line overwrites the one before. Elsewhere the line holding pos wins, and the paragraph's first
// line serves if none does. Null means an empty text.
std::optional<TextView::Impl::LineAt> TextView::Impl::lineHolding(std::uint64_t pos) const {
    if (paragraphs_.empty()) return std::nullopt;
    bool const pastEnd = pos >= length();
    std::size_t const k = pastEnd ? paragraphs_.size() - 1 : paragraphAt(CFIndex(pos));
    std::optional<LineAt> hit;
    forLines(k, [&](LineAt const& l) {
        if (pastEnd || (std::uint64_t(l.range.location) <= pos && pos < std::uint64_t(l.range.location + l.range.length)))
            hit = l;
        else if (!hit)
            hit = l;
    });
    return hit;
}

// Returns the composed character around pos in text positions, so callers do not stop inside a
// surrogate pair or between a letter and its accent. At or past the end the range is empty.
CFRange TextView::Impl::cluster(std::uint64_t pos) const {
    std::uint64_t const len = length();
    if (pos >= len) return CFRangeMake(CFIndex(pos), 0);
    // The break rules look a little way around: a window of the text will do.
    constexpr std::uint64_t window = 64;
    // Position 100 gives a window from 36 on and an index of 64 in it; adding 36 afterwards leads
    // back to text positions.
    std::uint64_t const from = pos > window ? pos - window : 0, to = std::min(len, pos + window);
    auto const part = peString(contents_.text(from, to - from));
    CFRange r = CFStringGetRangeOfComposedCharactersAtIndex(part.get(), CFIndex(pos - from));
    r.location += CFIndex(from);
    return r;
}

// Measures the cluster at pos in view coordinates. The rectangle spans ascent to descent, without
// the leading.
TextView::HitTestMetrics TextView::Impl::metric(LineAt const& l, std::uint64_t pos) const {
    CFRange const c = cluster(pos);
    CGFloat ascent = 0, descent = 0;
    double const width = CTLineGetTypographicBounds(l.line, &ascent, &descent, nullptr);
    // Positions inside the line count from the paragraph's start.
    CFIndex const shift = l.range.location - CTLineGetStringRange(l.line).location;
    CFIndex const lineEnd = l.range.location + l.range.length, end = c.location + c.length;
    double const x0 = CTLineGetOffsetForStringIndex(l.line, c.location - shift, nullptr);
    // Measured from the cluster's own trailing edge, which also holds when
    // the next character runs in the other direction.
    CGFloat trailing = 0;
    double x1 = width;
    if (end < lineEnd) {
        // Between two clusters Core Text reports two offsets; the secondary one is the trailing
        // edge of the character before the index, which is what this cluster needs where text
        // directions meet.
        CTLineGetOffsetForStringIndex(l.line, end - shift, &trailing);
        x1 = trailing;
    } else if (c.length > 0) {
        x1 = CTLineGetOffsetForStringIndex(l.line, end - shift, nullptr);
    }
    Rect const layout = layoutRect();
    // In right-to-left text the leading edge lies to the right, so the two edges are put in order
    // here.
    double const left = layout.left + l.x + std::min(x0, x1), right = layout.left + l.x + std::max(x0, x1);
    HitTestMetrics m;
    m.rect = Rect(left, layout.top + l.baseline - ascent, right, layout.top + l.baseline + descent);
    m.position = std::uint64_t(c.location);
    m.length = std::uint64_t(c.length);
    m.coversText = 1;
    return m;
}

// A position past the end is moved to the end, where the cluster is empty and lies at the end of
// the last line. An empty text gives default metrics and the zero point.
TextView::HitTestMetrics TextView::Impl::hitTest(std::uint64_t pos, bool trailing, Point* caretPoint) const {
    pos = std::min<std::uint64_t>(pos, length());
    auto const l = lineHolding(pos);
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
    // A start past the text is answered from its last unit. The inner call has already applied the
    // offset, so its result goes back unchanged.
    if (range.start >= len) return hitTest(TextSelectionRange{len - 1, len - 1}, 1, offset);
    std::uint64_t const rangeEnd = std::max(range.start, range.end);
    bool done = false;
    for (std::size_t k = paragraphAt(CFIndex(range.start)); k < paragraphs_.size() && !done; ++k) {
        forLines(k, [&](LineAt const& l) {
            if (done || out.size() >= maxCount) {
                done = true;
                return;
            }
            auto const ls = std::uint64_t(l.range.location), le = std::uint64_t(l.range.location + l.range.length);
            if (le <= range.start) return;
            if (ls > rangeEnd) {
                done = true;
                return;
            }
            std::uint64_t const q = std::max(range.start, ls);
            HitTestMetrics entry = metric(l, q);
            std::uint64_t p = q + std::max<std::uint64_t>(entry.length, 1);
            while (p < le && p < rangeEnd) {
                HitTestMetrics const m = metric(l, p);
                entry.rect.unite(m.rect);
                entry.coversText |= m.coversText;
                // Advances by at least one unit, so an empty cluster cannot hold the loop.
                p += std::max<std::uint64_t>(m.length, 1);
            }
            entry.position = q;
            entry.length = p - q;
            out.push_back(entry);
        });
        if (out.size() >= maxCount) done = true;
    }
    if (range.start == range.end && !out.empty()) {
        out.back().length = 0;
        out.back().rect.left = out.back().rect.right;
    }
    if (offset != Point())
        for (auto& m : out) m.rect = m.rect.offset(offset);
    return out;
}

// Takes the first line that reaches down to the point. Below the last line no line is hit, and the
// result is the end of the text, neither trailing nor inside.
TextView::HitTestMetrics TextView::Impl::hitTest(Point p, bool* trailingOut, bool* insideOut) const {
    HitTestMetrics m;
    m.position = length();
    bool trailing = false, inside = false;
    if (!paragraphs_.empty()) {
        Rect const layout = layoutRect();
        double const y = p.y - layout.top;
        std::optional<LineAt> hit;
        for (std::size_t k = paragraphAtY(y); k < paragraphs_.size() && !hit; ++k)
            forLines(k, [&](LineAt const& l) {
                CGFloat descent = 0, leading = 0;
                CTLineGetTypographicBounds(l.line, nullptr, &descent, &leading);
                // The line reaches down to its descent and leading, so a click on a
                // descender stays on its own line.
                if (!hit && l.baseline + descent + leading >= y) hit = l;
            });
        if (hit) {
            LineAt const& l = *hit;
            double const x = p.x - layout.left - l.x;
            CFIndex const shift = l.range.location - CTLineGetStringRange(l.line).location;
            // Gives the boundary nearest to the point, not the character under it. With a cluster
            // at index 3 spanning 30 to 40, x 37 gives boundary 4; the test below finds the point
            // still within cluster 3 and reports position 3, trailing. At x 32 the boundary is 3
            // and the hit is a leading one.
            CFIndex index = CTLineGetStringIndexForPosition(l.line, CGPointMake(x, 0));
            index = index == kCFNotFound ? l.range.location : index + shift;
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
        }
    }
    if (trailingOut) *trailingOut = trailing;
    if (insideOut) *insideOut = inside;
    return m;
}

// Moves a caret that may stand inside a cluster to its start and expresses the trailing side as an
// offset of the cluster's length.
void TextView::Impl::alignToNearestCluster(Caret& c, bool trailing, bool skipZeroWidth) const {
    HitTestMetrics const m = hitTest(c.position, trailing);
    c.position = m.position;
    c.offset = trailing ? m.length : 0;
    // A cluster without width has both edges at the same place, so a trailing caret becomes a
    // plain position after it.
    if (skipZeroWidth && m.rect.width() == 0) {
        c.position += c.offset;
        c.offset = 0;
    }
}

// Appends the paragraph's clusters to out in text order, with width, length and whether a word
// ends after them. Callers add up the lengths to get positions.
void TextView::Impl::clustersOf(std::size_t k, std::vector<ClusterInfo>& out) const {
    std::uint64_t const len = length();
    CFIndex const from = start(k);
    // The paragraph and the character after it, for the word ends.
    std::u16string const text = contents_.text(std::size_t(from), std::size_t(paragraphs_[k].length + 1));
    auto at = [&](CFIndex i) { return text[std::size_t(i - from)]; };
    forLines(k, [&](LineAt const& l) {
        if (l.range.location < 0 || l.range.length == 0) return;
        CFIndex const shift = l.range.location - CTLineGetStringRange(l.line).location;
        double const lineWidth = CTLineGetTypographicBounds(l.line, nullptr, nullptr, nullptr);
        CFArrayRef const runs = CTLineGetGlyphRuns(l.line);
        CFIndex const runCount = runs ? CFArrayGetCount(runs) : 0;
        // Runs come in visual order; a glyph reaches to the next glyph, the
        // run's last one to the next run (or the line's end).
        struct Glyph {
            CFIndex index;
            double x, width;
        };
        // Runs are gathered before any width is set, as a run's last glyph needs the x of a later
        // run that has glyphs.
        std::vector<std::pair<CFRange, std::vector<Glyph>>> perRun;
        for (CFIndex r = 0; r < runCount; ++r) {
            auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, r));
            CFIndex const n = CTRunGetGlyphCount(run);
            CGPoint const* pos = CTRunGetPositionsPtr(run);
            CFIndex const* idx = CTRunGetStringIndicesPtr(run);
            std::vector<Glyph> glyphs;
            for (CFIndex g = 0; g < n; ++g) glyphs.push_back({idx[g] + shift, pos[g].x, 0});
            CFRange range = CTRunGetStringRange(run);
            range.location += shift;
            perRun.emplace_back(range, std::move(glyphs));
        }
        for (std::size_t r = 0; r < perRun.size(); ++r) {
            auto& glyphs = perRun[r].second;
            double nextRunX = lineWidth;
            for (std::size_t k2 = r + 1; k2 < perRun.size(); ++k2)
                if (!perRun[k2].second.empty()) {
                    nextRunX = perRun[k2].second.front().x;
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
                // A word ends at the end of the text, at white space and
                // punctuation, and around every ideograph; not where a run of
                // another format or direction begins.
                bool const atEnd = std::uint64_t(next) >= len;
                // Testing for the end first keeps at(next) from reading past the text; in other
                // cases next is at most the one extra character fetched above.
                info.mayWrapAfter = atEnd || peBreakOrSpace(at(next - 1)) || peIdeograph(at(next - 1)) ||
                                    (!atEnd && (peBreakOrSpace(at(next)) || peIdeograph(at(next))));
                out.push_back(info);
                g = h;
            }
        }
    });
}

std::vector<TextView::ClusterInfo> TextView::Impl::clusterMetrics() const {
    std::vector<ClusterInfo> out;
    out.reserve(length());
    // Visits the whole text, so the paragraphs still waiting are laid out here.
    for (std::size_t k = 0; k < paragraphs_.size(); ++k) clustersOf(k, out);
    return out;
}

// Finds the last word end before pos, going back through paragraphs until one has any. In "ab cd"
// it goes from 5 to 3, then to 2, and then to 0, as the word and the space each end at a stop.
std::uint64_t TextView::Impl::wordLeft(std::uint64_t pos) const {
    if (pos == 0 || paragraphs_.empty()) return 0;
    std::vector<ClusterInfo> clusters;
    // Starts with the paragraph of the character before pos. Counting from one above lets the
    // unsigned index stop cleanly after paragraph 0.
    for (std::size_t k = paragraphAt(CFIndex(std::min<std::uint64_t>(pos, length()) - 1)) + 1; k-- > 0;) {
        clusters.clear();
        clustersOf(k, clusters);
        auto end = std::uint64_t(start(k));
        std::optional<std::uint64_t> found;
        for (auto const& c : clusters) {
            end += c.length;
            if (end >= pos) break;
            if (c.mayWrapAfter) found = end;
        }
        if (found) return *found;
    }
    return 0;
}

// Returns the first cluster from pos on that ends a word, as a caret on its trailing side. In "ab
// cd" position 0 gives position 1 with offset 1, just after the b. Without one the caret goes to
// the end.
TextView::Caret TextView::Impl::wordRight(std::uint64_t pos) const {
    std::uint64_t const len = length();
    if (pos >= len) return {len, 0};
    std::vector<ClusterInfo> clusters;
    for (std::size_t k = paragraphAt(CFIndex(pos)); k < paragraphs_.size(); ++k) {
        clusters.clear();
        clustersOf(k, clusters);
        auto at = std::uint64_t(start(k));
        for (auto const& c : clusters) {
            if (at >= pos && c.mayWrapAfter) return {at, c.length};
            at += c.length;
        }
    }
    return {len, 0};
}

namespace {
// CR and LF at the end of a line of the text.
std::uint64_t peTrailingBreaks(std::u16string_view line) {
    std::uint64_t n = 0;
    for (auto it = line.rbegin(); it != line.rend() && (*it == 10 || *it == 13); ++it) ++n;
    return n;
}
} // namespace

std::vector<TextView::LineMetrics> TextView::Impl::lineMetrics() const {
    std::vector<LineMetrics> out;
    for (std::size_t k = 0; k < paragraphs_.size(); ++k) {
        CFIndex const from = start(k);
        std::u16string const text = contents_.text(std::size_t(from), std::size_t(paragraphs_[k].length));
        forLines(k, [&](LineAt const& l) {
            LineMetrics m;
            m.length = std::uint64_t(l.range.length);
            m.trailingBreaks = peTrailingBreaks(std::u16string_view(text).substr(std::size_t(l.range.location - from),
                                                                                std::size_t(l.range.length)));
            out.push_back(m);
        });
    }
    return out;
}

// Describes a single line without the metrics of the whole text. Its last two units are enough to
// count the breaks, since a CR with its LF is the longest end a paragraph has.
std::optional<TextView::Impl::LineSpan> TextView::Impl::lineAt(std::uint64_t pos) const {
    auto const l = lineHolding(pos);
    if (!l) return std::nullopt;
    LineSpan span;
    span.start = std::uint64_t(l->range.location);
    span.metrics.length = std::uint64_t(l->range.length);
    std::uint64_t const tail = std::min<std::uint64_t>(span.metrics.length, 2);
    span.metrics.trailingBreaks = peTrailingBreaks(contents_.text(span.start + span.metrics.length - tail, tail));
    return span;
}

std::pair<std::size_t, std::uint64_t> TextView::Impl::lineFromPosition(std::vector<LineMetrics> const& lines, std::uint64_t pos) {
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (start + lines[i].length > pos || i + 1 == lines.size()) return {i, start};
        start += lines[i].length;
    }
    return {0, 0};
}

// The anchor may lie on either side of the caret, so the ends are cut to the text and put in
// order.
TextSelectionRange TextView::Impl::selectionRange() const {
    std::uint64_t const len = length();
    std::uint64_t const a = std::min(anchor, len), b = std::min(caret.end(), len);
    return {std::min(a, b), std::max(a, b)};
}

Rect TextView::Impl::caretRect(Caret c) const {
    // An empty text has no line to measure, so the caret takes its place and height from the
    // default format's font, or from the normal font.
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
    // With a selection, the top comes from the line found for the caret's position, and the x and
    // height still come from the hit test above.
    if (sel.start != sel.end) {
        auto const first = hitTest(TextSelectionRange{c.position, c.position}, 1);
        if (!first.empty()) top = first.front().rect.top;
    }
    return Rect(point.x - 0.5, top, point.x + 0.5, top + h.rect.height());
}

// Gives later typing the format of the character before the caret, or of the first one when the
// caret is at the front. In an empty text the lookup returns the default format itself, so nothing
// changes.
void TextView::Impl::updateCaretFormatting() {
    std::uint64_t const end = caret.end();
    contents_.defaultFormat(contents_.format(end > 0 ? end - 1 : 0));
}

} // namespace KRUi
