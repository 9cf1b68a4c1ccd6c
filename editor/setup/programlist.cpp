/*
 * Drives the performance and the program list with one template; a traits struct supplies what
 * differs, namely the bank's vector, the editor states and the commands. Buttons and cuts run the
 * editor's delete and duplicate commands, while a new name is an action that alters the item in
 * place. When the editor reports a change of the list, the model rebinds its selection to the
 * bank's vector first and then rebuilds the rows. The template's members are defined here, so the
 * two instantiations at the end are what other sources link to.
 */
#include "editor/setup/programlist.h"

#include "editor/commands/performancecommands.h"
#include "editor/commands/programdeletion.h"
#include "editor/core/replaceactions.h"
#include "ui/textedit.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace QX::Ui {

// Counts from 1 and pads to three digits: position 41 gives "042", while 999 gives "1000", as
// longer numbers are not cut.
std::ostream& operator<<(std::ostream& out, list_index i) {
    std::string digits = std::to_string(i.position < 0 ? 0 : i.position + 1);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return out << digits;
}

namespace {

using State = Editor::State;

// What differs between the two lists.
template <class T>
struct ListKind;
// The primary template has no body, so another item type fails to compile until it gets its own
// specialization. The state in list stands for changes of the vector, the one in item for changes
// within an item, such as its name.
template <>
struct ListKind<QX::Performance> {
    static constexpr char const* noun = "Performance";
    static constexpr State list = State::PerformanceList;
    static constexpr State item = State::Performance;
    static std::vector<PerformanceRef>& items(QX::Bank& b) { return b.performances; }
    static void remove(Editor& e, PerformanceRef const& p) { deletePerformance(e, p); }
    static void duplicate(Editor& e, PerformanceRef const& p) { duplicatePerformance(e, p); }
};
template <>
struct ListKind<QX::Program> {
    static constexpr char const* noun = "Program";
    static constexpr State list = State::ProgramList;
    static constexpr State item = State::Program;
    static std::vector<ProgramRef>& items(QX::Bank& b) { return b.programs; }
    static void remove(Editor& e, ProgramRef const& p) { deleteProgram(e, p); }
    static void duplicate(Editor& e, ProgramRef const& p) { duplicateProgram(e, p); }
};

// A cut from a bank list deletes its items as the remove button does, so
// slots that played a cut program play its neighbour and a cut active
// performance hands over to its neighbour, all in the one undo step.
template <class T, class Selection>
class ListTransfers final : public SelectionListTransferHandler<T, Selection> {
public:
    using SelectionListTransferHandler<T, Selection>::SelectionListTransferHandler;

protected:
    void cut(typename SelectionListTransferHandler<T, Selection>::Items const& gone) const override {
        Editor& editor = this->editor();
        // Opened before the first deletion and held to the end of the function, so that the
        // deletions below fall into this one step.
        Editing step(editor, State::Structure);
        auto const& items = ListKind<T>::items(editor.bank());
        for (T* item : gone) {
            // Searched anew for each item, because the deletion before it has changed the vector
            // and its positions. An item that is no longer there is passed over.
            auto const at = std::find_if(items.begin(), items.end(), [&](auto const& r) { return r.get() == item; });
            if (at != items.end()) ListKind<T>::remove(editor, *at);
        }
    }
};

// The faces of the button columns are toggle buttons.
constexpr KRUi::StyleFlags FaceFlags = KRUi::Button::Toggle;

template <class List>
KRLib::Ref<KRUi::Table> programlistTable(Editor& editor) {
    using Model = typename List::Model;
    auto model = std::make_shared<Model>(editor);
    auto columns = std::make_shared<KRUi::TableColumnModelAdaptor>(model);
    // The two button columns and the number column are held at NarrowWidth; the name column gets
    // no limit here.
    for (unsigned long c : {Model::Remove, Model::Duplicate, Model::Number})
        columns->limit(c, Model::NarrowWidth, Model::NarrowWidth, 0);
    return make_setup_table(model, std::move(columns), true);
}

} // namespace

// The columns must be added in the order of ColumnIndex, since the width limits address them by
// number.
template <class T>
SetupPanel::ProgramList<T>::Model::Model(Editor& editor)
    : SetupTableModel<ItemRef, Selection>(editor, ListKind<T>::items(editor.bank()), ListKind<T>::item) {
    this->button("remove", FaceFlags, [this](ItemRef const& item) { remove(item, true); }, State::Structure);
    this->button("duplicate", FaceFlags, [this](ItemRef const& item) { duplicate(item, true); }, State::Structure);
    this->shown(
        "#",
        [this](T const& x) {
            // The cell is given the item and not its row, so the number comes from a search by
            // address through the list. An item that is not found gets -1.
            auto const& l = this->list();
            auto const at = std::find_if(l.begin(), l.end(), [&](ItemRef const& r) { return r.get() == &x; });
            return KRUi::Value(list_index{at == l.end() ? -1 : std::int64_t(at - l.begin())});
        },
        State::Structure);

    Selection& selected = this->selection();
    auto naming = KRUi::make_get_set(
        [this]() -> std::string {
            T const* x = this->anchored();
            return x ? x->name : std::string();
        },
        [this](std::string const& name) {
            // The selection holds at most one row, so this renames one item or none.
            for (auto const& [position, item] : this->selection().indexed()) rename(item, name);
        });
    auto name = make_polled<KRUi::SimpleModel<decltype(naming)>>(editor, selected, std::move(naming));
    this->edited("Name", [](T const& x) { return KRUi::Value(x.name); },
                 KRLib::make_ref<KRUi::TextField>(name, 0u, KRUi::StyleFlags(0)), State::Structure);
}

template <class T>
void SetupPanel::ProgramList<T>::Model::remove(ItemRef const& item, bool pressed) {
    // The argument may refer to an element of the very vector the command changes; the copy keeps
    // the item alive and the reference valid meanwhile.
    if (pressed) ListKind<T>::remove(this->editor(), ItemRef(item));
}

template <class T>
void SetupPanel::ProgramList<T>::Model::duplicate(ItemRef const& item, bool pressed) {
    if (pressed) ListKind<T>::duplicate(this->editor(), ItemRef(item));
}

template <class T>
void SetupPanel::ProgramList<T>::Model::rename(ItemRef const& item, std::string const& name) {
    // Leaving here keeps an unchanged name from adding an empty undo step.
    if (!item || item->name == name) return;
    // Each way exchanges the names: a save that named the item after its
    // file between an undo and its redo keeps that name, as every other
    // step gives back the state it took away.
    auto other = std::make_shared<std::string>(name);
    // Renaming "A" to "B" starts with "B" in other. The first run leaves the item "B" and other
    // "A", undo swaps them back, and redo swaps again. The captured reference keeps the item alive
    // for as long as the action exists, even when it has left the list.
    auto exchange = [item, other] { std::swap(item->name, *other); };
    this->editor().run(std::make_unique<LambdaAction>(std::string("Rename ") + ListKind<T>::noun, ListKind<T>::item,
                                                      true, exchange, exchange));
}

// A change of the list rebinds the selection to it (keeping the row
// number while it is still a row) and rebuilds the rows.
template <class T>
void SetupPanel::ProgramList<T>::Model::onEditorEvent(Editor::Event const& e) {
    if (e.code == Editor::EditChange && e.state == ListKind<T>::list) {
        // Must come before structureChanged(), so that the rows are rebuilt with a selection that
        // already belongs to the current list.
        this->selection().reset(ListKind<T>::items(this->editor().bank()));
        this->structureChanged();
    }
    SetupTableModel<ItemRef, Selection>::onEditorEvent(e);
}

template <class T>
SetupPanel::ProgramList<T>::ProgramList(Editor& editor)
    : KRUi::ScrollPane(programlistTable<ProgramList>(editor), VerticalFlag) {
    styleclass("setup-panel");
    // Kept as a member as well, for transfers(). It stands first in the chain, ahead of the
    // table's default handler.
    transfers_ = KRLib::make_ref<ListTransfers<T, Selection>>(editor, model().selection());
    table().transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(
        std::vector<KRLib::Ref<KRUi::TransferHandler>>{transfers_, KRUi::Table::table_transfer_handler}));
}

template <class T>
SetupPanel::ProgramList<T>::~ProgramList() {
    // Runs before the members are destroyed, so the table is let go while transfers_ still exists.
    removeAllChildren();
}

template <class T>
KRUi::Table& SetupPanel::ProgramList<T>::table() const {
    return static_cast<KRUi::Table&>(*this->component());
}

template <class T>
typename SetupPanel::ProgramList<T>::Model& SetupPanel::ProgramList<T>::model() const {
    // Relies on the table still having the model that programlistTable() made for it.
    return static_cast<Model&>(*table().model());
}

// The header declares these two as extern. A further item type needs a ListKind specialization
// above and a line here.
template class SetupPanel::ProgramList<QX::Performance>;
template class SetupPanel::ProgramList<QX::Program>;

} // namespace QX::Ui
