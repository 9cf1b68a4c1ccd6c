// Files that another program drags onto the editor load into the bank as
// one undo step; what cannot be loaded reaches the user as an alert and
// leaves the bank as it was.
#include "tests/editor/transfer/transferfixture.h"

#include "plugin/uikit/url_list_flavour.h"
#include "ui/label.h"

namespace {

using namespace transferfixture;
using editorfixture::BankImage;
using QX::Ui::GlobalTransferHandler;
using KRUi::Point;
using KRUi::Rect;

// A panel that accepts files, in a window of its own. A drop goes through the driver to the
// handler, which loads into the rig's bank and then calls the listener that fills the two
// counters.
struct DropRig {
    TransferRig rig;
    WidgetWindow win{Point(200, 120)};
    KRLib::Ref<KRUi::Panel> target = KRLib::make_ref<KRUi::Panel>();
    KRLib::Ref<GlobalTransferHandler> handler;
    int heard = 0;
    std::size_t heardWaves = 0;
    // Declared last, so it is destroyed first, before the handler and the counters that the
    // callback writes to.
    KRLib::notification_registration listening;

    explicit DropRig(QX::URLFilter filter = QX::URLFilter()) {
        target->addChild(KRLib::make_ref<KRUi::Label>("Drop files here"));
        win.put(target, Rect(10, 10, 190, 110));
        handler = QX::Ui::install_global_transfer_handler(*target, rig.editor(), filter);
        // The callback keeps a pointer to this rig, so a DropRig must stay where it was made.
        listening = handler->add([this](KRUi::TransferSupport const&, QX::Ui::Editor&, QX::Bank& b) {
            ++heard;
            heardWaves = b.waves.size();
        });
        win.open();
    }

    // Returns the operation that the drop reports. 0 means either that the drag was refused while
    // over the panel, and then no drop is tried, or that the drop itself failed.
    NSUInteger drop(std::vector<std::string> const& paths) {
        win.driver.beginDrag(filesDrag(paths), NSDragOperationCopy);
        // The middle of the panel, which spans 10 to 190 across and 10 to 110 down.
        NSUInteger const over = win.driver.dragOver(win.window, NSMakePoint(100, 60));
        if (!over) {
            win.driver.dragLeave();
            return 0;
        }
        return win.driver.dragDrop();
    }
};

TEST(GlobalTransfer, WaveDroppedFromAnotherProgramLoadsAsOneUndoStep) {
    DropRig d;
    std::string const path = d.rig.wave("kick.wav");
    BankImage const before(d.rig.bank());
    std::size_t const waves = d.rig.bank().waves.size();
    ASSERT_FALSE(d.rig.queue().hasUndo());

    EXPECT_EQ(d.drop({path}), NSUInteger(NSDragOperationCopy));

    ASSERT_EQ(d.rig.bank().waves.size(), waves + 1);
    EXPECT_EQ(std::string(d.rig.bank().waves.back()->url.path()), path);
    EXPECT_EQ(d.heard, 1);
    // Counts the waves in the bank handed to the listener, which must be one whatever the rig's
    // bank held before.
    EXPECT_EQ(d.heardWaves, 1u);
    ASSERT_TRUE(d.rig.queue().hasUndo());
    d.rig.queue().undo();
    EXPECT_EQ(BankImage(d.rig.bank()).difference(before), "");
    EXPECT_FALSE(d.rig.queue().hasUndo()) << "the drop was more than one step";
    d.rig.queue().redo();
    EXPECT_EQ(d.rig.bank().waves.size(), waves + 1);
}

TEST(GlobalTransfer, BrokenFileReachesTheUserAndLeavesTheBank) {
    DropRig d;
    std::string const path = d.rig.file("broken.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
    BankImage const before(d.rig.bank());
    Alerts alerts;
    // In place before the drop, since the alert comes up while drop() runs.
    alerts.answer("");

    // drop() gives 0 for a refused drag as well; the alert checked next shows that the load was
    // really tried.
    EXPECT_EQ(d.drop({path}), 0u);

    ASSERT_EQ(alerts.shown.size(), 1u);
    // rfind with position 0 tests how the text begins. The folder after it differs between runs,
    // so only the file name is looked for next.
    EXPECT_EQ(alerts.shown[0].text.rfind("Could not load file://", 0), 0u)
        << alerts.shown[0].text;
    EXPECT_NE(alerts.shown[0].text.find("broken.wav"), std::string::npos) << alerts.shown[0].text;
    EXPECT_EQ(BankImage(d.rig.bank()).difference(before), "");
    EXPECT_FALSE(d.rig.queue().hasUndo());
    EXPECT_EQ(d.heard, 0);
}

} // namespace

namespace {

TEST(GlobalTransfer, PastedUrlListsLoadLikeDrops) {
    struct Case {
        char const* name;
        int files;
        std::size_t added;
        int heard;
        bool step;
    } const cases[] = {{"nothing", 0, 0, 0, false}, {"two waves", 2, 2, 1, true}};
    for (Case const& c : cases) {
        DropRig d;
        std::vector<std::string> paths;
        for (int i = 0; i < c.files; ++i) paths.push_back(d.rig.wave("pasted" + std::to_string(i) + ".wav", 200 + 100 * i));
        std::size_t const waves = d.rig.bank().waves.size();
        KRUi::Clipboard::put(std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::URL>>>(
            ZEZuvu::Uix::url_list_flavour, urls(paths)));
        // Called directly with the panel, so it has to find the installed handler from there.
        KRUi::TransferHandler::paste_handler(d.target.get());
        EXPECT_EQ(d.rig.bank().waves.size(), waves + c.added) << c.name;
        EXPECT_EQ(d.heard, c.heard) << c.name;
        EXPECT_EQ(d.rig.queue().hasUndo(), c.step) << c.name;
    }
}

TEST(GlobalTransfer, DropsOfKindsTheFilterRefusesAreNotTaken) {
    DropRig d(QX::URLFilter({QX::Bank::Item::Program}));
    BankImage const before(d.rig.bank());
    // The filter takes programs only, so a sound wave file must be turned away without a change to
    // the bank or a call to the listener.
    EXPECT_EQ(d.drop({d.rig.wave("refused.wav")}), 0u);
    EXPECT_EQ(BankImage(d.rig.bank()).difference(before), "");
    EXPECT_EQ(d.heard, 0);
}

} // namespace
