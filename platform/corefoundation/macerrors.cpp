// The status codes the library meets, with their names and comments.
#include "platform/corefoundation/MacErrors.h"

namespace {

struct Status {
    OSStatus code;
    const char* name;
    // May be null for a listed code, as with -128, so a missing comment does not mean that the
    // code is unknown; a null name does.
    const char* comment;
};

constexpr Status kStatuses[] = {
    {-4, "unimpErr", "unimplemented core routine"},
    {-36, "ioErr", "I/O error (bummers)"},
    {-39, "eofErr", "End of file"},
    {-43, "fnfErr", "File not found"},
    {-50, "paramErr", "error in user parameter list"},
    {-108, "memFullErr", "Not enough room in heap zone"},
    {-128, "userCanceledErr", nullptr},
    {-10814, "kLSApplicationNotFoundErr", "No application in the database matches the input criteria"},
};

// Scans the table in order and gives null for a code not listed, zero included. The result points
// into static storage, so the strings handed out stay valid and are not freed.
const Status* find(OSStatus err) {
    for (const auto& s : kStatuses)
        if (s.code == err) return &s;
    return nullptr;
}

} // namespace

extern "C" {
const char* GetMacOSStatusErrorString(OSStatus err) {
    const Status* s = find(err);
    return s ? s->name : nullptr;
}
const char* GetMacOSStatusCommentString(OSStatus err) {
    const Status* s = find(err);
    return s ? s->comment : nullptr;
}
}
