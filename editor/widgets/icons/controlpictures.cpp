// The pictures of the editor's controls, drawn by the build into the
// bundle's resources as pictures/NAME.png and pictures/NAME@2x.png, in the
// shape notation of shapes.h on a grid of one unit a pixel at 1x.
//
// A picture of the kind States is one drawing shown in three frames, top to
// bottom: normal, under the pointer and pressed or on (the default skin
// names them "url(pictures/NAME@?x.png?oa)"), its ink light on the dark
// face and dark on the lit face of a pressed or switched-on control. A
// picture of the kind Frames holds its frames as written, one after each
// line "|", for displays that show one frame of several. A picture of the
// kind Bare stands on no face of its own: its three state frames keep a
// light ink. A picture of the kind Columns is the States picture of rows
// written before it, turned over onto its columns.
#include "editor/widgets/icons/shapes.h"
#include "plugin/dsp/curve.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Kind { States, Bare, Frames, Columns };

struct Picture {
    char const* name;
    Kind kind;
    double width, height;
    char const* shapes;
};

// The inks of the default skin: a control's picture, lit under the pointer,
// dark on the accent face it has when pressed or on.
constexpr KRUi::Color Ink(0xC9, 0xCE, 0xD6), Over(0xFF, 0xFF, 0xFF), On(0x17, 0x19, 0x1E);
constexpr KRUi::Color Accent(0xE8, 0xA3, 0x3D);

// Shared drawings.
#define QX_SAVE "S 2.5 2.5 13.5 13.5 1.5 1.4\nB 5.5 3 10.5 6.5\nS 5 9.5 11 13.5 0.5 1.2"
#define QX_NEW "L 1.8 8 3.5 8 12.5\nL 1.8 3.5 8 12.5 8"
#define QX_DUPLICATE "S 2.5 2.5 10 10 1.5 1.4\nS 6 6 13.5 13.5 1.5 1.4\nL 1.4 9.75 8 9.75 11.5\nL 1.4 8 9.75 11.5 9.75"
#define QX_DELETE                                                                                                     \
    "L 1.4 3 4.5 13 4.5\nL 1.4 6.5 4.5 6.5 2.8 9.5 2.8 9.5 4.5\nS 4.5 6.5 11.5 13.5 1.2 1.4\nL 1.2 7 8.5 7 11.5\n"   \
    "L 1.2 9 8.5 9 11.5"
#define QX_LOAD "L 1.4 2.5 12.5 2.5 3.5 6.5 3.5 8 5 12.5 5 12.5 7\nP 2.5 13 4.6 7.5 15 7.5 12.9 13"
#define QX_PLAY "P 5 3.5 13 8 5 12.5"
#define QX_MUTE "T 8 8 11 M"
#define QX_SOLO "T 8 8 11 S"

Picture const pictures[] = {
    // Commands of the head bar, the slot strip and the panels' toolbars.
    {"new", Kind::States, 16, 16, QX_NEW},
    {"duplicate", Kind::States, 16, 16, QX_DUPLICATE},
    {"delete", Kind::States, 16, 16, QX_DELETE},
    {"load", Kind::States, 16, 16, QX_LOAD},
    {"save", Kind::States, 16, 16, QX_SAVE},
    {"save-as", Kind::States, 16, 16,
     "S 1.5 1.5 10.5 10.5 1.2 1.3\nB 4 2 8 4.5\nS 3.8 6.8 8.2 10 0.4 1.1\nL 1.6 9.5 14.5 14.5 9.5\nL 1.2 9.5 14.5 "
     "9.8 12.8\nL 1.2 9.5 14.5 11.2 14.2"},
    {"clear", Kind::States, 16, 16, "O 8 8 5.5 1.6\nL 1.6 4.2 11.8 11.8 4.2"},
    {"kill-all", Kind::States, 16, 16,
     "L 1.4 5.5 2 10.5 2 14 5.5 14 10.5 10.5 14 5.5 14 2 10.5 2 5.5 5.5 2\nL 1.8 8 4.8 8 8.8\nC 8 11.4 1.1"},
    {"undo", Kind::States, 16, 16,
     "L 1.6 4 6.5 10 6.5\nA 10 9.5 3 270 450 1.6\nL 1.6 10 12.5 6 12.5\nL 1.6 6.5 3.5 3.5 6.5 6.5 9.5"},
    {"redo", Kind::States, 16, 16,
     "L 1.6 12 6.5 6 6.5\nA 6 9.5 3 90 270 1.6\nL 1.6 6 12.5 10 12.5\nL 1.6 9.5 3.5 12.5 6.5 9.5 9.5"},
    {"midi-select", Kind::States, 16, 16,
     "O 8 8 6 1.4\nC 4.6 8.8 0.9\nC 11.4 8.8 0.9\nC 5.6 5.4 0.9\nC 10.4 5.4 0.9\nC 8 4.3 0.9\nB 7 12.2 9 14"},
    {"action-menu", Kind::States, 16, 16, "L 1.6 3 4.5 13 4.5\nL 1.6 3 8 13 8\nL 1.6 3 11.5 13 11.5"},
    {"boost", Kind::States, 16, 16, "L 1.6 8 13 8 3.5\nL 1.6 4 7.5 8 3.5 12 7.5\nL 1.4 3 13.5 13 13.5"},
    {"play", Kind::States, 16, 16, QX_PLAY},
    // Toggles of slots, groups and effects.
    {"mute", Kind::States, 16, 16, QX_MUTE},
    {"solo", Kind::States, 16, 16, QX_SOLO},
    {"pre-fader", Kind::States, 22, 16, "T 11 8 8 PRE"},
    {"power", Kind::States, 16, 16, "A 8 8.8 5 -50 230 1.6\nL 1.6 8 2.5 8 8"},
    {"loop", Kind::States, 16, 16,
     "L 1.5 3 10 3 5 11 5\nP 10.5 2.5 13.5 5 10.5 7.5\nL 1.5 13 6 13 11 5 11\nP 5.5 8.5 2.5 11 5.5 13.5"},
    {"overlay", Kind::States, 16, 16,
     "A 4.5 6.5 2.5 180 360 1.3\nA 9.5 6.5 2.5 0 180 1.3\nA 6.5 10 2.5 180 360 1.3\nA 11.5 10 2.5 0 180 1.3"},
    {"beat", Kind::States, 16, 16, "L 1.3 1.5 8 3.5 8 4.5 2.5 5.5 13.5 6.5 8 8.5 8 9.5 4.5 10.5 11.5 11.5 8 14.5 8"},
    {"evenly", Kind::States, 16, 16, "S 1.5 3.5 14.5 12.5 1 1.2\nL 1.2 5.8 3.5 5.8 12.5\nL 1.2 10.2 3.5 10.2 12.5"},
    {"browse", Kind::States, 16, 16, "C 4 9.5 1.3\nC 8 9.5 1.3\nC 12 9.5 1.3"},
    {"expand-all", Kind::States, 16, 16, "L 1.6 4 3.5 8 7.5 12 3.5\nL 1.6 4 8.5 8 12.5 12 8.5"},
    {"check-mark", Kind::States, 16, 16, "L 1.8 3.5 8.5 6.5 11.5 12.5 4.5"},
    {"freeze", Kind::States, 16, 16,
     "L 1.4 8 2 8 14\nL 1.4 2.8 5 13.2 11\nL 1.4 2.8 11 13.2 5\nL 1.2 6 2.8 8 4.5 10 2.8\nL 1.2 6 13.2 8 11.5 10 "
     "13.2"},
    {"keyboard", Kind::States, 16, 16,
     "S 1.5 3.5 14.5 12.5 1 1.2\nB 4.2 3.5 5.6 9\nB 7.3 3.5 8.7 9\nB 10.4 3.5 11.8 9"},
    // The sampler's switches.
    {"record", Kind::States, 16, 16, "C 8 8 4.5"},
    {"threshold", Kind::States, 16, 16, "L 1.5 1.5 13 5 13 7.5 3 10 13 14.5 13\nL 1 1.5 6.5 14.5 6.5"},
    {"transport", Kind::States, 16, 16, "S 1.5 3 14.5 13 1.5 1.2\nP 6 5.5 11.5 8 6 10.5"},
    {"listen", Kind::States, 16, 16, "A 8 9.5 5.5 180 360 1.5\nR 2 9 5 14 1\nR 11 9 14 14 1"},
    {"mono", Kind::States, 16, 16, "O 8 8 4.5 1.5"},
    {"detect-pitch", Kind::States, 16, 16, "L 1.4 5.5 2 5.5 8 8 10.5 10.5 8 10.5 2\nL 1.6 8 10.5 8 14.5"},
    {"midi-cc", Kind::States, 16, 16, "T 8 8 8 CC"},
    {"layout-samples", Kind::States, 16, 16,
     "R 2 3 5.5 8 0.8\nR 6.5 3 9.5 8 0.8\nR 10.5 3 14 8 0.8\nS 1.5 10 14.5 14.5 0.5 1.1"},
    // The wave matrix's rows, each drawn once and turned onto the columns.
    {"delete-rows", Kind::States, 16, 16,
     "B 1.5 2.5 9.5 4.5\nB 1.5 7 9.5 9\nB 1.5 11.5 9.5 13.5\nL 1.5 11.5 6 14.5 9\nL 1.5 14.5 6 11.5 9"},
    {"delete-columns", Kind::Columns, 16, 16, ""},
    {"reverse-rows", Kind::States, 16, 16,
     "B 1.5 2.5 9.5 4.5\nB 1.5 7 9.5 9\nB 1.5 11.5 9.5 13.5\nL 1.4 13 2.5 13 13.5\nL 1.4 11 4.5 13 2.5 15 4.5\nL "
     "1.4 11 11.5 13 13.5 15 11.5"},
    {"reverse-columns", Kind::Columns, 16, 16, ""},
    {"rotate-rows", Kind::States, 16, 16,
     "B 1.5 2.5 9.5 4.5\nB 1.5 7 9.5 9\nB 1.5 11.5 9.5 13.5\nA 12.5 8 2.5 -90 160 1.3\nP 10.5 4 13.3 5.5 13.3 "
     "2.5"},
    {"rotate-columns", Kind::Columns, 16, 16, ""},
    {"swap-rows", Kind::States, 16, 16,
     "B 1.5 2 14.5 5\nB 1.5 11 14.5 14\nL 1.3 5.5 6.5 10.5 9.5\nL 1.3 10.5 6.5 5.5 9.5"},
    {"swap-columns", Kind::Columns, 16, 16, ""},
    {"distribute-rows", Kind::States, 16, 16,
     "B 5 2 14.5 4\nB 5 7 14.5 9\nB 5 12 14.5 14\nL 1.2 2.5 3 2.5 13\nL 1.2 1.5 3 3.5 3\nL 1.2 1.5 8 3.5 8\nL 1.2 "
     "1.5 13 3.5 13"},
    {"distribute-columns", Kind::Columns, 16, 16, ""},
    // The region map's tools.
    {"map-fixed", Kind::States, 16, 16, "S 3.5 7.5 12.5 13.5 1 1.4\nA 8 7.5 2.8 180 360 1.4\nC 8 10.5 1.1"},
    {"map-velocity", Kind::States, 16, 16, "P 2.5 13 13.5 13 13.5 3"},
    {"map-inverse", Kind::States, 16, 16, "P 2.5 3 13.5 13 2.5 13"},
    {"map-automap", Kind::States, 16, 16, "T 8 8 11 A"},
    {"align-low-key", Kind::States, 16, 16, "L 1.8 3 2.5 3 13.5\nR 5.5 4 11 7 0.8\nR 5.5 9 13.5 12 0.8"},
    {"align-high-key", Kind::States, 16, 16, "L 1.8 13 2.5 13 13.5\nR 5 4 10.5 7 0.8\nR 2.5 9 10.5 12 0.8"},
    {"align-low-vel", Kind::States, 16, 16, "L 1.8 2.5 13 13.5 13\nR 4 5.5 7 11 0.8\nR 9 2.5 12 11 0.8"},
    {"align-high-vel", Kind::States, 16, 16, "L 1.8 2.5 3 13.5 3\nR 4 5 7 10.5 0.8\nR 9 5 12 13.5 0.8"},
    {"all-groups", Kind::States, 16, 16, "S 2 2 9 9 1 1.3\nS 7 7 14 14 1 1.3\nS 4.5 4.5 11.5 11.5 1 1.3"},
    {"toggle-grid", Kind::States, 16, 16,
     "S 2.5 2.5 13.5 13.5 0.5 1.2\nL 1.2 6.2 2.5 6.2 13.5\nL 1.2 9.8 2.5 9.8 13.5\nL 1.2 2.5 6.2 13.5 6.2\nL 1.2 2.5 "
     "9.8 13.5 9.8"},
    {"zoom-in", Kind::States, 16, 16, "O 7 7 4.5 1.5\nL 2 10.5 10.5 14 14\nL 1.4 5 7 9 7\nL 1.4 7 5 7 9"},
    {"zoom-out", Kind::States, 16, 16, "O 7 7 4.5 1.5\nL 2 10.5 10.5 14 14\nL 1.4 5 7 9 7"},
    {"zoom-fit", Kind::States, 16, 16,
     "L 1.5 2.5 6 2.5 2.5 6 2.5\nL 1.5 10 2.5 13.5 2.5 13.5 6\nL 1.5 13.5 10 13.5 13.5 10 13.5\nL 1.5 6 13.5 2.5 "
     "13.5 2.5 10"},
    // The curve editor.
    {"smooth", Kind::States, 16, 16, "A 5 8 3 180 360 1.6\nA 11 8 3 0 180 1.6"},
    {"rotate-left", Kind::States, 16, 16, "A 8 8.5 5 -60 200 1.6\nP 1.5 6.5 6 5.6 3.2 10"},
    {"rotate-right", Kind::States, 16, 16, "A 8 8.5 5 -20 240 1.6\nP 14.5 6.5 10 5.6 12.8 10"},
    // The preset bars.
    {"preset-new", Kind::States, 16, 16, QX_NEW},
    {"preset-save", Kind::States, 16, 16, QX_SAVE},
    {"preset-erase", Kind::States, 16, 16, "L 1.8 4 4 12 12\nL 1.8 12 4 4 12"},
    // The file browser's row.
    {"fold", Kind::Bare, 16, 16, "L 1.6 8 4 4 8 8 12\nL 1.6 12.5 4 8.5 8 12.5 12"},
    {"up", Kind::States, 16, 16, "L 1.6 8 13 8 3.5\nL 1.6 4 7.5 8 3.5 12 7.5"},
    {"favourite", Kind::States, 16, 16,
     "P 8 1.8 9.6 6.1 14.2 6.3 10.6 9.1 11.8 13.6 8 11 4.2 13.6 5.4 9.1 1.8 6.3 6.4 6.1"},
    {"auto", Kind::States, 26, 16, "T 13 8 8 AUTO"},
    {"preview", Kind::States, 16, 16,
     "P 2.5 6 5.5 6 9 3 9 13 5.5 10 2.5 10\nA 9 8 3 -50 50 1.3\nA 9 8 5.5 -50 50 1.3"},
    // Step cells of the wave table.
    {"wave-back", Kind::States, 12, 12, "P 8.5 2.5 8.5 9.5 3 6"},
    {"wave-forward", Kind::States, 12, 12, "P 3.5 2.5 3.5 9.5 9 6"},
    // The sound panel's tabs.
    {"sound-tab-close", Kind::States, 12, 12, "L 1.4 3.5 3.5 8.5 8.5\nL 1.4 8.5 3.5 3.5 8.5"},
    // Shapes of the low-frequency oscillator, one frame each in the order of
    // its shape numbers: sine, triangle, sawtooth, square, exponent.
    {"lfo-shape", Kind::Frames, 24, 16,
     "A 7 8 4.5 180 360 1.5\nA 16 8 4.5 0 180 1.5\n|\n"
     "L 1.5 2.5 12 7 4 16 12 21.5 4\n|\n"
     "L 1.5 2.5 12 11 4 11 12 20 4 20 12\n|\n"
     "L 1.5 2.5 12 2.5 4 8 4 8 12 14 12 14 4 20 4 20 12 21.5 12\n|\n"
     "L 1.5 2.5 12 7 11.6 10 10.6 12.5 8.8 14.5 6.8 16 4.5 16 12 21.5 12"},
    // The layout of an output bus: mono, then stereo.
    {"output-type", Kind::Frames, 20, 16, "O 10 8 4.5 1.5\n|\nO 7.5 8 4.5 1.5\nO 12.5 8 4.5 1.5"},
    // MIDI activity: quiet, then a note in.
    {"activity", Kind::Frames, 12, 12, "K #2b3039\nC 6 6 3.5\nK #6a7384\nO 6 6 3.5 1\n|\nK accent\nC 6 6 3.5\nK #ffffff60\nC 5 5 1.2"},
    // The file browser's entries.
    {"folder", Kind::Frames, 16, 16, "K #8fa6bf\nR 1.5 3 7 6 1\nR 1.5 4.5 14.5 13 1.2"},
    {"zip", Kind::Frames, 16, 16,
     "K #8fa6bf\nR 1.5 3 7 6 1\nR 1.5 4.5 14.5 13 1.2\nK #23272e\nB 7 5.5 9 12\nK #e8a33d\nB 7.3 6 8.7 7\nB 7.3 "
     "8 8.7 9\nB 7.3 10 8.7 11"},
    {"volume", Kind::Frames, 16, 16, "K #8fa6bf\nR 1.5 4 14.5 12 1.5\nK #23272e\nC 12 8 1\nB 3.5 7.3 9 8.7"},
    {"file", Kind::Frames, 16, 16, "K #9aa3b0\nP 3 1.5 10 1.5 13 4.5 13 14.5 3 14.5\nK #5d6573\nP 10 1.5 13 4.5 10 4.5"},
    {"file-wave", Kind::Frames, 16, 16,
     "K #9aa3b0\nP 3 1.5 10 1.5 13 4.5 13 14.5 3 14.5\nK #23272e\nL 1.2 4.5 9 6 6.5 7.5 11.5 9 7 10.5 10 11.5 9"},
    {"file-program", Kind::Frames, 16, 16,
     "K #e8a33d\nP 3 1.5 10 1.5 13 4.5 13 14.5 3 14.5\nK #23272e\nE 4.5 9.5 8 12.5\nL 1.3 7.6 11 7.6 5 10.5 "
     "6"},
    {"link", Kind::Frames, 16, 16,
     "K #9aa3b0\nP 3 1.5 10 1.5 13 4.5 13 14.5 3 14.5\nK #23272e\nL 1.4 5.5 11.5 10 7\nL 1.4 7 7 10 7 10 10"},
    // Parts of the toolkit's own controls. Check box and radio button:
    // normal, under the pointer, checked; a radio button's frames follow its
    // state: off, on.
    {"check", Kind::Frames, 14, 14,
     "S 2 2 12 12 2 1.3\n|\nK #ffffff\nS 2 2 12 12 2 1.3\n|\nK accent\nR 1.5 1.5 12.5 12.5 2.5\nK #17191e\nL 1.8 4.2 "
     "7.2 6.2 9.6 10 4.6"},
    {"radio", Kind::Frames, 14, 14, "O 7 7 5 1.3\n|\nK accent\nO 7 7 5 1.3\nC 7 7 2.6"},
    {"arrow-up", Kind::States, 10, 8, "L 1.5 2.5 5.5 5 3 7.5 5.5"},
    {"arrow-down", Kind::States, 10, 8, "L 1.5 2.5 2.5 5 5 7.5 2.5"},
    {"arrow-left", Kind::States, 8, 10, "L 1.5 5.5 2.5 3 5 5.5 7.5"},
    {"arrow-right", Kind::States, 8, 10, "L 1.5 2.5 2.5 5 5 2.5 7.5"},
    // A folding pane's switch: folded, under the pointer, open.
    {"fold-switch", Kind::Frames, 12, 12, "P 4 2.5 9 6 4 9.5\n|\nK #ffffff\nP 4 2.5 9 6 4 9.5\n|\nK accent\nP 2.5 4 9.5 4 6 9"},
    // A level meter's segments: a dark line every 3 pixels, laid over the
    // lit bar and the unlit ground alike.
    {"meter-segments", Kind::Frames, 4, 3, "K #121418\nB 0 0 4 1"},
};

// A knob seen from above at every step of its turn: a dark cap, the track
// of its travel and, lit in the accent, the part turned so far.
std::vector<std::string> dialFrames(double size, int steps, bool fromCentre) {
    std::vector<std::string> frames;
    double const c = size / 2, track = size / 2 - 2, cap = size / 2 - 5;
    for (int n = 0; n < steps; ++n) {
        double const t = double(n) / (steps - 1), a = 135 + 270 * t, rad = a * 3.14159265358979323846 / 180;
        std::ostringstream f;
        f << "K #2b3039\nC " << c << ' ' << c << ' ' << cap << "\nK #414856\nO " << c << ' ' << c << ' ' << cap
          << " 1\nK #3b424e\nA " << c << ' ' << c << ' ' << track << " 135 405 2.2\n";
        // A knob about a centre shows how far it is turned either way.
        double const from = fromCentre ? std::min(a, 270.0) : 135, to = fromCentre ? std::max(a, 270.0) : a;
        if (to - from > 0.5) f << "K accent\nA " << c << ' ' << c << ' ' << track << ' ' << from << ' ' << to << " 2.2\n";
        f << "K #e1e5eb\nL 1.8 " << c + std::cos(rad) * (cap - 5) << ' ' << c + std::sin(rad) * (cap - 5) << ' '
          << c + std::cos(rad) * (cap - 1) << ' ' << c + std::sin(rad) * (cap - 1);
        frames.push_back(f.str());
    }
    return frames;
}

// A curve button's pictures, one frame per shape in the order of the shape
// numbers from "Inherit" (-1) to "User" (14): the curve drawn as its
// mapping lays it out, velocity curves from 0 to 1 over a quiet base line
// and modulation curves from -1 to 1 through a centre cross.
std::vector<std::string> curveFrames(bool bipolar) {
    using namespace ZEZuvu::Modulation::Curve;
    constexpr double Left = 1.5, Right = 12.5, Top = 2, Bottom = 12;
    std::string const box = bipolar ? "K #4b5361\nL 1 7 1.5 7 12.5\nL 1 1.5 7 12.5 7\n"
                                    : "K #4b5361\nL 1 1.5 12.5 12.5 12.5\n";
    std::vector<std::string> frames;
    // Inherit: the plain curve in dashes, one taken from elsewhere.
    frames.push_back(box + "K ink\nL 1.4 1.5 12.5 3.8 10.2\nL 1.4 5.9 8.1 8.1 5.9\nL 1.4 10.2 3.8 12.5 1.5");
    for (int shape = Linear; shape < User; ++shape) {
        std::ostringstream f;
        f << box << "K ink\nL 1.4";
        for (int n = 0; n <= 22; ++n) {
            // The inverse shapes are their plain shape run backwards.
            double const x = double(n) / 22, at = shape >= Inverse ? 1 - x : x;
            double const v = bipolar ? 2 * at - 1 : at;
            double const y = std::copysign(shape_value(shape, std::fabs(v)), v);
            double const up = bipolar ? (y + 1) / 2 : y;
            f << ' ' << Left + (Right - Left) * x << ' ' << Bottom - (Bottom - Top) * up;
        }
        frames.push_back(f.str());
    }
    // A curve of the user's own: a free line through its points.
    frames.push_back(box + "K ink\nL 1.2 1.5 10.5 4.5 5 7.5 8 10 3.5 12.5 2.5\nK accent\nC 4.5 5 1.2\nC 7.5 8 1.2\nC 10 3.5 1.2");
    return frames;
}

// The drawing mirrored across its diagonal: what it does to rows it does to
// columns.
std::string transposed(std::string_view shapes) {
    std::istringstream lines{std::string(shapes)};
    std::ostringstream out;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        char op = 0;
        in >> op;
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        auto swapPairs = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i + 1 < to; i += 2) std::swap(v[i], v[i + 1]);
        };
        switch (op) {
        case 'C':
        case 'O': swapPairs(0, 2); break;
        case 'E':
        case 'B':
        case 'R':
        case 'S': swapPairs(0, 4); break;
        case 'P': swapPairs(0, v.size()); break;
        case 'L': swapPairs(1, v.size()); break;
        case 'A': {
            // The mirror turns angles into their complement and the arc's way.
            swapPairs(0, 2);
            double const a0 = 90 - v[4], a1 = 90 - v[3];
            v[3] = a0;
            v[4] = a1;
            break;
        }
        default: break;
        }
        out << op;
        for (double x : v) out << ' ' << x;
        out << '\n';
    }
    return out.str();
}

std::vector<std::string_view> framesOf(std::string_view shapes) {
    std::vector<std::string_view> frames;
    for (;;) {
        std::size_t const cut = shapes.find("\n|\n");
        frames.push_back(shapes.substr(0, cut));
        if (cut == std::string_view::npos) return frames;
        shapes.remove_prefix(cut + 3);
    }
}

void write(std::filesystem::path const& folder, std::string const& name, double width, double height,
           std::vector<qxicons::Frame> const& frames) {
    for (int scale : {1, 2}) {
        std::string const file = name + (scale == 1 ? ".png" : "@2x.png");
        qxicons::writeStrip((folder / file).string(), width, height, scale, frames);
    }
}

} // namespace

void drawControlPictures(std::filesystem::path const& folder) {
    std::string rows;
    for (Picture const& p : pictures) {
        std::vector<qxicons::Frame> frames;
        if (p.kind == Kind::Columns) {
            std::string const columns = transposed(rows);
            for (KRUi::Color ink : {Ink, Over, On}) frames.push_back({columns, ink, Accent});
            write(folder, p.name, p.width, p.height, frames);
            continue;
        }
        rows = p.shapes;
        if (p.kind == Kind::States) {
            for (KRUi::Color ink : {Ink, Over, On}) frames.push_back({p.shapes, ink, Accent});
        } else if (p.kind == Kind::Bare) {
            for (KRUi::Color ink : {Ink, Over, Ink}) frames.push_back({p.shapes, ink, Accent});
        } else {
            for (std::string_view f : framesOf(p.shapes)) frames.push_back({f, Ink, Accent});
        }
        write(folder, p.name, p.width, p.height, frames);
    }
    // The knobs: 65 steps of their turn (the middle one straight up), at the
    // two sizes of the toolkit, turned from the start or from the centre.
    struct Knob {
        char const* name;
        double size;
        bool fromCentre;
    };
    for (Knob k : {Knob{"dial", 32, false}, Knob{"dial-small", 24, false}, Knob{"dial-centre", 32, true},
                   Knob{"dial-small-centre", 24, true}}) {
        double const size = k.size;
        std::string const name = k.name;
        std::vector<std::string> const shapes = dialFrames(size, 65, k.fromCentre);
        std::vector<qxicons::Frame> frames;
        for (std::string const& f : shapes) frames.push_back({f, Ink, Accent});
        write(folder, name, size, size, frames);
    }
    for (bool bipolar : {false, true}) {
        std::vector<qxicons::Frame> frames;
        std::vector<std::string> const shapes = curveFrames(bipolar);
        for (std::string const& f : shapes) frames.push_back({f, Ink, Accent});
        write(folder, bipolar ? "mod-curve" : "curve", 14, 14, frames);
    }
    // An oscillator's output now: a dot on a track from -1 to +1, 33 steps.
    std::vector<std::string> swing;
    for (int n = 0; n < 33; ++n) {
        std::ostringstream f;
        f << "K #3b424e\nL 2 3 6 37 6\nK accent\nC " << 3 + 34.0 * n / 32 << " 6 3";
        swing.push_back(f.str());
    }
    std::vector<qxicons::Frame> frames;
    for (std::string const& f : swing) frames.push_back({f, Ink, Accent});
    write(folder, "activity-swing", 40, 12, frames);
}
