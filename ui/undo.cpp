#include "ui/undo.h"

#include <utility>

namespace KRUi::Undo {

Queue::Queue(std::uint64_t limit) : limit_(limit) {}

Queue::~Queue() {
    while (!actions_.empty()) actions_.pop_back();
}

template <class Step>
void Queue::run(State s, Step step) {
    State const was = std::exchange(state_, s);
    struct Restore {
        Queue& q;
        State was;
        ~Restore() { q.state_ = was; }
    };
    {
        Restore restore{*this, was};
        step();
    }
    if (state_ == Idle) flushDeferred();
}

void Queue::undo() {
    if (position_ == 0 || state_ == Undoing) return;
    run(Undoing, [this] {
        Action* a = actions_[position_ - 1].get();
        coming_.notify(QueueEvent{this, Undone, a});
        if (position_ == 0 || actions_[position_ - 1].get() != a) return; // cleared by a listener
        --position_;
        a->undo();
        listeners_.notify(QueueEvent{this, Undone, a});
    });
}

void Queue::redo() {
    if (position_ >= actions_.size() || state_ == Undoing) return;
    run(Redoing, [this] {
        Action* a = actions_[position_].get();
        coming_.notify(QueueEvent{this, Redone, a});
        if (position_ >= actions_.size() || actions_[position_].get() != a) return; // cleared by a listener
        ++position_;
        a->apply();
        listeners_.notify(QueueEvent{this, Redone, a});
    });
}

void Queue::push(std::unique_ptr<Action> action) {
    if (!action) return;
    if (processing()) {
        deferred_.push_back(std::move(action));
        return;
    }
    flushDeferred(); // left by a step that threw
    add(std::move(action));
}

void Queue::add(std::unique_ptr<Action> action) {
    while (actions_.size() > position_) actions_.pop_back();
    actions_.push_back(std::move(action));
    position_ = actions_.size();
    listeners_.notify(QueueEvent{this, Added, actions_.back().get()});
    if (actions_.size() > limit_) {
        actions_.erase(actions_.begin(), actions_.begin() + std::ptrdiff_t(actions_.size() - limit_));
        position_ = actions_.size();
    }
}

void Queue::flushDeferred() {
    // Pushes of the step that just ended, in order; one of them may push again.
    while (!deferred_.empty() && state_ == Idle) {
        auto next = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        add(std::move(next));
    }
}

void Queue::clear() {
    while (!actions_.empty()) actions_.pop_back();
    position_ = 0;
    listeners_.notify(QueueEvent{this, Cleared, nullptr});
}

std::string Queue::undoName() const { return position_ > 0 ? actions_[position_ - 1]->name() : std::string(); }

std::string Queue::redoName() const { return position_ < actions_.size() ? actions_[position_]->name() : std::string(); }

} // namespace KRUi::Undo
