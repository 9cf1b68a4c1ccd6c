#pragma once
// Editable text laid out in a box: the caret, the selection and the edits a
// text-field user expects (moves by clusters, words and lines, typing,
// deleting, clicks). Layout, measuring and hit testing are the platform
// half's (TextView::Impl, ui/macos).
#include "ui/attributedstring.h"
#include "ui/geometry.h"
#include "ui/textattributes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KRUi {

class Graphics;

class TextView {
public:
    class Impl;

    // A text position and, when the caret sits on the trailing edge of a
    // cluster, that cluster's length.
    struct Caret {
        std::uint64_t position = 0;
        std::uint64_t offset = 0;
        std::uint64_t end() const { return position + offset; }
        bool operator==(Caret const&) const = default;
    };
    struct ClusterInfo {
        double width = 0;
        std::uint64_t length = 0;
        std::uint8_t mayWrapAfter = 0;
    };
    struct HitTestMetrics {
        Rect rect;
        std::uint64_t position = 0;
        std::uint64_t length = 0;
        std::uint8_t coversText = 0;
    };
    struct LineMetrics {
        std::uint64_t length = 0;
        std::uint64_t trailingBreaks = 0;
    };

    enum class Move { ClusterLeft, ClusterRight, WordLeft, WordRight, LineStart, LineEnd, LineUp, LineDown, TextStart, TextEnd };

    explicit TextView(std::u16string_view text = {});
    TextView(CaretFormat const& format, std::u16string_view text);
    ~TextView();
    TextView(TextView const&) = delete;
    TextView& operator=(TextView const&) = delete;

    std::u16string text() const;
    std::size_t length() const;
    // A zero component is unlimited.
    void size(Point box);
    Point size() const;
    void wrap(bool on);
    void horiTxtAlign(HoriTxtAlign a);
    void vertTxtAlign(VertTxtAlign a);
    void contents(AttributedString&& s);
    void format(CaretFormat const& f, TextSelectionRange range);

    Caret caret() const;
    void caret(Caret c, bool extend = false);
    TextSelectionRange selection() const;
    std::u16string selectedText() const;
    Rect caretRect() const;
    // One rectangle per line of the selection.
    std::vector<HitTestMetrics> selectionRects() const;

    void move(Move how, bool extend = false);
    void selectAll();
    // Replaces the selection (or inserts at the caret) and puts the caret after it.
    void insertText(std::u16string_view text);
    // Backspace and forward delete: the selection, else one cluster.
    void deleteBackward();
    void deleteForward();
    // The caret to the text position under a point of the view.
    void click(Point p, bool extend = false);

    void paint(Graphics& g) const;
    Impl& impl() const { return *impl_; }

private:
    void removeSelection();
    std::uint64_t wordLeft(std::uint64_t from) const;
    std::uint64_t wordRight(std::uint64_t from) const;
    Caret lineEdge(bool end) const;
    Caret verticalMove(int direction) const;

    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
