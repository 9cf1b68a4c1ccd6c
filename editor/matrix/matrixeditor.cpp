#include "editor/matrix/matrixeditor.h"

#include "editor/core/regionsnapshots.h"
#include "editor/core/selectionlistmodel.h"
#include "editor/matrix/cellcontrols.h"
#include "editor/core/selectionrows.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "editor/waves/waveactions.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/models.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "ui/font.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/list.h"
#include "ui/scrollpane.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace QX::Ui {

namespace {

using Axis = QX::WaveMatrix::Axis;
using AxisCurve = ModCurveButton<QX::WaveMatrix, ZEZuvu::Modulation::Curve::ModMapping>;

constexpr KRUi::StyleFlags MatrixListFlags = KRUi::ListFlag::DoubleClick;
constexpr KRUi::StyleFlags CurveButtonFlags = 0x1000;
constexpr int ControlColumns = 6;
constexpr int SourceSpan = 4;
constexpr int MatrixListWeight = 200;

// The list takes its size from its names: a bank without matrices keeps it
// as wide as a new matrix's name and as tall as its rows would be, so it
// stays in sight to be dropped on. The scroll pane around it asks for the
// height of its rows too: without rows the list would measure bare lines,
// and the first matrix made would push the controls under it down.
class MatrixNames final : public KRUi::List {
public:
    using KRUi::List::List;
    KRUi::Point minimalSize() const override {
        KRUi::Point s = List::minimalSize();
        KRUi::Point const name = fontOrNormal()->textSize("New Matrix");
        s.x = std::max(s.x, std::ceil(name.x + 2 * insets.x));
        s.y = std::max(s.y, rowsHeight());
        return s;
    }
    KRUi::Point scrollableMinimalSize() const override {
        KRUi::Point s = List::scrollableMinimalSize();
        s.y = std::max(s.y, rowsHeight());
        return s;
    }

private:
    double rowsHeight() const {
        double const k = double(minimumRows);
        return k * fixedHeight() + (k - 1) * spacing();
    }
};

// A cut deletes the matrices as "Delete matrix" does: the regions that
// played them play nothing, so none plays a matrix the bank no longer
// lists, and the one undo step gives both back.
class MatrixListTransferHandler final : public SelectionListTransferHandler<QX::WaveMatrix> {
public:
    explicit MatrixListTransferHandler(SlotEditor& slot)
        : SelectionListTransferHandler<QX::WaveMatrix>(slot, slot.matrices, matrix_flavour), slot_(slot) {}

protected:
    void cut(Items const& gone) const override {
        selectCut(gone);
        deleteMatrix(slot_);
    }

private:
    SlotEditor& slot_;
};

// A rename is no undo step and leaves the matrix unmodified.
struct matrixeditor_rename {
    void operator()(QX::WaveMatrix& m, KRUi::Value const& v) const { m.name = v.text(); }
};

// An enumeration field of one axis, as the menus' parameter type.
template <class P, class M>
auto matrixeditor_axis(Axis QX::WaveMatrix::*axis, M Axis::*member) {
    return detail::make_field<QX::WaveMatrix>(
        [axis, member](QX::WaveMatrix const& m) { return P(int((m.*axis).*member)); },
        [axis, member](QX::WaveMatrix& m, P const& p) { (m.*axis).*member = M(p.value()); });
}

} // namespace

MatrixEditor::MatrixEditor(SlotEditor& slot)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::AlignBits::Left | KRUi::AlignBits::Top, 5.0,
                                                     KRUi::Point(5, 5)),
                  KRUi::ResizeVertical),
      WidgetController(slot) {
    styleclass(StyleClass);
    matrixBinding_ = std::make_unique<Binding>([&slot] { return !slot.matrices.empty(); }, false);
    matrixBinding_->bind(slot.matrices.listeners());
    cellBinding_ = std::make_unique<Binding>(
        [&slot] { return slot.matrix()->active() && !slot.cells.empty(); }, false);
    cellBinding_->bind(slot.cells.listeners());
    cellBinding_->bind(slot.matrices.listeners());

    {
        Enabler matrixEnable = matrixBinding_->binder(set_enabled);
        Enabler cellEnable = cellBinding_->binder(set_enabled);

        auto names = make_selection_list_model(slot.matrices, matrixeditor_rename{});
        auto selection = std::make_shared<SelectionRows<SlotEditor::MatrixSelection>>(slot.matrices);
        auto list = KRLib::make_ref<MatrixNames>(names, selection, nullptr, 0, MatrixListFlags);
        list->minimumRows = ListRows;
        list->styleid("matrices");
        auto matrices = KRLib::make_ref<MatrixListTransferHandler>(slot);
        if (KRLib::Ref<KRUi::TransferHandler> own = list->transferHandler())
            list->transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(
                std::vector<KRLib::Ref<KRUi::TransferHandler>>{matrices, own}));
        else
            list->transferHandler(matrices);
        list->tag(four_cc("MLST"));
        list_ = list.get();
        auto scroller = KRLib::make_ref<KRUi::ScrollPane>(list, KRUi::ScrollPane::VerticalFlag);
        scroller->tag(four_cc("MTRL"));
        scroller->weight(MatrixListWeight);
        addChild(scroller);

        auto controls = KRLib::make_ref<KRUi::Panel>(
            KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::AlignBits::Left | KRUi::AlignBits::Top, 5.0, KRUi::Point(5, 5)),
            KRUi::ResizeBoth);

        // An axis menu's gesture is one edit of the matrices.
        auto axisMenu = [this](auto menu) {
            listen(menu, Editor::State::Matrix);
            axisEdits_.push_back(menu->addWidgetListener([this](KRUi::WidgetEvent& e) { snapshotOthers(e); }));
            return menu;
        };
        auto sourceMenu = [&](Axis QX::WaveMatrix::*axis) {
            return axisMenu(do_bind_select<ZEZuvu::Uix::EnumMenu>(
                slot, slot.matrices,
                wrap_selection(slot, slot.matrices, matrixeditor_axis<ModSourceParam>(axis, &Axis::source)),
                ModSourceParam(), 0u, KRUi::StyleFlags(0)));
        };
        auto xSource = sourceMenu(&QX::WaveMatrix::xaxis);
        auto ySource = sourceMenu(&QX::WaveMatrix::yaxis);
        // The tempo source drives no axis from the menus.
        for (auto* menu : {xSource.get(), ySource.get()})
            if (KRUi::Menu::Item* tempo = menu->entry(KRUi::Value(ModSourceParam(int(QX::Modulation::Source::BpmR)))))
                menu->remove(tempo);

        struct AxisRow {
            char const* title;
            KRLib::Ref<ZEZuvu::Uix::EnumMenu> source;
            Axis QX::WaveMatrix::*axis;
            char const *sourceId, *sourceTip, *curveTip, *rrId;
        } const rows[] = {
            {"X source", xSource, &QX::WaveMatrix::xaxis, "x-source", "Matrix x-axis source", "X axis modulation curve",
             "x-rr-src"},
            {"Y source", ySource, &QX::WaveMatrix::yaxis, "y-source", "Matrix y-axis source", "Y axis modulation curve",
             "y-rr-src"},
        };
        int row = 0;
        for (AxisRow const& r : rows) {
            controls->addChild(KRLib::make_ref<KRUi::Label>(std::string(r.title), 0u, KRUi::StyleFlags(0)),
                               grid_place(0, row++, ControlColumns), nullptr, true);
            r.source->styleid(r.sourceId);
            r.source->tooltip(r.sourceTip);
            controls->addChild(matrixEnable(r.source), grid_place(0, row, SourceSpan), nullptr, true);

            Axis QX::WaveMatrix::*axis = r.axis;
            auto curve = KRLib::make_ref<AxisCurve>(
                slot, [&slot, axis]() -> AxisCurve::CurveRef& { return ((*slot.matrix()).*axis).curve; }, false,
                CurveButtonFlags);
            curve->tooltip(r.curveTip);
            controls->addChild(matrixEnable(curve));

            auto rr = axisMenu(do_bind_select<RRSourceMenu>(
                slot, slot.matrices,
                wrap_selection(slot, slot.matrices, matrixeditor_axis<RRSourceParam>(axis, &Axis::roundRobinSource)),
                static_cast<Editor&>(slot), KRUi::StyleFlags(0)));
            controls->addChild(rr);
            rr->styleid(r.rrId);
            rr->tooltip("Round robin source");
            matrixEnable(rr);
            for (KRUi::Component* c : {static_cast<KRUi::Component*>(r.source.get()), static_cast<KRUi::Component*>(curve.get()),
                                       static_cast<KRUi::Component*>(rr.get())})
                axis_.push_back(c);
            ++row;
        }
        cell_ = add_cell_controls(*this, *controls, cellEnable);
        addChild(controls);
        // The binders go here, the cell binding's first: each sets its
        // controls' state once, whatever it held before.
    }
}

MatrixEditor::~MatrixEditor() { axisEdits_.clear(); }

void MatrixEditor::snapshotOthers(KRUi::WidgetEvent const& e) {
    if (e.code != KRUi::Event::EditBegin || !editing()) return;
    SlotEditor& s = slot();
    auto const active = s.matrices.anchor();
    for (auto const& [position, matrix] : s.matrices.indexed())
        if (position != active) s.add(std::make_unique<MatrixSnapshot>(s, matrix));
}

} // namespace QX::Ui
