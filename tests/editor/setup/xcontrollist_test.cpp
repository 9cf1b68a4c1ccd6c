// The external controls of the bank as a user edits them in their tab:
// sixteen rows in index order, a controller chosen or a bias typed in one
// row goes into every selected row in one undo step, text that is no
// number changes nothing, and the instance renders what the edit changed
// when the controller moves.
#include "tests/editor/setup/setupfixture.h"

#include "sampler/modsource.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <cmath>
#include <mutex>

namespace {

using namespace setupfixture;
using XList = SetupPanel::XControlList;
using XModel = XList::XControlModel;

std::vector<int> controllers(QX::Bank const& b) {
    std::vector<int> out;
    for (auto const& x : b.xctrl) out.push_back(x.ctrl);
    return out;
}
std::vector<int> biases(QX::Bank const& b) {
    std::vector<int> out;
    for (auto const& x : b.xctrl) out.push_back(x.offset);
    return out;
}

struct ControlsRig : TransferRig {
    ListWindow<XList> w{editor()};
    TableView& view = w.view;

    // A bias typed into a row's cell: the long press opens the field and
    // keeps the selection, a double click starts typing.
    void typeBias(KRUi::Row row, std::string const& text) {
        view.hold(XModel::Bias, row);
        ASSERT_NE(view.table.activeEditor(), nullptr);
        Point const p = centre(*view.table.activeEditor());
        w.win.click(p, 0, appkit::Driver::Left, 2);
        w.win.run();
        view.type(text);
    }
    // A controller picked from the menu that opens over a row's cell.
    void chooseController(KRUi::Row row, std::string const& entry) {
        answerMenu({entry});
        view.hold(XModel::Control, row);
        w.win.run();
    }
};

// The RMS of a stretch of what the instance rendered.
double xrms(std::vector<float> const& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

} // namespace

TEST(XControlList, ShowsTheSixteenControlsInIndexOrder) {
    ControlsRig rig;
    rig.bank().xctrl.fill(QX::XControl{});
    rig.w.win.run();
    KRUi::Table& t = rig.view.table;
    ASSERT_EQ(t.rows(), 16u);
    EXPECT_EQ(t.model()->columnName(XModel::Number).text(), "XCtrl");
    EXPECT_EQ(t.model()->columnName(XModel::Control).text(), "Midi Control");
    EXPECT_EQ(t.model()->columnName(XModel::Bias).text(), "Bias");
    EXPECT_EQ(rig.view.text(XModel::Number, 0), "0");
    EXPECT_EQ(rig.view.text(XModel::Number, 15), "15");
    EXPECT_EQ(rig.view.column(XModel::Bias), Names(16, "64")) << "a new bank's bias";
    EXPECT_EQ(rig.view.column(XModel::Control), Names(16, "Not assigned")) << "a new bank's controllers";
    rig.bank().xctrl[3].ctrl = 1;
    EXPECT_EQ(rig.view.text(XModel::Control, 3), "001: Modulation wheel");
    rig.w.win.shot("xcontrols");

    // The number cannot be edited, and no cell takes a direct write.
    rig.view.hold(XModel::Number, 2);
    EXPECT_EQ(t.activeEditor(), nullptr);
    for (unsigned long c : {XModel::Number, XModel::Control, XModel::Bias})
        EXPECT_THROW(t.model()->value(KRUi::Value(5), Cell(c, 1)), std::runtime_error);
    // A click on a title sorts nothing.
    KRUi::Component* header = t.header();
    ASSERT_NE(header, nullptr);
    rig.w.win.click(header->localToFrame(Point(t.cellRect(Cell(XModel::Bias, 0)).center().x, 5) + header->area().topLeft()));
    rig.w.win.run();
    EXPECT_EQ(rig.view.text(XModel::Number, 0), "0");
}

TEST(XControlList, AnEditInOneRowGoesIntoEverySelectedRowAsOneUndoStep) {
    ControlsRig rig;
    QX::Bank& bank = rig.bank();
    bank.xctrl.fill(QX::XControl{});
    BankImage const before(bank);
    // Rows 2, 9 and 5, the last one clicked the anchor.
    rig.view.click(XModel::Number, 2);
    rig.view.click(XModel::Number, 9, NSEventModifierFlagCommand);
    rig.view.click(XModel::Number, 5, NSEventModifierFlagCommand);
    ASSERT_EQ(rig.w.list->model().selection().size(), 3u);

    rig.chooseController(5, "007: Main volume");
    std::vector<int> expected(16, 0);
    expected[2] = expected[5] = expected[9] = 7;
    EXPECT_EQ(controllers(bank), expected);
    EXPECT_EQ(rig.queue().size(), 1u);
    rig.w.win.shot("xcontrols-chosen");

    rig.typeBias(5, "100");
    std::vector<int> bias(16, 64);
    bias[2] = bias[5] = bias[9] = 100;
    EXPECT_EQ(biases(bank), bias);
    EXPECT_EQ(rig.queue().size(), 2u);
    rig.typeBias(5, "loud");
    EXPECT_EQ(biases(bank), bias) << "text that is no number";
    rig.typeBias(5, "300");
    bias[2] = bias[5] = bias[9] = 127;
    EXPECT_EQ(biases(bank), bias) << "the bias stays within 0 to 127";

    while (rig.queue().hasUndo()) rig.queue().undo();
    EXPECT_EQ(BankImage(bank).difference(before), "");
    EXPECT_EQ(rig.view.column(XModel::Bias), Names(16, "64"));
}

// The sounds of the bank's first program: their volume follows external
// control 1. With the bias at 64, controller value 127 gives the source 1
// and value 0 gives -1; a bias of 127 makes value 127 give 0.
TEST(XControlList, TheInstancePlaysWhatTheControlsEditChanged) {
    ControlsRig rig;
    QX::Bank& bank = rig.bank();
    {
        std::lock_guard lock(rig.q->processLock);
        bank.xctrl.fill(QX::XControl{});
        for (auto const& sound : bank.programs.front()->sounds) {
            sound->entries[0].source = QX::Modulation::ext_ctrl(1);
            sound->entries[0].destination = QX::Modulation::Dest::Volume;
            sound->entries[0].amount = 1;
        }
    }
    int const channel = bank.current->slots.front()->channel;
    rig.send({enginefixture::cc(7, 127, 0, channel), enginefixture::on(60, 127, 0, channel)});
    rig.render(10);
    // The level of the latest 3000 frames of sound.
    auto level = [&] {
        rig.render(8);
        std::size_t const end = rig.left.size();
        return xrms(rig.left, end - 3000, end);
    };
    double const unassigned = level(); // controller 0 stands at 0: the source is -1

    rig.chooseController(0, "007: Main volume");
    ASSERT_EQ(bank.xctrl[0].ctrl, 7);
    double const full = level();
    rig.typeBias(0, "127");
    ASSERT_EQ(bank.xctrl[0].offset, 127);
    double const middle = level();

    EXPECT_GT(full, unassigned * 1.5) << "the controller now drives the volume";
    EXPECT_GT(full, middle * 1.2) << "the bias moved the source's zero";
    EXPECT_GT(middle, unassigned * 1.2);
    // Undone, the control follows no controller again.
    EXPECT_EQ(rig.queue().size(), 2u);
    rig.queue().undo();

    rig.queue().undo();
    EXPECT_EQ(bank.xctrl[0].ctrl, 0);
    EXPECT_EQ(bank.xctrl[0].offset, 64);
    // The volume glides there a thirty-second of the way per 32 frames.
    level();
    level();
    EXPECT_LT(level(), 1e-3);
}
