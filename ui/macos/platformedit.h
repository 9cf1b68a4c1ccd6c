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

// The laid-out text of a text view, kept by paragraph so a long text opens,
// scrolls and edits at the speed of what it shows. Each paragraph (up to and
// with its CR, LF, CR LF or U+2029) is laid out on its own by a framesetter
// over its substring and cached with its lines and height; the paragraphs'
// start positions and tops are prefix sums. A paragraph not laid out yet
// counts as one line of its first font until something shows it, hits it or
// measures it; the first ones are laid out at once, so a short text is
// measured exactly from the start. An edit lays out again only the
// paragraphs it touched.
class TextView::Impl {
public:
    static constexpr std::size_t npos = std::u16string_view::npos;
    // Units laid out when the text is set, before anything is shown.
    static constexpr CFIndex EagerUnits = 16384;

    explicit Impl(std::u16string_view text);
    Impl(CaretFormat::Impl const& format, std::u16string_view text);

    // After a change of the whole text or of its formats and paragraph styles.
    void rebuild();
    void size(Point box);
    // The widest line laid out so far and the height of all lines.
    Point size() const;
    Point minimalSize() const { return size(); }
    std::size_t length() const { return contents_.length(); }
    std::u16string text() const { return contents_.text(); }
    std::u16string text(std::size_t pos, std::size_t n) const { return contents_.text(pos, n); }
    AttributedString::Impl& contents() noexcept { return contents_; }
    void contents(AttributedString::Impl&& s);
    void insert(std::size_t pos, std::u16string_view text, std::size_t from = 0, std::size_t count = npos);
    void insert(std::size_t pos, CaretFormat::Impl const& format, std::u16string_view text);
    void remove(std::size_t pos, std::size_t n);
    void format(CaretFormat::Impl const& format, TextSelectionRange range);
    void horiTxtAlign(HoriTxtAlign a) { contents_.horiTxtAlign(a); }
    void wrap(bool on) { contents_.wrap(on); }
    void vertTxtAlign(std::uint32_t v) { contents_.vertTxtAlign(v); }
    // Only the lines that reach into `visible` (text coordinates).
    void paint(Graphics& g, Rect const& visible) const;
    // The positions of the paragraphs that reach into `visible`.
    TextSelectionRange positionsIn(Rect const& visible) const;

    // The cluster at a position and the caret point on its leading (or,
    // trailing, its trailing) edge.
    HitTestMetrics hitTest(std::uint64_t pos, bool trailing, Point* caretPoint = nullptr) const;
    std::vector<HitTestMetrics> hitTest(TextSelectionRange range, std::size_t maxCount, Point offset = {}) const;
    // The position under a point; trailing and inside through the pointers.
    HitTestMetrics hitTest(Point p, bool* trailing = nullptr, bool* inside = nullptr) const;
    void alignToNearestCluster(Caret& caret, bool trailing, bool skipZeroWidth) const;
    // Of the whole text: these lay out every paragraph.
    std::vector<ClusterInfo> clusterMetrics() const;
    std::vector<LineMetrics> lineMetrics() const;
    // Index and start position of the line holding pos.
    static std::pair<std::size_t, std::uint64_t> lineFromPosition(std::vector<LineMetrics> const& lines, std::uint64_t pos);

    // The line holding pos (the last line from the end of the text on).
    struct LineSpan {
        std::uint64_t start = 0;
        LineMetrics metrics;
    };
    std::optional<LineSpan> lineAt(std::uint64_t pos) const;
    // The end of the last word-ending cluster before pos (0 when none).
    std::uint64_t wordLeft(std::uint64_t pos) const;
    // The first word-ending cluster from pos on, as a caret on its trailing
    // edge (the text's end when none).
    Caret wordRight(std::uint64_t pos) const;

    TextSelectionRange selectionRange() const;
    Rect caretRect() const { return caretRect(caret); }
    Rect caretRect(Caret c) const;
    void updateCaretFormatting();
    void updateSystemCaret(Point offset) const { (void)caretRect(); (void)offset; }

    Rect layoutRect() const;
    Point boxSize() const noexcept { return box_; }
    // How many paragraphs there are, and how many hold a layout now.
    std::size_t paragraphCount() const noexcept { return paragraphs_.size(); }
    std::size_t laidParagraphs() const;

    Caret caret;
    std::uint64_t anchor = 0;

private:
    // A line of a paragraph: its range and origin relative to the paragraph.
    struct ParagraphLine {
        CTLineRef line;
        CFRange range;
        double x, baseline;
    };
    struct Paragraph {
        CFIndex length = 0;
        double height = 0; // exact once laid out
        double width = 0; // the widest visible line, once laid out
        double frameWidth = 0; // the width the lines were placed in
        double limit = 0; // the width they were broken at (infinite: unbroken)
        bool laid = false;
        bool ownClip = false; // its style clips rather than wraps
        bool leftAligned = false; // its lines stand at the left in any width
        CFHold<__CTFrame const> frame;
        std::vector<ParagraphLine> lines;
    };
    // A line in text coordinates.
    struct LineAt {
        CTLineRef line;
        CFRange range;
        double x, baseline;
    };

    // Paragraphs of [from, from + n) of the text.
    std::vector<Paragraph> split(CFIndex from, CFIndex n) const;
    // The text changed in [pos, pos + removed), now [pos, pos + inserted).
    void edited(CFIndex pos, CFIndex removed, CFIndex inserted);
    void prefixTo(std::size_t k) const;
    void invalidateFrom(std::size_t k) const;
    CFIndex start(std::size_t k) const;
    double top(std::size_t k) const;
    // The paragraph holding pos (< length).
    std::size_t paragraphAt(CFIndex pos) const;
    // The first paragraph whose bottom reaches y (layout coordinates), laid out.
    std::size_t paragraphAtY(double y) const;
    // The widest line of the paragraphs whose line breaks still hold.
    double textWidth() const;
    double layoutWidth() const;
    double estimate(CFIndex pos) const;
    bool breaksHold(Paragraph const& p) const;
    bool fresh(Paragraph const& p) const;
    Paragraph const& laidOut(std::size_t k) const;
    void layOut(std::size_t k) const;
    void eager(std::size_t from = 0, std::size_t to = std::size_t(-1)) const;
    template <class F>
    void forLines(std::size_t k, F&& f) const;
    std::optional<LineAt> lineHolding(std::uint64_t pos) const;
    void clustersOf(std::size_t k, std::vector<ClusterInfo>& out) const;
    HitTestMetrics metric(LineAt const& line, std::uint64_t pos) const;
    CFRange cluster(std::uint64_t pos) const;

    AttributedString::Impl contents_;
    Point box_;
    mutable std::vector<Paragraph> paragraphs_;
    // Start positions and tops of paragraphs [0, valid_]; the entry past
    // the last one holds the length and the height of the whole text.
    mutable std::vector<CFIndex> starts_;
    mutable std::vector<double> tops_;
    mutable std::size_t valid_ = 0;
    mutable double width_ = 0;
    mutable bool widthKnown_ = false;
};

} // namespace KRUi
