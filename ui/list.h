#pragma once
// One column of rows over a list model: measured row by row (or of one
// fixed height, or the size of a prototype value), painted with the
// selection and hover highlights, copied as lines and as an HTML list, and
// keeping its selection as view state. Main thread only.
#include "ui/listview.h"
#include "ui/transferhandler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KRUi {

class List : public ListT<List, Row> {
public:
    static constexpr char const* StyleType = "list";
    static constexpr char const* StyleClass = "ui-list";

    // Turns the selected rows into plain lines and an HTML bulleted list.
    class ListTransferHandler : public TransferHandler {
    public:
        std::unique_ptr<Transferable> create(Component* c) const override;
    };
    static KRLib::Ref<TransferHandler> const list_transfer_handler;

    List(std::shared_ptr<ListModel> model, std::shared_ptr<ListSelectionModel> selection,
         std::shared_ptr<CellEditor> editor, std::size_t charWidth, StyleFlags flags);
    ~List() override;

    std::shared_ptr<ListModel> const& model() const noexcept { return model_; }
    Value prototypeValue;
    std::size_t charWidth = 0;

    bool selected(Row row) const override;
    using ListT::value;
    void value(Value const& v, Row row) override { model_->value(v, row); }
    Value value(Row row) const override { return model_->value(row); }
    void select(Row row, ListSelectionModel::Select mode) override { selection_->select(row, mode); }
    Rect cellRect(Row row) const override { return rowRect(row); }
    Rect selectionRect(Row row) const override { return rowRect(row); }
    std::pair<Row, Rect> cell(Point const& p) const override;
    Row remap(Row row) const override { return row; }
    Row rows() const override { return model_->rows(); }
    Point inset(Row) const override { return {}; }
    void update() override;
    bool editable(List& list, Row row) const override;

    // The selected rows ascending, then the anchor again, as one "SELE" chunk.
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

protected:
    Row indexOfRow(Row row) const override { return row; }
    void paintComponent(Graphics& g) override;
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    void onModel(ListModelEvent const& e);

    std::shared_ptr<ListModel> model_;
    KRLib::notification_registration modelRegistration_;
};

// Little-endian view-state chunks: four identifier bytes in reading order,
// a 32-bit payload size, the payload and a pad byte after an odd one.
namespace ViewChunks {
void put(std::vector<std::uint8_t>& out, char const (&id)[5], std::vector<std::uint8_t> const& payload);
void putU64(std::vector<std::uint8_t>& out, std::uint64_t v);
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void putDouble(std::vector<std::uint8_t>& out, double v);
std::uint64_t getU64(std::uint8_t const* p);
std::uint32_t getU32(std::uint8_t const* p);
double getDouble(std::uint8_t const* p);
// Calls f (id, payload, size) for each whole chunk; a truncated chunk ends it.
template <class F>
void each(std::vector<std::uint8_t> const& bytes, F&& f) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::string const id(reinterpret_cast<char const*>(bytes.data() + at), 4);
        std::size_t const size = getU32(bytes.data() + at + 4);
        at += 8;
        std::size_t const n = std::min(size, bytes.size() - at);
        f(id, bytes.data() + at, n);
        at += n + (size & 1);
        if (at > bytes.size()) break;
    }
}
} // namespace ViewChunks

// Escapes the characters that HTML reads as markup.
std::string html_escape(std::string_view text);

} // namespace KRUi
