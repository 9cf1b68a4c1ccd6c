#pragma once
// The last two tabs of the setup page, two read-only text views whose
// text can be selected and copied. The log view shows the latest lines
// the instance logged (at most the editor's last 120 of INFO and below),
// refreshed at idle ticks while the page lets it, and keeps the newest
// line in view. The about view shows the product's name and version as
// the bundle gives them, its web address, legal notice, build date,
// disclaimer and credits. Main thread only.
#include "editor/setup/setuppanel.h"
#include "foundation/productinfo.h"
#include "ui/panel.h"
#include "ui/textview.h"

#include <string>

namespace QX::Ui {

class SetupPanel::LogView : public KRUi::TextView {
public:
    // What the view says while nothing has been logged.
    static constexpr char const* EmptyText = "Nothing logged yet: messages of the instance appear here as it works.";

    explicit LogView(Editor& editor);
    ~LogView() override;

    // Never wider than it is given: the lines wrap.
    KRUi::Point minimalSize() const override;
    // Takes the log when it changed and scrolls to its end.
    void onIdle() override;
    void paintComponent(KRUi::Graphics& g) override;

private:
    Editor& editor_;
    bool scrolling_ = false;
};

class SetupPanel::AboutView : public KRUi::Panel {
public:
    // The width of the text, in characters; longer lines wrap.
    static constexpr unsigned Columns = 80;

    explicit AboutView(Editor& editor);
    ~AboutView() override;

    KRUi::TextView& text() const { return *text_; }
    // Composes the text and shows it.
    void init();

    // The about text of a product, line by line.
    static std::string compose(KRLib::ProductInfo const& product);

private:
    Editor& editor_;
    KRLib::Ref<KRUi::TextView> text_;
};

} // namespace QX::Ui
