#pragma once
// The bounded history behind Undo and Redo. The queue owns its actions,
// runs them and tells its listeners about every change. An action pushed
// while an undo or redo runs (an edit made by the step itself) waits until
// that step has ended, so the running action is never destroyed under
// itself. Main thread only.
#include "foundation/notifications.h"
#include "ui/baseobject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KRUi::Undo {

class Action {
public:
    virtual ~Action() = default;
    virtual void apply() = 0;
    virtual void undo() = 0;
    virtual std::string name() const = 0;
};

class Queue;

struct QueueEvent {
    Queue* sender = nullptr;
    Event::Code code = 0;
    Action* action = nullptr; // null for "UNDOCLEA"
};

class Queue {
public:
    static constexpr Event::Code Undone = Event::code("UNDOUNDO");
    static constexpr Event::Code Redone = Event::code("UNDOREDO");
    static constexpr Event::Code Cleared = Event::code("UNDOCLEA");
    static constexpr Event::Code Added = 0x554E444F00414444ull; // "UNDO", a zero byte, "ADD"
    enum State : std::uint8_t { Idle = 0, Undoing = 1, Redoing = 2 };
    using Listeners = KRLib::Notifications<QueueEvent const&>;

    explicit Queue(std::uint64_t limit);
    Queue(Queue const&) = delete;
    Queue& operator=(Queue const&) = delete;
    virtual ~Queue();

    bool hasUndo() const noexcept { return position_ > 0; }
    bool hasRedo() const noexcept { return position_ < actions_.size(); }
    bool processing() const noexcept { return state_ != Idle; }
    void undo();
    void redo();
    void push(std::unique_ptr<Action> action);
    void clear();
    std::string undoName() const;
    std::string redoName() const;
    std::size_t size() const noexcept { return actions_.size(); }
    std::uint64_t limit() const noexcept { return limit_; }
    Listeners& listeners() noexcept { return listeners_; }
    // Told of a step with the code of its undo or redo before the step
    // runs, while the queue reports processing: a listener takes back what
    // the step's exchange must not find, and an edit it makes waits as the
    // step's own do.
    Listeners& coming() noexcept { return coming_; }

private:
    template <class Step>
    void run(State s, Step step);
    void add(std::unique_ptr<Action> action);
    void flushDeferred();

    std::uint64_t limit_;
    State state_ = Idle;
    std::vector<std::unique_ptr<Action>> actions_;
    std::size_t position_ = 0;
    Listeners listeners_, coming_;
    std::vector<std::unique_ptr<Action>> deferred_;
};

} // namespace KRUi::Undo
