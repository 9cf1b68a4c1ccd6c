#pragma once
// What loading a file gives, printed for people.
#include <ostream>

#include "foundation/url.h"
#include "sampler/bank.h"

namespace QXBank {

void print(std::ostream& out, const QX::Bank& bank);
// The SoundFont's own lists: presets, instruments and sample headers.
void printSoundFont(std::ostream& out, const KRLib::URL& url);

} // namespace QXBank
