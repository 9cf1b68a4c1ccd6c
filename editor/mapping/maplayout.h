#pragma once
// Where dropped sounds go on the keyboard. The region map's drop handler
// and the command line's wave drop place through here, so that a set of
// samples maps the same way wherever it is dropped: side by side on keys of
// a fixed width, or spread by root keys (a root the file lacks is read from
// a note name in the sample's name, as sample libraries name their files),
// optionally stacked as velocity layers, lowest or highest first.
#include "plugin/midi.h"
#include "sampler/droplayout.h"
#include "ui/transfer.h"

#include <optional>
#include <string_view>

namespace QX::Ui {

struct DropOptions {
    bool fixed = false;    // side by side instead of by root keys
    bool velocity = false; // stacked as velocity layers on the first key
    bool inverse = false;  // each stack of layers in reverse order
};

// The key of the last note name among the tokens of a sample's name, its
// file extension left out ("Piano_C4_v3.wav" gives 60); -1 for none. A
// bare number is no note name.
int name_root(std::string_view name, int octaveOffset);

// The sources with their bounds. With a range (a drop on the map) the
// first root is moved by whole octaves into it from its low key, and with
// `stretch` the last range ends at its high key; without one (nowhere to
// point at) the roots stay where they are and the lowest range centres on
// its root. `width` is the key width of fixed places and of sources
// without a root.
// Sources without a root take the one their names give: a wave's name, or
// the file name of a dropped file still to be loaded.
void name_roots(KRUi::TransferSupport const& d, QX::MapSources& sources, int octaveOffset);

QX::MapSources place(QX::MapSources const& sources, std::optional<ZEZuvu::Midi::Bounds> range,
                     DropOptions const& options, int width, bool stretch);

} // namespace QX::Ui
