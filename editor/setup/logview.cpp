/*
 * Fills two read-only text views from data kept elsewhere. The log view asks the editor for its
 * log at idle ticks, replaces its whole text when there is something new, and spreads the scroll
 * to the end over two ticks because layout lags behind the text. The about view composes its text
 * from the product data when it is built. Both pass through one helper that sets up focus,
 * wrapping and the clipboard keys.
 */
#include "editor/setup/logview.h"

#include "sampler/plugin.h"
#include "ui/font.h"
#include "ui/layout.h"
#include "ui/transferhandler.h"

#include <sstream>

namespace QX::Ui {

namespace {

// Read-only: typing, cutting and pasting are refused; selecting and
// copying work.
constexpr KRUi::StyleFlags ReadOnlyText = 0x10000;
constexpr char const* WebAddress = "https://quillo.audio";

// Shared by both views: a read-only, wrapping, focusable text with the
// clipboard keys.
void make_reading(KRUi::TextView& view) {
    view.focusable(true);
    view.wrap(true);
    KRUi::TransferHandler::install_actions(view);
}

} // namespace

SetupPanel::LogView::LogView(Editor& editor) : KRUi::TextView(std::string(), ReadOnlyText), editor_(editor) {
    make_reading(*this);
}

SetupPanel::LogView::~LogView() = default;

KRUi::Point SetupPanel::LogView::minimalSize() const {
    KRUi::Point s = KRUi::TextView::minimalSize();
    // The height stays the one the base class works out; a zero width keeps a long log line from
    // imposing a minimum width on the page around it.
    s.x = 0;
    return s;
}

// Say lines arrive at tick 1: the text is set, scrolling_ becomes true and the end is shown. Tick
// 2 brings none, so the end is shown once more and scrolling_ falls back to false. Tick 3 returns
// early, which leaves a reader who scrolled up where they are until new lines come.
void SetupPanel::LogView::onIdle() {
    // No value means nothing to take over; an empty string is a value and clears the view.
    std::optional<std::string> lines = editor_.logs();
    if (lines) {
        text(*lines);
        recomputeSize(false);
    } else if (!scrolling_) {
        return;
    }
    // The view takes its new height when the window lays out next: the end
    // is brought into view now and once more at the next tick.
    scrolling_ = bool(lines);
    KRUi::Rect const a = area();
    double const line = fontOrNormal()->lineHeight();
    // Asks for the bottom line's strip, since the area as a whole would not say which end of a
    // tall text to show.
    makeVisible(KRUi::Rect(a.left, a.bottom - line, a.right, a.bottom));
}

void SetupPanel::LogView::paintComponent(KRUi::Graphics& g) {
    KRUi::TextView::paintComponent(g);
    // The hint is painted and is not part of the text, so it can be neither selected nor copied.
    if (!text().empty()) return;
    KRUi::Font* font = fontOrNormal();
    g.font(font);
    if (brush) g.fontColor(brush);
    double const h = font->lineHeight();
    g.drawString(EmptyText, KRUi::Rect(insets.x, insets.y, area().width() - insets.x, insets.y + h), KRUi::AlignLeft);
}

SetupPanel::AboutView::AboutView(Editor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      editor_(editor), text_(KRLib::make_ref<KRUi::TextView>(std::string(), ReadOnlyText)) {
    styleid("about");
    styleclass("setup-panel");
    make_reading(*text_);
    text_->columns(Columns);
    addChild(text_);
    init();
}

SetupPanel::AboutView::~AboutView() = default;

// Replaces the whole text, so calling it again refreshes the view instead of appending to it.
void SetupPanel::AboutView::init() { text_->text(compose(editor_.plugin().product())); }

std::string SetupPanel::AboutView::compose(KRLib::ProductInfo const& product) {
    // The build date reads "YYYY-MM-DD": the notice carries its year.
    std::string const year = product.buildDate.size() >= 4 ? product.buildDate.substr(0, 4) + " " : std::string();
    std::string const vendor = product.vendor.empty() ? product.name : product.vendor;
    std::ostringstream out;
    out << product.name << ' ' << product.versionText << '\n'
        << WebAddress << '\n'
        << '\n'
        << "Copyright (c) " << year << vendor << ". All rights reserved." << '\n'
        << "Built " << product.buildDate << '\n'
        << "This software is provided as is, without warranties or conditions of any kind, either express or "
           "implied. You use it at your own risk. "
        << '\n'
        << "You may not charge for redistributing this software, nor redistribute it without permission." << '\n'
        << '\n'
        << "Built with the ZEZuvu plug-in framework." << '\n'
        << "ZEZuvu uses the Audio Unit SDK and the Ogg, Vorbis and FLAC libraries of the Xiph.Org Foundation."
        << '\n'
        << "Some of the DSP algorithms come from the musicdsp.org source code archive." << '\n'
        << "The UI toolkit derives from the KRUi GUI library." << '\n'
        << "This product is not affiliated with the maker of the vintage hardware sampler whose sample files it "
           "reads."
        << '\n';
    return out.str();
}

} // namespace QX::Ui
