// The program icons of the bundle: every built-in icon as NAME.png (32
// pixels) and NAME@2x.png (64 pixels), white silhouettes on transparency:
// the icon chooser paints them as masks in a slot's colour. Each picture is
// a few shapes on a 32 by 32 grid in the notation of shapes.h. The tool the
// build runs draws these and the control pictures (controlpictures.cpp).
#include "editor/widgets/icons/shapes.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Defined in controlpictures.cpp and declared here by hand, so the two signatures must be kept
// equal. It has to stay outside the unnamed namespace below, or it would name a different
// function, local to this one.
void drawControlPictures(std::filesystem::path const& folder);

namespace {

// Side of the drawing area in shape units, passed as both width and height. The coordinates in the
// table are written against it, so changing it alone would not resize the shapes.
constexpr double Grid = 32;

// Both pointers refer to string literals, which last for the whole run, so nothing has to own or
// free them.
struct Icon {
    char const* name;
    // A letter picks the shape and numbers follow, with y growing downwards. In "download", "L 4
    // 16 3 16 19" has one leading number and then the points (16, 3) and (16, 19); the arrow head
    // of the next line has its tip at the lower point, (16, 19).
    char const* shapes; // one shape a line, in the notation above
};

// The order of the rows does not affect the pictures, and a new icon needs only a row here. No row
// sets a colour with a K line, so the ink of the frame holds for the whole silhouette.
Icon const icons[] = {
    {"accordion", "B 3 8 10 25\nB 22 8 29 25\nL 2 10 10 13 23 16 10 19 23 22 10\nL 2 10 16 22 16"},
    {"alto-saxophone", "L 3 19 4 19 20\nA 14 20 5 0 180 3\nP 10 21 3 13 10 12\nL 2 19 4 23 2\nC 19 9 1.6\nC 19 13 1.6"},
    {"appointment-reminder", "R 8 8 24 22 7\nB 5 20 27 23\nC 16 26 2.5\nC 16 6 2\nO 26 7 4 1.5"},
    {"audio-wave", "L 3 6 13 6 19\nL 3 11 8 11 24\nL 3 16 4 16 28\nL 3 21 10 21 22\nL 3 26 13 26 19"},
    {"audio-wave2", "L 3 3 16 5 10 7 8 9 10 11 16 13 22 15 24 17 22 19 16 21 10 23 8 25 10 27 16 29 20"},
    {"balalaika", "P 5 29 27 29 16 14\nL 3 16 14 16 4\nB 13 1 19 5"},
    {"bass-clef", "C 9 12 3\nA 12 13 7 190 440 3\nC 24 9 1.6\nC 24 17 1.6"},
    {"bass-drum", "O 16 15 11 3\nC 16 15 4\nL 2 7 24 4 30\nL 2 25 24 28 30"},
    {"bell-lyre", "A 16 14 10 0 180 3\nL 3 6 14 6 4\nL 3 26 14 26 4\nL 2 11 8 11 19\nL 2 16 8 16 22\nL 2 21 8 21 19\nL 3 16 24 16 30"},
    {"boombox", "R 3 11 29 27 3\nL 2 8 11 11 5 21 5 24 11\nB 13 7 19 9"},
    {"bugle", "O 13 16 6 3\nP 21 11 30 4 30 21 21 15\nL 3 2 16 7 16"},
    {"clarinet", "L 4 5 4 23 22\nP 20 24 24 20 30 27 27 30\nC 10 10 1.4\nC 14 14 1.4"},
    {"classic-music", "P 5 8 16 2 27 8\nB 8 9 12 25\nB 14 9 18 25\nB 20 9 24 25\nB 5 25 27 29"},
    {"cornet", "L 3 3 16 20 16\nP 20 12 29 7 29 25 20 20\nO 11 21 4 2"},
    {"cymbals", "E 3 7 19 11\nE 13 13 29 17\nL 2 11 9 11 29\nL 2 21 15 21 29\nL 2 7 29 25 29"},
    {"dj", "O 13 16 9 4\nC 13 16 2\nL 3 26 5 26 20 20 25"},
    {"download", "L 4 16 3 16 19\nL 4 9 12 16 19 23 12\nL 3 5 23 5 28 27 28 27 23"},
    {"drum-set", "O 9 21 6 3\nO 23 21 6 3\nE 3 6 15 9\nL 2 9 9 9 15\nE 18 9 30 12\nL 2 24 12 24 15"},
    {"electronic-music", "R 2 13 30 27 2\nC 8 7 2.5\nC 16 7 2.5\nC 24 7 2.5"},
    {"flute", "L 4 2 20 30 12\nC 12 13 1.5\nC 17 11.5 1.5\nC 22 10 1.5"},
    {"folk-music", "O 10 22 7 3\nC 10 22 3\nL 3 15 17 27 5\nB 25 1 30 6"},
    {"french-horn", "O 13 17 9 3\nO 13 17 4 2\nP 20 10 30 2 30 15"},
    {"guitar", "C 12 22 7\nC 16 14 5\nL 3 18 12 27 3\nB 25 1 30 5"},
    {"guitar-2", "P 3 22 10 14 16 16 17 22 12 30 6 28\nL 3 15 17 27 5\nL 3 26 3 29 6"},
    {"harmonica", "R 3 12 29 22 2\nL 2 6 8 26 8"},
    {"harp", "L 3 6 4 6 28 26 28\nL 3 6 4 16 7 26 28\nL 1 11 8 11 28\nL 1 15 9 15 28\nL 1 19 13 19 28"},
    {"headphones", "A 16 18 11 180 360 3\nR 3 17 9 29 2\nR 23 17 29 29 2"},
    {"herald-trumpet", "L 3 2 9 22 9\nP 22 5 30 1 30 17 22 13\nP 7 11 18 11 18 24 12 20 7 24"},
    {"international-music", "O 13 15 10 2\nL 1.5 3 15 23 15\nL 1.5 13 5 13 25\nC 25 25 3.5\nL 2 28 25 28 11"},
    {"jazz", "L 3 4 25 18 11\nP 17 10 25 2 30 7 22 15\nC 8 9 3\nL 2 10.5 9 10.5 2"},
    {"loudspeaker", "B 4 12 10 20\nP 10 12 20 4 20 28 10 20"},
    {"lyre", "L 3 7 4 7 20 16 27 25 20 25 4\nL 3 7 10 25 10\nL 1 12 10 12 22\nL 1 16 10 16 25\nL 1 20 10 20 22"},
    {"maracas", "E 3 3 15 16\nL 3 9 15 11 30\nE 17 3 29 16\nL 3 23 15 21 30"},
    {"metronome", "L 2.5 10 3 22 3 27 28 5 28 10 3\nL 2.5 16 24 22 7\nB 8 22 24 25"},
    {"microphone", "R 11 2 21 18 5\nA 16 13 8 0 180 2.5\nL 2.5 16 21 16 28\nL 2.5 10 28 22 28"},
    {"microphone-2", "C 21 10 6\nL 5 17 14 5 27"},
    {"music", "E 3 21 12 27\nE 17 19 26 25\nL 2.5 11 24 11 6\nL 2.5 25 22 25 4\nP 11 5 25 3 25 8 11 10"},
    {"musical-notes", "E 3 18 12 24\nL 2.5 11 21 11 3\nL 3 11 3 17 9\nE 17 23 26 29\nL 2.5 25 26 25 11"},
    {"music-conductor", "L 2 8 25 27 5\nC 8 25 3.5\nC 23 26 2.5\nL 1.5 25 26 25 17"},
    {"music-record", "O 16 16 12 5\nO 16 16 4.5 2\nC 16 16 1.5"},
    {"piano", "P 3 8 16 8 22 12 29 12 29 18 3 18\nL 2 6 18 6 28\nL 2 26 18 26 28\nL 2 15 8 21 2"},
    {"piccolo", "L 3 6 21 26 11\nC 6 21 2.5\nC 26 11 2.5"},
    {"pipe-organ", "B 3 14 7 27\nB 9 8 13 27\nB 15 3 19 27\nB 21 8 25 27\nB 27 14 30 27\nB 2 26 31 30"},
    {"radio", "R 3 11 29 27 3\nL 2 7 11 24 3"},
    {"rock-music", "P 19 2 8 18 15 18 12 30 24 12 17 12"},
    {"room-sound", "L 2.5 4 4 4 28 28 28\nA 4 28 8 270 360 2\nA 4 28 14 270 360 2\nA 4 28 20 270 360 2"},
    {"saxophone", "L 4 20 3 20 19\nA 13 19 7 0 180 4\nP 6 20 2 10 11 10\nL 2.5 20 3 25 6\nC 24 8 1.6\nC 24 13 1.6"},
    {"sheet-music", "L 2 5 3 5 29 27 29 27 9 21 3 5 3\nL 1.5 9 11 23 11\nL 1.5 9 15 23 15\nL 1.5 9 19 23 19\nL 1.5 9 23 23 23"},
    {"side-drum", "E 5 7 27 12\nB 5 9.5 27 21\nE 5 19 27 24\nL 2 8 2 14 8\nL 2 24 2 18 8"},
    {"sorting-options", "L 3 4 8 28 8\nL 3 4 16 21 16\nL 3 4 24 14 24"},
    {"timpani", "E 3 8 29 13\nP 3 10 29 10 22 24 10 24\nL 2 12 24 9 30\nL 2 20 24 23 30"},
    {"treble-clef", "L 2.5 16 29 16 4\nA 19 7 3 180 360 2.5\nA 15 19 6 100 420 2.5\nC 14 28 2"},
    {"trombone", "L 2.5 9 10 28 10 28 17 12 17\nP 2 5 9 8 9 12 2 15"},
    {"trumpet", "L 3 4 16 20 16\nP 20 11 30 5 30 27 20 21\nL 2 9 11 9 16\nL 2 13 11 13 16\nL 2 17 11 17 16\nC 3 16 2"},
    {"tuba", "P 7 2 25 2 20 10 12 10\nR 11 10 21 27 4\nO 8 20 5 3"},
    {"tuning-fork", "L 3 11 2 11 15 16 20 21 15 21 2\nL 3.5 16 20 16 30"},
    {"upload", "L 4 16 20 16 4\nL 4 9 11 16 4 23 11\nL 3 5 23 5 28 27 28 27 23"},
    {"vertical-settings-mixer", "L 2 8 3 8 29\nL 2 16 3 16 29\nL 2 24 3 24 29\nR 5 18 11 23 1\nR 13 7 19 12 1\nR 21 13 27 18 1"},
    {"violin", "C 16 22 7\nC 16 12 5\nL 3 16 8 16 1\nL 2 11 29 21 29"},
    {"volume-up", "B 3 12 8 20\nP 8 12 15 6 15 26 8 20\nA 15 16 6 -50 50 2.5\nA 15 16 11 -50 50 2.5"},
    {"xylophone", "R 4 3 8 29 1\nR 10 6 14 26 1\nR 16 9 20 23 1\nR 22 12 26 20 1\nL 2 2 16 30 16\nL 2 30 2 27 12"},
};

} // namespace

// Each program icon as NAME.png and NAME@2x.png into the folder.
void drawProgramIcons(std::filesystem::path const& folder) {
    // A row leaves nothing behind for the next one, unlike in drawControlPictures(), where a
    // Columns picture depends on the rows drawn before it.
    for (Icon const& icon : icons) {
        // The first colour is the ink and the second the accent. With both white, a shape drawn in
        // either adds to the same silhouette.
        const qxicons::Frame white{icon.shapes, KRUi::Color(0xFF, 0xFF, 0xFF), KRUi::Color(0xFF, 0xFF, 0xFF)};
        // A strip of a single frame is a plain picture. The name is wrapped in std::string because
        // two character pointers cannot be joined with +.
        qxicons::writeStrip((folder / (std::string(icon.name) + ".png")).string(), Grid, Grid, 1, {white});
        // Drawn again from the shapes at scale 2, not enlarged from the first file, so 32 units
        // cover 64 pixels.
        qxicons::writeStrip((folder / (std::string(icon.name) + "@2x.png")).string(), Grid, Grid, 2, {white});
    }
}

// Exits with 0 when everything is drawn, 1 when an exception stopped the work and 2 on a wrong
// call, so the build can tell the cases apart. Pictures written before a failure are not removed.
int main(int argc, char** argv) {
    // The program's own name counts as an argument, so 2 means exactly one folder. The test has to
    // come before argv[1] is read.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Errors of the file system and of the drawing both end in the one handler below, provided
    // they derive from std::exception.
    try {
        const std::filesystem::path folder = argv[1];
        // Creates missing parents as well and accepts a folder that already exists, so the tool
        // can run repeatedly. It comes first because drawProgramIcons() creates no folder itself.
        std::filesystem::create_directories(folder);
        drawProgramIcons(folder);
        // The subfolder keeps the two sets apart: both contain a picture named "radio", and in one
        // folder the second would take the path of the first.
        std::filesystem::create_directories(folder / "pictures");
        drawControlPictures(folder / "pictures");
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
