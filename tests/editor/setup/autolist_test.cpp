// The automation offsets of the bank as a user edits them in their tab:
// 128 rows named after what the active performance maps to each host
// parameter, an offset typed in one row goes into every selected row in
// one undo step, and a host that sets the parameter (qxhost render
// --param) plays what the offset changed.
#include "tests/editor/setup/setupfixture.h"

#include "editor/core/mappablecontrol.h"
#include "sampler/automationtargets.h"
#include "sampler/formats/saver.h"
#include "sampler/modsource.h"
#include "tests/support/testenv.h"
#include "ui/textslider.h"

#include <cstdlib>
#include <mutex>

namespace {

using namespace setupfixture;
using AList = SetupPanel::AutoList;
using AModel = AList::AutoModel;

std::string const hostBin = std::string(QX_BIN_DIR) + "/qxhost";
std::string const bankBin = std::string(QX_BIN_DIR) + "/qxbank";

struct OffsetsRig : TransferRig {
    ListWindow<AList> w{editor()};
    TableView& view = w.view;

    void typeOffset(KRUi::Row row, std::string const& text) {
        view.hold(AModel::OffsetColumn, row);
        ASSERT_NE(view.table.activeEditor(), nullptr);
        w.win.click(centre(*view.table.activeEditor()), 0, appkit::Driver::Left, 2);
        w.win.run();
        view.type(text);
    }
};

// The RMS amplitude sox gives for a piece of a file.
double rmsOf(std::string const& wav, double from, double length) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-n", "trim", std::to_string(from), std::to_string(length), "stat"}, &out),
              0)
        << out;
    std::string const label = "RMS     amplitude:";
    auto const at = out.find(label);
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + label.size(), nullptr);
}

} // namespace

TEST(AutoList, RowsAreNamedAfterWhatTheActivePerformanceMapsToThem) {
    OffsetsRig rig;
    KRUi::Table& t = rig.view.table;
    ASSERT_EQ(t.rows(), 128u);
    EXPECT_EQ(t.model()->columnName(AModel::ParameterColumn).text(), "Parameter");
    EXPECT_EQ(t.model()->columnName(AModel::OffsetColumn).text(), "Offset");
    EXPECT_EQ(rig.view.text(AModel::ParameterColumn, 0), "Param 000");
    EXPECT_EQ(rig.view.text(AModel::ParameterColumn, 127), "Param 127");
    EXPECT_EQ(rig.view.column(AModel::OffsetColumn), Names(128, "0%"));

    QX::ProgramSlotRef const slot = rig.bank().current->slots.front();
    QX::Ui::assign_automation(rig.editor(), QX::mapping_key{slot->uuid, std::uint32_t(QX::Mapped::Slot_Volume)}, 5);
    std::string const named = rig.view.text(AModel::ParameterColumn, 5);
    EXPECT_NE(named, "Param 005");
    EXPECT_NE(named.find("Volume"), std::string::npos) << named;
    EXPECT_EQ(rig.view.text(AModel::ParameterColumn, 4), "Param 004");
    rig.w.win.shot("automation");

    rig.view.hold(AModel::ParameterColumn, 3);
    EXPECT_EQ(t.activeEditor(), nullptr) << "the name is not edited";
    EXPECT_THROW(t.model()->value(KRUi::Value(0.5f), Cell(AModel::OffsetColumn, 1)), std::runtime_error);
}

TEST(AutoList, AnOffsetTypedInOneRowGoesIntoEverySelectedRowAsOneUndoStep) {
    OffsetsRig rig;
    auto& offsets = rig.bank().automationOffsets;
    BankImage const before(rig.bank());
    rig.view.click(AModel::ParameterColumn, 9);
    rig.view.click(AModel::ParameterColumn, 3, NSEventModifierFlagCommand);
    struct Case {
        std::string typed;
        float stored;
        std::string shown;
    } const cases[] = {{"50%", 0.5f, "50%"}, {"loud", 0.5f, "50%"}, {"150%", 1.f, "100%"}, {"0.25", 0.25f, "25%"}};
    std::size_t steps = 0;
    float last = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.typed);
        rig.typeOffset(3, c.typed);
        EXPECT_FLOAT_EQ(offsets[3], c.stored);
        EXPECT_FLOAT_EQ(offsets[9], c.stored);
        EXPECT_FLOAT_EQ(offsets[4], 0.f);
        EXPECT_EQ(rig.view.text(AModel::OffsetColumn, 9), c.shown);
        if (c.stored != last) ++steps;
        last = c.stored;
        EXPECT_EQ(rig.queue().size(), steps);
    }
    // As a slider position the offset counts in steps of 0.0001.
    rig.view.hold(AModel::OffsetColumn, 3);
    auto* slider = dynamic_cast<KRUi::TextSlider*>(rig.view.table.activeEditor());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->model()->typeValue(), 2500);
    EXPECT_EQ(slider->model()->maxValue(), 10000);
    rig.w.win.key(27, 53);
    rig.w.win.run();

    while (rig.queue().hasUndo()) rig.queue().undo();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(rig.view.text(AModel::OffsetColumn, 3), "0%");
}

// The sounds of the bank's first program follow host parameter 5 with
// their volume. The host sets it to 0.5: with an offset of 0 the source is
// 0.5, with 0.5 it is 0, with 1 it is -0.5.
TEST(AutoList, AHostSettingTheParameterPlaysWhatTheOffsetChanged) {
    OffsetsRig rig;
    QX::Bank& bank = rig.bank();
    {
        std::lock_guard lock(rig.q->processLock);
        for (auto const& sound : bank.programs.front()->sounds) {
            sound->entries[0].source = QX::Modulation::param(5);
            sound->entries[0].destination = QX::Modulation::Dest::Volume;
            sound->entries[0].amount = 1;
        }
    }
    int const channel = bank.current->slots.front()->channel;
    // What a host playing the bank as it stands now renders.
    auto render = [&](std::string const& name) {
        std::string const file = (rig.dir / (name + ".qxbank")).string();
        QX::Saver(bank, QX::SaveFilter::always(), true).save(bank, KRLib::FS::Filename(file));
        std::string const state = (rig.dir / (name + ".aupreset")).string();
        std::string const wav = (rig.dir / (name + ".wav")).string();
        std::string out;
        EXPECT_EQ(qxtest::runCommand({bankBin, "state", file, "-o", state}, &out), 0) << out;
        std::string const note = "60:127:0:1";
        EXPECT_EQ(qxtest::runCommand({hostBin, "render", QX_BUNDLE_DIR, "-o", wav, "--state-in", state, "--seconds",
                                      "0.8", "--notes", note, "--param", "5=0.5"},
                                     &out),
                  0)
            << out;
        (void)channel;
        return rmsOf(wav, 0.2, 0.4);
    };
    double const plain = render("offset-0");
    rig.typeOffset(5, "50%");
    ASSERT_FLOAT_EQ(bank.automationOffsets[5], 0.5f);
    double const centred = render("offset-50");
    rig.typeOffset(5, "100%");
    double const above = render("offset-100");

    // A source below 0 turns the volume down; the note sounds throughout.
    EXPECT_GT(plain, above * 1.1) << plain << " " << above;
    EXPECT_GT(centred, above * 1.1) << centred << " " << above;
    EXPECT_GT(above, 0.01);
}
