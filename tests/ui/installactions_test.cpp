// The clipboard keys installed on a container act through the transfer
// handler of whichever descendant has the focus.
#include "ui/component.h"
#include "ui/transfer.h"
#include "ui/transferhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Notes what the keys make it do.
struct KeysHandler : TransferHandler {
    // Mutable because the overrides that write to it are const.
    mutable std::vector<std::string> log;
    std::unique_ptr<Transferable> create(Component*) const override {
        log.push_back("create");
        return std::make_unique<TextSelection>("keys");
    }
    // The number logged is that of the transfer, which is how the cases tell a copy, 1, from a
    // cut, 2: both start with the same "create". The base class still does its own part
    // afterwards.
    void exported(TransferSupport& d, Transfer a) const override {
        log.push_back("exported " + std::to_string(int(a)));
        TransferHandler::exported(d, a);
    }
    Transfer supports(TransferSupport&) const override { return Transfer::Copy; }
    Transfer import(TransferSupport&) const override {
        log.push_back("import");
        return Transfer::Copy;
    }
    // Left empty and out of the log, so a paste is expected to show just "import".
    void imported(TransferSupport&, Transfer) const override {}
};

} // namespace

TEST(InstallActions, EachKeyActsOnTheFocusedDescendant) {
    struct Case {
        char const* name;
        KeyCode key;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases = {
        {"Command C copies", TransferHandler::default_copy_keycode, {"create", "exported 1"}},
        {"Command Insert copies", TransferHandler::alt_copy_keycode, {"create", "exported 1"}},
        {"Command X cuts", TransferHandler::default_cut_keycode, {"create", "exported 2"}},
        {"Shift Delete cuts", TransferHandler::alt_cut_keycode, {"create", "exported 2"}},
        {"Command V pastes", TransferHandler::default_paste_keycode, {"import"}},
        {"Shift Insert pastes", TransferHandler::alt_paste_keycode, {"import"}},
    };
    auto container = KRLib::make_ref<Component>();
    auto box = KRLib::make_ref<Component>();
    auto field = KRLib::make_ref<Component>();
    // Three levels: the keys are bound on the container, while the handler belongs to the field
    // two levels below it. The box in between has neither, so the search must go past it.
    container->addChild(box);
    box->addChild(field);
    KRLib::Ref<KeysHandler> h(new KeysHandler);
    field->transferHandler(h);
    TransferHandler::install_actions(*container);
    // One entry for each key in the table, bound for the case that a descendant has the focus;
    // nothing is bound for the container's own focus.
    EXPECT_EQ(container->actionMap(Component::WhenAncestorOfFocused).size(), 6u);
    EXPECT_TRUE(container->actionMap(Component::WhenFocused).empty());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // One handler serves all cases, so each has to start with an empty log.
        h->log.clear();
        // A new event per case, since a consumed flag left from the case before would hide a key
        // that does nothing.
        KeyEvent e{field.get(), Event::KeyDown, false, c.key};
        field->callActions(e);
        EXPECT_TRUE(e.consumed);
        EXPECT_EQ(h->log, c.expected);
    }
}

TEST(InstallActions, TheMapIsSharedAndInstallingTwiceBindsOnce) {
    // Equal addresses show that one map is handed out each time, not an equal copy.
    EXPECT_EQ(&TransferHandler::action_map(), &TransferHandler::action_map());
    EXPECT_EQ(TransferHandler::action_map().size(), 6u);
    Component c;
    TransferHandler::install_actions(c);
    // The second call must replace or skip the bindings: the size stays 6 and does not become 12.
    TransferHandler::install_actions(c);
    EXPECT_EQ(c.actionMap(Component::WhenAncestorOfFocused).size(), 6u);
}

TEST(InstallActions, OtherKeysAreLeftForOthers) {
    auto container = KRLib::make_ref<Component>();
    auto field = KRLib::make_ref<Component>();
    container->addChild(field);
    TransferHandler::install_actions(*container);
    // Starts as a copy of a bound key and changes just the character, so it is the letter alone
    // that keeps it from matching.
    KeyCode other = TransferHandler::default_copy_keycode;
    other.character = 'Q';
    KeyEvent e{field.get(), Event::KeyDown, false, other};
    field->callActions(e);
    EXPECT_FALSE(e.consumed);
}
