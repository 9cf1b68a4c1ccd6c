#pragma once
// The editor over an instance for the bank-level command tests: a short
// text of the bank's lists (what a person reads in a failing case) and a
// check that undo gives back exactly the bank that was there and redo the
// one the command made.
#include "tests/editor/editorfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace bankcommands_fixture {

// "Main*[Sines@0 Second@1] Other[Second@1] | Sines Second": each
// performance (the active one starred) with its slots' programs and
// channel indices, then the programs.
inline std::string lists(QX::Bank const& bank) {
    std::string out;
    for (auto const& p : bank.performances) {
        if (!out.empty()) out += ' ';
        out += p->name;
        if (p.get() == bank.current.get()) out += '*';
        out += '[';
        for (std::size_t i = 0; i < p->slots.size(); ++i) {
            if (i) out += ' ';
            auto const& s = *p->slots[i];
            out += (s.program->active() ? s.program->name : std::string("-")) + "@" + std::to_string(s.channel);
        }
        out += ']';
    }
    if (!bank.current->active()) out += out.empty() ? "no active" : " no active";
    out += " |";
    for (auto const& p : bank.programs) out += " " + p->name;
    return out;
}

// Runs the command as one undo step, then checks that undo gives back the
// bank as it was and redo the bank the command made.
template <class Command>
std::string roundTrip(QX::Ui::Editor& editor, QX::Bank& bank, Command&& command) {
    const editorfixture::BankImage before(bank);
    const std::size_t steps = editor.queue().size();
    command();
    const std::string after = lists(bank);
    const editorfixture::BankImage made(bank);
    EXPECT_EQ(editor.queue().size(), steps + 1) << "one undo step: " << after;
    editor.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(bank)), "") << "after undo of " << after;
    editor.queue().redo();
    EXPECT_EQ(made.difference(editorfixture::BankImage(bank)), "") << "after redo of " << after;
    EXPECT_EQ(lists(bank), after);
    return after;
}

} // namespace bankcommands_fixture
