#pragma once
// The group list and the key switch editor of the editor rig's first slot,
// in windows of the built-in look, driven as a user drives them. The
// program gets a third group, so that several groups can be selected, and
// notes are rendered through the instance to hear what an edit changed.
#include "editor/groups/grouplist.h"
#include "editor/groups/grouptable.h"
#include "editor/groups/keyswitcheditor.h"
#include "tests/editor/mapping/regionlistfixture.h"
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

namespace groupsfixture {

using KRUi::Cell;
using KRUi::Point;
using KRUi::Rect;
using GroupModel = QX::Ui::GroupList::GroupModel;
using regionlistfixture::TableDriver;
using Texts = std::vector<std::string>;

struct GroupsSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    std::vector<QX::GroupRef>& groups = slot.program().groups;

    GroupsSetup() {
        auto third = KRLib::make_ref<QX::Group>(groups[0]->soundParams);
        third->name = "third";
        groups.push_back(third);
        slot.groups.reset(groups);
    }
    KRUi::Undo::Queue& queue() const { return rig.editor().queue(); }
    // The loudest sample of a note of the key, held for a moment.
    float play(int key) {
        rig.left.clear();
        rig.send({enginefixture::on(key, 100)});
        rig.render(16);
        rig.send({enginefixture::off(key)});
        rig.render(40);
        return enginefixture::peak(rig.left, 0, 512 * 16);
    }
};

struct GroupListSetup : GroupsSetup {
    WidgetWindow win{Point(900, 160)};
    KRLib::Ref<QX::Ui::GroupList> list = KRLib::make_ref<QX::Ui::GroupList>(slot);

    GroupListSetup() {
        win.put(list, Rect(0, 0, 900, 160));
        win.open();
        win.run();
    }
    GroupModel& model() const { return *list->model(); }
    TableDriver driver() { return TableDriver{win, list->table()}; }
};

} // namespace groupsfixture
