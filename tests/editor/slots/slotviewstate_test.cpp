// What a slot view's saved state gives back: the view's selections and
// folds, never the program its slot plays, which is the slot's own setting
// and changes only through edits that undo can take back.
#include "tests/editor/slots/slotpanelfixture.h"

#include <gtest/gtest.h>

using namespace slotpanelfixture;

// The view state names the program the slot played when it was saved;
// the slot plays another now (a command, an undo): the restore leaves it.
TEST(SlotViewState, ARestoreNeverChoosesTheProgramOfTheSlot) {
    ColumnRig rig(2);
    QX::ProgramSlotRef const slot = rig.bank().current->slots.front();
    ASSERT_EQ(slot->program.get(), rig.bank().programs.front().get());
    std::vector<std::uint8_t> const kept = rig.w().close();
    {
        std::lock_guard lock(rig.q->processLock);
        slot->program = rig.second;
    }
    std::size_t const steps = rig.queue().size();
    rig.w().open();
    rig.w().restore(kept);
    EXPECT_EQ(slot->program.get(), rig.second.get());
    EXPECT_EQ(rig.w().view(0).programs.value(rig.w().view(0).programs.anchor()).get(), rig.second.get());
    EXPECT_EQ(rig.queue().size(), steps);
}
