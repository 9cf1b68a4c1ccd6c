#pragma once
// The two threads of a host: the audio thread pulls the blocks of a render
// while the main thread turns its run loop, so what the plug-in leaves to
// the main thread (timers, idle tasks, deferred frees) runs as it does in a
// digital audio workstation. The two take turns: between two blocks the
// audio thread hands the main thread one pass of its run loop (what is due
// runs, nothing waits) and goes on when that pass is over, so a render
// comes out the same at every run.
#include <functional>

namespace qxhost {

// What the work calls between blocks.
using Turn = std::function<void()>;

// Runs `work` on a thread of its own while the calling thread serves the
// turns it asks for; returns when the work is done and rethrows what it
// threw.
void renderAside(std::function<void(Turn const& turn)> const& work);

// One pass of the calling thread's run loop in the default mode.
void turnRunLoop();

} // namespace qxhost
