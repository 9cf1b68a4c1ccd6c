#pragma once
// `qxhost view`: the plug-in's own view, opened as a digital audio
// workstation opens it (the Cocoa view information names a bundle and a
// view-factory class; an object of that class makes the view for the
// instance), put into a window of the host, painted by the run loop and
// written out as a PNG image of the window's content. With "--x11" the
// window also shows on the X display, where it can be looked at and used
// for "--seconds". With MIDI (--midi, --notes), an input file (--input)
// or --midi-out the host renders while the window is up, as "render" does
// but at the pace of real time, so that a person can record, auto-sample
// or resample through the editor by hand.
#include "host/session.h"

#include <string>
#include <vector>

namespace qxhost {

// Uses -o, --x11, --seconds, --width and --height of the options, and
// those of the render that plays while the window is up.
void showView(Session& session, HostBundle const& bundle, Options const& options);

} // namespace qxhost
