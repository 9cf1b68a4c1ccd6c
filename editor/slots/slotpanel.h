#pragma once
// The "Main" page's column of program slots: one view per slot of the
// current performance, in the performance's order. A view is at once the
// slot's editor: the slot strip on top with a row of fold buttons, then the
// six sub-panels (arpeggiator, groups, regions, waves, wave matrices,
// sounds), shown and hidden by the fold buttons, the digit keys and the
// expand-all button. A sub-panel is made the first time it is shown (or
// asked for): until then a hidden stand-in holds its place, so a bank of
// many slots opens at the cost of their strips. The memory of open panes
// travels with the view's selections in the saved view state. The column
// follows slot-list edits and performance changes, reusing the views of
// slots that stay, and keeps a view state per performance while the
// window is open. Files and dragged slots dropped on it become new or
// reordered slots (slottransfer.h). Main thread only.
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "foundation/notifications.h"
#include "ui/menu.h"
#include "ui/multisplitpane.h"
#include "ui/panel.h"
#include "ui/transferhandler.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KRUi {
class Button;
}

namespace QX::Ui {

class Preview;
class SlotEditor2;

// The slot the program-slot selection holds, or none.
QX::ProgramSlot* selected_slot(Editor::SlotSelection const& selection);

class SlotPanel : public KRUi::Panel {
public:
    class SlotView;
    class SlotTransferHandler;

    static constexpr double MinimalWidth = 600;

    // The previewer outlines the program chooser of the slot it plays; none
    // without one.
    explicit SlotPanel(Editor& editor, Preview* preview = nullptr);
    ~SlotPanel() override;

    // Brings the column in line with the current performance.
    void rebuild(Editor& editor);
    KRUi::Point minimalSize() const override;
    // Views stack from the top, packed, whatever alignment the skin gives
    // panes in general: room the window leaves over stays below the last.
    void applyStyle(KRUi::Style const& style) override;

    Editor& editor() const noexcept { return editor_; }
    std::vector<SlotView*> views() const;
    KRUi::Menu& menu() const noexcept { return *menu_; }
    // Raised by a drop of waves: the next view a rebuild creates opens its
    // region panel; creating it lowers the flag.
    bool openRegionsOnNextView = false;

protected:
    void onSizeChanged() override {}

private:
    void onBankChanged(QX::Bank const& now, QX::Bank const& previous);
    // Views a rebuild took out go on a later pass of the window's run loop,
    // not while the notification that rebuilt the column is still reaching
    // their bindings, nor under a gesture that holds one of their parts.
    void retire(std::vector<KRLib::Ref<KRUi::Component>> gone);

    struct Saved {
        PerformanceRef performance;
        std::vector<std::uint8_t> state;
    };

    Editor& editor_;
    Preview* preview_;
    KRLib::Ref<KRUi::Menu> menu_;
    // Per performance, while the window is open.
    std::map<QX::Performance const*, Saved> savedStates_;
    std::vector<KRLib::Ref<KRUi::Component>> retired_;
    KRLib::notification_registration events_;
    KRLib::notification_registration bank_;
    KRLib::notification_registration closing_;
};

class SlotPanel::SlotView : public KRUi::MultiSplitPane, public SlotEditor {
public:
    static constexpr KRUi::StyleFlags Flags = 2;
    static constexpr double Ratio = 2.0;
    // Fold button n carries FoldTag + n; the expand-all button FoldTag + 7.
    static constexpr KRUi::Tag FoldTag = 0x46423030;

    class Toggler;

    SlotView(Editor& editor, ProgramSlotRef slot, bool openRegions, KRLib::Ref<KRUi::TransferHandler> strip,
             Preview* preview = nullptr);
    ~SlotView() override;

    void selected(Editor::SlotSelection& selection);
    void notify(KRUi::Event::Object const& e) override;
    void pack() override;
    // As tall as the panes now stand: only their dividers make a view
    // taller, so the column asks no room for lengths they might be dragged to.
    KRUi::Point preferredSize() const override;
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeHorizontal; }

    SlotEditor2& strip() const noexcept { return *strip_; }
    KRUi::Panel& toolbar() const noexcept { return *toolbar_; }
    // The sub-panel, its fold button, by position (0 ARP ... 5 Sounds). The
    // sub-panel is made here when it was not yet.
    KRUi::Component& pane(std::size_t n) const;
    // Whether the sub-panel at the position exists yet.
    bool paneMade(std::size_t n) const { return made_.at(n); }
    KRUi::Button& foldButton(std::size_t n) const { return *folds_.at(n); }
    KRUi::Button& expandAll() const noexcept { return *expandAll_; }
    Toggler& toggler() const noexcept { return *toggler_; }

protected:
    void onAttached(KRUi::Component*) override {}
    // The lengths of the panes, then which sub-panels were made: a restore
    // makes those first, so their own states find them.
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    class MySpacer;
    void addPane(std::size_t n, bool open);
    KRUi::Component& makePane(std::size_t n);

    bool openRegions_;
    Preview* preview_;
    SlotEditor2* strip_ = nullptr;
    KRUi::Panel* toolbar_ = nullptr;
    std::array<KRUi::Component*, 6> panes_{};
    std::array<bool, 6> made_{};
    KRLib::Ref<KRUi::TransferHandler> fallback_;
    std::array<KRUi::Button*, 6> folds_{};
    KRUi::Button* expandAll_ = nullptr;
    std::shared_ptr<Toggler> toggler_;
    KRLib::notification_registration selection_;
};

// The fold memory of a view: whether the panes as a whole are shown, and
// which of them the arrangement holds open. Its value (the expand-all
// button's) is on while the panes are shown and one of them is open.
class SlotPanel::SlotView::Toggler : public KRUi::ValueModel {
public:
    struct Entry {
        KRUi::Tag tag;
        std::shared_ptr<KRUi::ValueModel> model;
        bool remembered;
        KRLib::notification_registration changes;
    };

    using KRUi::ValueModel::value;
    KRUi::Value value() const override;
    KRUi::Value defaultValue() const override { return KRUi::Value(false); }
    // A bool, else a bad-cast error.
    void value0(KRUi::Value const& v) override;

    // The pane model's value must be a bool.
    void add(KRUi::Tag tag, std::shared_ptr<KRUi::ValueModel> model);
    // An out-of-range error for a tag without a pane.
    void put(KRUi::Tag tag, bool open);

    bool on() const noexcept { return on_; }
    std::vector<Entry> const& entries() const noexcept { return entries_; }

private:
    void onPaneChanged(Entry& entry, bool open);
    bool anyRemembered() const;

    bool on_ = true;
    bool updating_ = false;
    std::vector<Entry> entries_;
};

} // namespace QX::Ui
