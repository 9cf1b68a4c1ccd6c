#pragma once
// Waves dropped on the editor, done from the command line: a new program
// slot whose new program maps the waves over the keyboard as the region
// map's drop places them. A wave's root key is its file's own; without
// one, the note name among the tokens of its name ("Piano_C4"); without
// that, the waves go side by side from middle C.
#include <string>
#include <vector>

#include "sampler/model.h"

namespace QXBank {

struct DropSettings {
    int fixedKeyRange = 1; // keys given to a wave without a root
    int octaveOffset = 0;  // of note names
};

// Adds the program, and its slot to the current performance (a new one
// when the bank has none, which first plays the bank's last program), on
// the channel after its last slot's.
QX::ProgramSlotRef dropWaves(QX::Bank& bank, const std::vector<KRLib::Ref<QX::Wave>>& waves, const std::string& name,
                             const DropSettings& settings = {});

} // namespace QXBank
