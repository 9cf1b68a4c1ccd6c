/*
 * Runs the editor's transactions. Opening a state records snapshot actions in a pending list,
 * commands add their own, and closing the last open state hands the list to finish, which prunes
 * it and pushes at most one step onto the undo queue. Editing ties this to a scope and remembers
 * how long the list was when it began, so that cancel can unwind just its own part.
 */
#include "editor/core/editing.h"

#include "editor/core/editorimpl.h"

#include <algorithm>
#include <utility>

namespace QX::Ui {

std::atomic<std::uint64_t> Editor::deleted_actions{0};

// Relaxed order is enough for a bare count: it loses no increments, but orders no other memory
// between threads.
Editor::Action::~Action() { deleted_actions.fetch_add(1, std::memory_order_relaxed); }

Editor::Impl::Actions::Actions(Editor& editor, std::vector<std::unique_ptr<Editor::Action>> actions,
                               std::string name)
    : editor_(editor), actions_(std::move(actions)), name_(std::move(name)) {}

void Editor::Impl::Actions::apply() {
    for (auto& a : actions_) {
        a->apply();
        a->notify(editor_);
    }
}

// Goes backwards, since a later action may have been recorded on top of what an earlier one did.
void Editor::Impl::Actions::undo() {
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        (*it)->undo();
        (*it)->notify(editor_);
    }
}

// An unnamed group borrows the name of its first action, and an empty one returns the empty name.
std::string Editor::Impl::Actions::name() const {
    if (!name_.empty() || actions_.empty()) return name_;
    return actions_.front()->name();
}

// Turns the pending actions into one undo step and returns whether there was one. On false nothing
// has been notified, and endEdit relies on that to send the change event itself.
bool Editor::Impl::finish() {
    // Every action is asked, also after an earlier one was dropped: prune
    // is where they do their last bookkeeping.
    std::vector<std::unique_ptr<Editor::Action>> kept;
    kept.reserve(pending.size());
    for (auto& a : pending)
        if (!a->prune()) kept.push_back(std::move(a));
    pending.clear();
    if (kept.empty()) {
        logger.debug("No changes");
        // Otherwise the next transaction would inherit this name, as beginEdit sets one just while
        // it is empty.
        name.clear();
        waveContext->gc();
        return false;
    }
    logger.debug("Adding {} undo actions", kept.size());
    // Has to come before the actions are moved into the step below.
    for (auto& a : kept) a->notify(editor);
    std::unique_ptr<KRUi::Undo::Action> step;
    // A lone action without a transaction name is pushed as it is; a name needs the Actions
    // wrapper to carry it, even around a single action.
    if (kept.size() > 1 || !name.empty()) {
        step = std::make_unique<Actions>(editor, std::move(kept), std::exchange(name, std::string()));
    } else {
        step = std::move(kept.front());
    }
    queue.push(std::move(step));
    changed();
    return true;
}

void Editor::beginEdit(State state, std::string_view name) {
    Impl& d = *impl_;
    // Structure is counted: of two nested begins the first notifies and snapshots, and of the two
    // ends the second closes it.
    if (state == State::Structure && d.structural++ != 0) return;
    // The state counts as open before createUndo runs, so a snapshot that throws leaves it open
    // and the caller has to end it.
    d.open.insert(state);
    // The first non-empty name given in a transaction names the whole step.
    if (d.name.empty()) d.name = std::string(name);
    d.logger.debug("Begin edit {} ({})", int(state), name);
    notify(state, EditBegin);
    createUndo(state);
}

void Editor::beginEdit(States states, std::string_view name) {
    for (State s : states) beginEdit(s, name);
}

void Editor::endEdit(State state) {
    Impl& d = *impl_;
    if (state == State::Structure && --d.structural != 0) return;
    d.open.erase(state);
    notify(state, EditEnd);
    d.logger.debug("End edit {}", int(state));
    if (!d.open.empty()) {
        notify(state, EditChange);
        return;
    }
    // When finish kept actions, their own notify calls have told the views; with none kept, this
    // event is what reports the end.
    if (!d.finish()) notify(state, EditChange);
}

void Editor::endEdit(States states) {
    std::vector<State> order(states.begin(), states.end());
    // Closes in the reverse of the opening order, so the states nest.
    for (auto it = order.rbegin(); it != order.rend(); ++it) endEdit(*it);
}

void Editor::add(std::unique_ptr<Action> action) {
    if (action) impl_->pending.push_back(std::move(action));
}

// Unlike add, this makes the change itself. Inside a transaction the action waits in the pending
// list; outside one it is finished at once.
void Editor::run(std::unique_ptr<Action> action) {
    if (!action) return;
    action->run();
    action->notify(*this);
    add(std::move(action));
    if (impl_->open.empty()) impl_->finish();
}

void Editor::notify(State state, Code code) { impl_->events.notify(Event{this, code, state}); }

void Editor::notify(States states, Code code) {
    for (State s : states) notify(s, code);
}

void Editor::notify() { notify(State::Structure, EditChange); }

std::size_t Editor::recorded() const { return impl_->pending.size(); }

void Editor::revert(std::size_t mark) {
    auto& pending = impl_->pending;
    // With five actions pending and a mark of 3, the fifth and then the fourth are taken back and
    // three stay. Each leaves the list before it reverts, so the list no longer holds it while its
    // revert and notify run.
    while (pending.size() > mark) {
        std::unique_ptr<Action> a = std::move(pending.back());
        pending.pop_back();
        a->revert();
        a->notify(*this);
    }
}

bool Editor::editing() const { return !impl_->open.empty(); }

// Refuses while the queue is undoing or redoing, and while one of the item states below is open.
// Open list states, such as ProgramList, do not refuse.
bool Editor::canModifySets() const {
    Impl const& d = *impl_;
    if (d.queue.processing()) return false;
    if (d.open.empty()) return true;
    for (State s : {State::Performance, State::Slot, State::Program, State::Group, State::Sound, State::Region,
                    State::Wave, State::Loop, State::Reserved15})
        if (d.open.contains(s)) return false;
    return true;
}

Editing::Editing(Editor& editor, Editor::State state, std::string_view name)
    : Editing(editor, Editor::States{state}, name) {}

Editing::Editing(Editor& editor, Editor::States states, std::string_view name)
    : editor_(&editor), states_(states), mark_(editor.recorded()) {
    // A snapshot that fails leaves its state open; close what was opened,
    // the failing state included, so the transaction ends with what it has.
    Editor::States opened;
    try {
        for (Editor::State s : states) {
            // Noted before the call because a failing beginEdit has already opened the state. The
            // destructor does not run for a constructor that throws, so the handler has to close
            // these.
            opened.insert(s);
            editor.beginEdit(s, name);
        }
    } catch (...) {
        editor.endEdit(opened);
        throw;
    }
}

Editing::Editing(Editing&& o) noexcept
    : editor_(std::exchange(o.editor_, nullptr)), states_(o.states_), mark_(o.mark_) {}

// Ends the edit held so far, which may push its undo step, before taking over the other one; the
// source is left empty and its destructor does nothing.
Editing& Editing::operator=(Editing&& o) {
    if (this == &o) return *this;
    if (Editor* e = std::exchange(editor_, nullptr)) e->endEdit(states_);
    editor_ = std::exchange(o.editor_, nullptr);
    states_ = o.states_;
    mark_ = o.mark_;
    return *this;
}

Editing::~Editing() {
    if (editor_) editor_->endEdit(states_);
}

void Editing::notify() {
    if (editor_) editor_->notify(states_, Editor::EditEdit);
}

// The pointer is cleared first, so the destructor does not close the edit a second time. The mark
// was taken before the states opened, so the revert also drops their snapshots, and endEdit then
// finds nothing of this edit to keep.
void Editing::cancel() {
    Editor* e = std::exchange(editor_, nullptr);
    if (!e) return;
    e->revert(mark_);
    e->endEdit(states_);
}

} // namespace QX::Ui
