#pragma once
// Opening a URL with the user's default application ("xdg-open").
#include "platform/corefoundation/CFBase.h"

constexpr OSStatus kLSApplicationNotFoundErr = -10814;

extern "C" {
// Starts "xdg-open" (found on PATH, started directly, never through a
// shell) with the URL's text and waits for it. 0 when it reported success.
OSStatus LSOpenCFURLRef(CFURLRef url, CFURLRef* launchedURL);
}
