#pragma once
// Names and comments of the platform's status codes, for error messages.
#include "platform/corefoundation/CFBase.h"

extern "C" {
// The status's constant name, or null when the table has none.
const char* GetMacOSStatusErrorString(OSStatus err);
// A short explanation, or null.
const char* GetMacOSStatusCommentString(OSStatus err);
}
