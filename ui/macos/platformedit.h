#pragma once
// The platform half of text editing: formats as Core Text attribute
// dictionaries, formatted text as a mutable attributed string, and a text
// view laid out by a framesetter with hit tests by clusters. Positions and
// lengths count UTF-16 units.
#include "foundation/ref.h"
#include "platform/coretext/CoreText.h"
#include "ui/attributedstring.h"
#include "ui/textview.h"

#include <optional>
#include <string>
#include <vector>

namespace KRUi {

// A Core Foundation object held with a retain of its own, so holders copy.
template <class T>
using CFHold = KRLib::Ref<T, KRLib::_NSRelease>;
template <class T>
CFHold<T> adoptCF(T* created) {
    CFHold<T> held(created);
    if (created) ::CFRelease(created);
    return held;
}

// The key under which a run's attributes carry the format's font and brush.
CFStringRef caretInfoKey();
// The brush of a run's caret format, if it has one.
Brush* caretInfoBrush(CFDictionaryRef attributes);

class CaretFormat::Impl : public KRLib::RefCounted {
public:
    explicit Impl(TextAttributes const& attributes);
    Impl(Font* font, KRLib::Ref<Brush> brush);
    Impl(Impl const& other);
    // A run's attributes; font and brush from its info object, else the
    // normal font in black.
    explicit Impl(CFHold<__CFDictionary const> attributes);

    Font* font() const noexcept { return font_.get(); }
    Brush* brush() const noexcept { return brush_.get(); }
    CFDictionaryRef attributes() const noexcept { return attributes_.get(); }

private:
    CFHold<__CFDictionary const> attributes_;
    KRLib::Ref<Font> font_;
    KRLib::Ref<Brush> brush_;
};

class AttributedString::Impl {
public:
    static constexpr std::size_t npos = std::u16string_view::npos;

    Impl(CaretFormat::Impl const& format, std::u16string_view text, std::size_t from = 0, std::size_t count = npos);
    Impl(Impl const&) = delete;
    Impl& operator=(Impl&& other) noexcept;

    std::u16string text(std::size_t pos, std::size_t n) const;
    std::u16string text() const { return text(0, length()); }
    char16_t operator[](std::size_t pos) const;
    std::size_t length() const;
    // The format at a position; past the end the default format itself.
    KRLib::Ref<CaretFormat::Impl> format(std::size_t pos) const;
    void insert(std::size_t pos, CaretFormat::Impl const& format, std::u16string_view text, std::size_t from = 0,
                std::size_t count = npos);
    // In the format of the character before (the first one at 0).
    void insert(std::size_t pos, std::u16string_view text, std::size_t from = 0, std::size_t count = npos);
    void remove(std::size_t pos, std::size_t n);
    // (0, 0) is the whole text; on an empty text it sets the typing format.
    void format(CaretFormat::Impl const& format, TextSelectionRange range);
    Point minimalSize() const;
    void horiTxtAlign(HoriTxtAlign a);
    void wrap(bool on);
    void vertTxtAlign(std::uint32_t v) noexcept { vertical_ = v; }
    std::uint32_t vertTxtAlign() const noexcept { return vertical_; }

    CaretFormat::Impl& defaultFormat() const noexcept { return *default_; }
    void defaultFormat(KRLib::Ref<CaretFormat::Impl> f) { default_ = std::move(f); }
    CFAttributedStringRef get() const noexcept { return text_.get(); }

private:
    void setFormat(CFRange range, CaretFormat::Impl const& format);
    void setParagraph(std::optional<CTTextAlignment> alignment, std::optional<CTLineBreakMode> lineBreak);

    KRLib::Ref<CaretFormat::Impl> default_;
    CFHold<__CFAttributedString> text_;
    std::uint32_t vertical_ = 0;
    // The paragraph settings last made, for text typed into an empty string.
    std::optional<CTTextAlignment> alignment_;
    std::optional<CTLineBreakMode> lineBreak_;
};

// One laid-out frame, drawn by the drawing back end.
class CTFrameWrapper {
public:
    CTFrameWrapper() = default;
    explicit CTFrameWrapper(CFHold<__CTFrame const> frame) : frame_(std::move(frame)) {}
    CTFrameRef get() const noexcept { return frame_.get(); }

private:
    CFHold<__CTFrame const> frame_;
};

class TextView::Impl {
public:
    static constexpr std::size_t npos = std::u16string_view::npos;

    explicit Impl(std::u16string_view text);
    Impl(CaretFormat::Impl const& format, std::u16string_view text);

    void rebuild();
    void resize();
    void size(Point box);
    Point size() const;
    Point minimalSize() const { return size(); }
    std::size_t length() const { return contents_.length(); }
    std::u16string text() const { return contents_.text(); }
    std::u16string text(std::size_t pos, std::size_t n) const { return contents_.text(pos, n); }
    AttributedString::Impl& contents() noexcept { return contents_; }
    void contents(AttributedString::Impl&& s);
    void insert(std::size_t pos, std::u16string_view text, std::size_t from = 0, std::size_t count = npos);
    void remove(std::size_t pos, std::size_t n);
    void format(CaretFormat::Impl const& format, TextSelectionRange range);
    void horiTxtAlign(HoriTxtAlign a) { contents_.horiTxtAlign(a); }
    void wrap(bool on) { contents_.wrap(on); }
    void vertTxtAlign(std::uint32_t v) { contents_.vertTxtAlign(v); }
    void paint(Graphics& g) const;
    // Only the lines that reach into `visible` (text coordinates): a long
    // text scrolled in a pane paints the few lines it shows.
    void paint(Graphics& g, Rect const& visible) const;

    // The cluster at a position and the caret point on its leading (or,
    // trailing, its trailing) edge.
    HitTestMetrics hitTest(std::uint64_t pos, bool trailing, Point* caretPoint = nullptr) const;
    std::vector<HitTestMetrics> hitTest(TextSelectionRange range, std::size_t maxCount, Point offset = {}) const;
    // The position under a point; trailing and inside through the pointers.
    HitTestMetrics hitTest(Point p, bool* trailing = nullptr, bool* inside = nullptr) const;
    void alignToNearestCluster(Caret& caret, bool trailing, bool skipZeroWidth) const;
    std::vector<ClusterInfo> clusterMetrics() const;
    std::vector<LineMetrics> lineMetrics() const;
    // Index and start position of the line holding pos.
    static std::pair<std::size_t, std::uint64_t> lineFromPosition(std::vector<LineMetrics> const& lines, std::uint64_t pos);
    TextSelectionRange selectionRange() const;
    Rect caretRect() const { return caretRect(caret); }
    Rect caretRect(Caret c) const;
    void updateCaretFormatting();
    void updateSystemCaret(Point offset) const { (void)caretRect(); (void)offset; }

    Rect layoutRect() const noexcept { return layout_; }
    CTFrameWrapper const& frame() const noexcept { return frame_; }
    Point boxSize() const noexcept { return box_; }

    Caret caret;
    std::uint64_t anchor = 0;

private:
    struct LineAt {
        CTLineRef line;
        CFRange range;
        CGPoint origin;
    };
    std::vector<LineAt> lines() const;
    HitTestMetrics metric(LineAt const& line, std::uint64_t pos) const;
    CFRange cluster(std::uint64_t pos) const;

    Point suggestSize() const;

    AttributedString::Impl contents_;
    Point textSize_;
    Point box_;
    Rect layout_;
    CFHold<__CTFramesetter const> setter_;
    CTFrameWrapper frame_;
};

} // namespace KRUi
