#pragma once
// Sets of files through the sampler's loader, as the editor's load command
// reads them: the main file of the set names the others (samples, includes,
// icons, documents), and everything loaded is then looked at as the editor
// shows it (regions, waves, program icons).
#include <string>
#include <vector>

#include "sampler/bank.h"
#include "tests/fuzz/support/fuzz_files.h"

namespace qxfuzz {

// The schemas of the documents, read from the source tree.
void useDocumentSchemas();

// Writes the files into a scratch folder, with a small "a.wav" when the set
// carries none, and loads the first of them as `kind` (a bank document
// through the loader's bank road).
void loadFiles(QX::Bank::Item kind, bool bankDocument, const std::vector<InputFile>& files);

} // namespace qxfuzz
