// The places commands: every change is one undoable replacement of the
// settings' list; a change that changes nothing records nothing.
#include "editor/commands/places.h"
#include "tests/editor/editorfixture.h"

#include <functional>
#include <string>

namespace {

using editorfixture::EditorRig;
namespace cmd = QX::Ui;

// Lets the cases name a place by path alone: SetUp opens "/samples/Loops" here and "toggle off"
// opens it again, with no item handed from one to the other.
KRLib::VFS::ItemRef folder(const char* path) { return KRLib::VFS::open(KRLib::URL(KRLib::FS::Filename(path))); }

// "Drums Loops=alias": each place by its shown name.
std::string names(QX::Ui::Editor const& ed) {
    std::string out;
    // The separator goes in front of a name once something has been written, so an empty list
    // gives "" and no blank trails. SetUp's list reads "Drums Favourite".
    for (auto const& p : ed.settings().places) out += (out.empty() ? "" : " ") + p->name();
    return out;
}

class PlacesTest : public ::testing::Test {
protected:
    // The table test also calls this by hand before each case, so it must bring back both the list
    // and an empty queue. The list is assigned directly, not through a command.
    void SetUp() override {
        // An empty alias lets the folder's own name show, while "Favourite" hides "Loops". That
        // difference is what the replace cases use to see whether an alias survives.
        ed.settings().places = {KRLib::make_ref<QX::Place>(folder("/samples/Drums"), ""),
                                KRLib::make_ref<QX::Place>(folder("/samples/Loops"), "Favourite")};
        ed.queue().clear();
    }
    EditorRig rig;
    // Bound to the rig's editor, so it must stay declared after rig: members are initialised in
    // the order of their declaration.
    QX::Ui::Editor& ed = rig.editor();
};

TEST_F(PlacesTest, CommandsChangeTheListInOneUndoableStep) {
    using Ed = QX::Ui::Editor;
    struct Case {
        const char* what;
        std::function<void(Ed&)> command;
        // The list as names() writes it, after the command and again after redo.
        const char* after;
        // Queue size after the command: 1 for a change, 0 where the list must stay as it was.
        std::size_t steps;
    };
    // The list starts with two places, so index 1 is the aliased Loops and index 2 is one past the
    // end. Replacing at 1 gives "Drums Pads" and at 2 "Drums Favourite Pads".
    const Case cases[] = {
        {"add", [](Ed& e) { cmd::addPlace(e, folder("/samples/Keys")); }, "Drums Favourite Keys", 1},
        {"add an existing place", [](Ed& e) { cmd::addPlace(e, folder("/samples/Drums")); }, "Drums Favourite", 0},
        {"remove", [](Ed& e) { cmd::removePlace(e, folder("/samples/Drums")); }, "Favourite", 1},
        {"remove what is no place", [](Ed& e) { cmd::removePlace(e, folder("/elsewhere")); }, "Drums Favourite", 0},
        {"toggle on", [](Ed& e) { cmd::togglePlace(e, folder("/samples/Keys")); }, "Drums Favourite Keys", 1},
        {"toggle off", [](Ed& e) { cmd::togglePlace(e, folder("/samples/Loops")); }, "Drums", 1},
        {"replace by index drops the alias", [](Ed& e) { cmd::replacePlace(e, 1, folder("/samples/Pads")); },
         "Drums Pads", 1},
        {"replace at the end appends", [](Ed& e) { cmd::replacePlace(e, 2, folder("/samples/Pads")); },
         "Drums Favourite Pads", 1},
        {"replace what is no place appends", [](Ed& e) { cmd::replacePlace(e, folder("/x"), folder("/samples/Pads")); },
         "Drums Favourite Pads", 1},
        {"replace by item", [](Ed& e) { cmd::replacePlace(e, folder("/samples/Drums"), folder("/samples/Pads")); },
         "Pads Favourite", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The former case leaves its redone list and its step behind. Without this reset, "remove"
        // would start from three places and the step counts would add up.
        SetUp();
        const auto before = ed.settings().places;
        c.command(ed);
        EXPECT_EQ(names(ed), c.after);
        EXPECT_EQ(ed.queue().size(), c.steps);
        // A command that recorded nothing leaves nothing to undo, and its list has been checked
        // above.
        if (!c.steps) continue;
        ed.queue().undo();
        EXPECT_EQ(ed.settings().places, before); // the same place objects, in order
        ed.queue().redo();
        EXPECT_EQ(names(ed), c.after);
    }
}

TEST_F(PlacesTest, TogglingTwiceAndUndoingTwiceRestoresTheList) {
    const auto before = ed.settings().places;
    std::vector<std::string> events;
    // reg is not read, but naming it keeps what add() returns until the end of the test. It is
    // declared after events, which the listener captures, and so is destroyed before it.
    [[maybe_unused]] auto reg = ed.events().add([&](QX::Ui::Editor::Event const& e) {
        if (e.state == QX::Ui::Editor::State::Places && e.code == QX::Ui::Editor::EditChange) events.push_back("places");
    });
    cmd::togglePlace(ed, folder("/samples/Keys"));
    EXPECT_TRUE(cmd::isPlace(ed, folder("/samples/Keys")));
    cmd::togglePlace(ed, folder("/samples/Keys"));
    EXPECT_FALSE(cmd::isPlace(ed, folder("/samples/Keys")));
    // A null item is a valid question, answered with false.
    EXPECT_FALSE(cmd::isPlace(ed, nullptr));
    // Toggling on and off again cancels out in the list, yet stays two steps: they are neither
    // merged nor dropped.
    EXPECT_EQ(ed.queue().size(), 2u);
    EXPECT_EQ(ed.queue().undoName(), "bookmark");
    ed.queue().undo();
    ed.queue().undo();
    EXPECT_EQ(ed.settings().places, before);
    // Two toggles and two undos change the list four times. The bound is a lower one, so further
    // notifications do not fail the test.
    EXPECT_GE(events.size(), 4u);
}

} // namespace
