#pragma once
// Turns the idle tick as the host does until a condition holds, with a
// generous bound for a busy machine.
#include "ui/idletask.h"

#include <chrono>
#include <thread>

namespace editorfixture {

template <class P>
bool turnIdleUntil(P condition) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        KRUi::IdleUpdater::shared().tick();
        std::this_thread::yield();
    }
    return true;
}

} // namespace editorfixture
