#pragma once
// What the instrument importers (SFZ, EXS, Akai) reach outside their own
// bytes: a folder made once per process that holds two small WAV files, an
// SFZ file to include and a sample folder, and a wave loader that reads a
// fresh wave for every load (importers add loops to the waves they use).
#include <string>

#include "sampler/formats/sfz.h"

namespace qxfuzz {

// The instrument's own file inside the folder: "<folder>/<name>".
std::string instrumentFile(const std::string& name);
// Sources that find samples in the folder only.
QX::SFZSources instrumentSources();

} // namespace qxfuzz
