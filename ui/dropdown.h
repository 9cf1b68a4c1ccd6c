#pragma once
// A closed field showing the selected row of a list model, with a pop-up
// window below it that holds the whole list. Select only (0x10000): a click
// on the field opens or closes the pop-up. Editable: the field turns into an
// in-place editor when it takes the focus, the arrow button at its right
// opens the pop-up, and a picked row goes into the editor. The rows and the
// selection are those of a list the dropdown owns; the list's edit brackets
// are re-sent as the dropdown's own. Main thread only.
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/list.h"
#include "ui/scrollpane.h"
#include "ui/textattributes.h"
#include "ui/textedit.h"
#include "ui/widget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {

class Dropdown : public ValueModelWidget<Component, ListModel>,
                 public TextAttributes,
                 public TextEditorAttributes,
                 public UseStyleFlags {
public:
    static constexpr char const* StyleType = "dropdown";
    static constexpr StyleFlags SelectOnly = 0x10000;
    // The pop-up list: read-only rows, selection on release.
    static constexpr StyleFlags ListFlags = 0x110000;
    static constexpr StyleFlags ArrowFlags = 0x1400;
    static constexpr std::size_t MaxVisibleRows = 6;

    using CellEditor = ListCellEditorT<Dropdown, Row>;

    // Lets the pop-up list measure, paint and hover its rows with the
    // components the dropdown's owner supplies.
    class EditorAdaptor final : public ListCellEditorT<List, Row> {
    public:
        EditorAdaptor(Dropdown& dropdown, std::shared_ptr<CellEditor> editor)
            : dropdown_(dropdown), editor_(std::move(editor)) {}
        bool editable(List&, Row row) const override { return editor_->editable(dropdown_, row); }
        bool shouldEdit(List&, Row row, ButtonState const& b) const override {
            return editor_->shouldEdit(dropdown_, row, b);
        }
        KRLib::Ref<Component> editorComponent(List&, Value const& v, Row row, bool editing) override {
            return editor_->editorComponent(dropdown_, v, row, editing);
        }

    private:
        Dropdown& dropdown_;
        std::shared_ptr<CellEditor> editor_;
    };

    Dropdown(std::shared_ptr<ListModel> model, std::shared_ptr<ListSelectionModel> selection,
             std::shared_ptr<CellEditor> editor, std::size_t width, StyleFlags flags);
    // The rows are the values in order, all editable.
    Dropdown(std::vector<Value> values, std::size_t width, StyleFlags flags);
    ~Dropdown() override;

    std::shared_ptr<ListSelectionModel> const& selection() const { return list_->selection(); }
    // Whether the pop-up is open; std::bad_cast when the arrow model holds
    // no bool.
    bool open() const;
    void open(bool on);
    // Closes on a later pass of the window's run loop, not at once.
    void close();
    // The override value, else the text of the last selected row, else the
    // list model's default value.
    Value value() const;
    void value(Value v);
    std::string text() const;
    // Puts the in-place editor over the field.
    void edit();

    List& list() const noexcept { return *list_; }
    Frame& popup() const noexcept { return *popup_; }
    Button& arrow() const noexcept { return *arrow_; }
    Component* editor() const noexcept { return editor_.get(); }

    // The last selected row, little-endian 64 bits (all ones for none).
    std::vector<std::uint8_t> save_state() const;
    // The first 8 bytes make that row the only selected one; anything else
    // changes nothing.
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void paintComponent(Graphics& g) override;
    void mousePressed(MouseEvent& e) override;
    void onSizeChanged() override {}
    void onLooseFocus() override {}
    void onTakeFocus() override;
    void notify(Event::Object const& e) override;
    void pack() override;
    bool saveable() const override { return true; }

protected:
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;
    void onValueChanged(ListModelEvent const& e) override;
    void onDetached(Component* parent) override;

private:
    class Transfers;
    void onOpenChanged();
    void showPopup();
    void forwardKey(KeyCode const& key);
    ListCellEditorT<List, Row>& listCellEditor() const { return list_->cellEditor(); }
    Rect textArea() const;
    double arrowWidth() const;

    KRLib::Ref<List> list_;
    KRLib::Ref<Frame> popup_;
    KRLib::Ref<Button> arrow_;
    std::shared_ptr<ValueModel> arrowModel_;
    KRLib::Ref<Component> editor_;
    std::size_t width_ = 0;
    Value override_; // empty: none
    KRLib::notification_registration listEvents_;
    KRLib::notification_registration selectionEvents_;
    KRLib::notification_registration arrowEvents_;
    KRLib::notification_registration listMouse_;
    KRLib::notification_registration keys_;
    KRLib::notification_registration popupEvents_;
    KRLib::notification_registration wheel_;
    KRLib::notification_registration editorModel_;
    // The window the pop-up opened from, heard only while it is open: a
    // tree of many closed dropdowns adds nothing to each of its events.
    KRLib::notification_registration ownerEvents_;
};

} // namespace KRUi
