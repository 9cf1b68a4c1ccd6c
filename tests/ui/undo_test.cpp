/*
 * Tests the undo queue: its limit, the order of undo and redo, the events it sends and what
 * happens when a step or listener calls back into it. The queue owns the steps pushed to it. Each
 * step writes its applying, undoing and destruction into a Log, so one list of lines shows order
 * and lifetime together. A Log must therefore be declared before the queue whose steps refer to
 * it.
 */
#include "ui/undo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace KRUi;

namespace undo_test {

struct Log {
    std::vector<std::string> lines;
    int alive = 0;
};

class Step : public Undo::Action {
public:
    Step(Log& log, std::string name) : log_(log), name_(std::move(name)) { ++log_.alive; }
    ~Step() override {
        --log_.alive;
        log_.lines.push_back("~" + name_);
    }
    void apply() override {
        log_.lines.push_back("apply " + name_);
        if (onApply) onApply();
    }
    void undo() override {
        log_.lines.push_back("undo " + name_);
        if (onUndo) onUndo();
    }
    std::string name() const override { return name_; }
    std::function<void()> onUndo, onApply;

private:
    Log& log_;
    std::string name_;
};

// Prints a code as its eight bytes, highest first, with a zero byte shown as '0': "UNDO", a zero
// and "ADD" become "UNDO0ADD".
std::string codeText(Event::Code c) {
    std::string s;
    for (int i = 7; i >= 0; --i) s += char((c >> (8 * i)) & 0xff) ? char((c >> (8 * i)) & 0xff) : '0';
    return s;
}

} // namespace undo_test

using namespace undo_test;

TEST(UndoQueue, HoldsItsLimit) {
    Log log;
    Undo::Queue q(20);
    // 21 steps for 20 places: the last push drops and destroys the oldest, "0", which leaves 20
    // alive.
    for (int i = 0; i < 21; ++i) q.push(std::make_unique<Step>(log, std::to_string(i)));
    EXPECT_EQ(q.size(), 20u);
    EXPECT_EQ(log.alive, 20);
    EXPECT_EQ(log.lines.back(), "~0");
    int undos = 0;
    while (q.hasUndo()) q.undo(), ++undos;
    EXPECT_EQ(undos, 20);

    // With no room the step is still announced, and the listener can read its name, but it is not
    // kept.
    Undo::Queue none(0);
    std::vector<std::string> seen;
    [[maybe_unused]] auto reg = none.listeners().add([&](Undo::QueueEvent const& e) { seen.push_back(codeText(e.code) + e.action->name()); });
    none.push(std::make_unique<Step>(log, "gone"));
    EXPECT_EQ(seen, (std::vector<std::string>{"UNDO0ADDgone"}));
    EXPECT_EQ(none.size(), 0u);
}

TEST(UndoQueue, UndoesAndRedoesInOrderWithNames) {
    Log log;
    Undo::Queue q(20);
    std::vector<std::string> seen;
    [[maybe_unused]] auto reg = q.listeners().add([&](Undo::QueueEvent const& e) {
        seen.push_back(codeText(e.code) + (e.action ? " " + e.action->name() : ""));
    });
    for (char const* n : {"A", "B", "C"}) q.push(std::make_unique<Step>(log, n));
    q.undo();
    EXPECT_EQ(q.undoName(), "B");
    EXPECT_EQ(q.redoName(), "C");
    q.undo();
    q.redo();
    EXPECT_EQ(q.undoName(), "B");
    // C is the step left to redo at this point. Pushing D destroys it, hence "~C" at the end of
    // the log.
    q.push(std::make_unique<Step>(log, "D"));
    EXPECT_FALSE(q.hasRedo());
    EXPECT_EQ(q.undoName(), "D");
    std::vector<std::string> const expected{"UNDO0ADD A", "UNDO0ADD B", "UNDO0ADD C", "UNDOUNDO C",
                                            "UNDOUNDO B", "UNDOREDO B", "UNDO0ADD D"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"undo C", "undo B", "apply B", "~C"}));
    q.clear();
    // Clearing a queue that is already empty sends its event again, so the two calls add two
    // entries.
    q.clear();
    EXPECT_EQ(seen.back(), "UNDOCLEA");
    EXPECT_EQ(seen.size(), expected.size() + 2);
    EXPECT_FALSE(q.hasUndo());
}

// Listeners of what comes hear of each undo and redo before its step runs,
// while the queue processes: an edit one makes waits for the step's end,
// and one that clears the queue stops the step.
TEST(UndoQueue, WhatComesIsToldBeforeTheStepRuns) {
    Log log;
    Undo::Queue q(20);
    std::function<void()> onComing;
    [[maybe_unused]] auto reg = q.coming().add([&](Undo::QueueEvent const& e) {
        log.lines.push_back("coming " + codeText(e.code) + " " + e.action->name() + (q.processing() ? " processing" : ""));
        // Takes the hook out before calling it, so it runs for one event and not for the later
        // ones.
        if (onComing) std::exchange(onComing, {})();
    });
    for (char const* n : {"A", "B"}) q.push(std::make_unique<Step>(log, n));
    q.undo();
    // The push is held back until A is undone. It then drops both steps left to redo, so "~B" and
    // "~A" follow "undo A".
    onComing = [&] { q.push(std::make_unique<Step>(log, "edit")); };
    q.undo();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"coming UNDOUNDO B processing", "undo B", "coming UNDOUNDO A processing",
                                                   "undo A", "~B", "~A"}));
    EXPECT_EQ(q.undoName(), "edit") << "the edit came after the step";
    log.lines.clear();
    q.undo();
    q.redo();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"coming UNDOUNDO edit processing", "undo edit",
                                                   "coming UNDOREDO edit processing", "apply edit"}));
    log.lines.clear();
    // The step is destroyed before its turn: "~edit" appears without an "undo edit".
    onComing = [&] { q.clear(); };
    q.undo();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"coming UNDOUNDO edit processing", "~edit"}));
    EXPECT_FALSE(q.hasUndo());
    EXPECT_FALSE(q.processing());
}

TEST(UndoQueue, NothingToDoSendsNothing) {
    Undo::Queue q(5);
    int events = 0;
    [[maybe_unused]] auto reg = q.listeners().add([&](Undo::QueueEvent const&) { ++events; });
    q.undo();
    q.redo();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(q.undoName(), "");
}

TEST(UndoQueue, NestedUndoDoesNotRecurse) {
    Log log;
    Undo::Queue q(5);
    q.push(std::make_unique<Step>(log, "A"));
    auto b = std::make_unique<Step>(log, "B");
    // The inner call does nothing while the queue is processing, so B alone is undone and A stays.
    b->onUndo = [&] { q.undo(); };
    q.push(std::move(b));
    q.undo();
    EXPECT_EQ(q.undoName(), "A");
    EXPECT_FALSE(q.processing());
}

TEST(UndoQueue, PushDuringUndoWaitsUntilTheStepEnds) {
    Log log;
    Undo::Queue q(5);
    q.push(std::make_unique<Step>(log, "A"));
    auto b = std::make_unique<Step>(log, "B");
    // A raw pointer that stays valid inside the hook, because the queue does not destroy the step
    // it is running.
    Step* running = b.get();
    b->onUndo = [&] {
        EXPECT_TRUE(q.processing());
        q.push(std::make_unique<Step>(log, "edit"));
        // The step that runs is still alive and still in the queue.
        EXPECT_EQ(running->name(), "B");
        log.lines.push_back("after push");
    };
    q.push(std::move(b));
    q.undo();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"undo B", "after push", "~B"}));
    EXPECT_EQ(q.undoName(), "edit");
    EXPECT_FALSE(q.hasRedo());

    auto c = std::make_unique<Step>(log, "C");
    // A push during a redo waits in the same way: it goes in after C has been applied and so lies
    // on top.
    c->onApply = [&] { q.push(std::make_unique<Step>(log, "during redo")); };
    q.push(std::move(c));
    q.undo();
    q.redo();
    EXPECT_EQ(q.undoName(), "during redo");
}

TEST(UndoQueue, ThrowingUndoRestoresTheState) {
    Log log;
    Undo::Queue q(5);
    auto a = std::make_unique<Step>(log, "A");
    // The step counts as undone although it threw: it moves to the redo side, and the queue is
    // ready for further calls.
    a->onUndo = [] { throw std::runtime_error("broken"); };
    q.push(std::move(a));
    EXPECT_THROW(q.undo(), std::runtime_error);
    EXPECT_FALSE(q.processing());
    EXPECT_FALSE(q.hasUndo());
    EXPECT_TRUE(q.hasRedo());
}
