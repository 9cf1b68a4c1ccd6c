#pragma once
// Opening a URL with the user's default application: "xdg-open" found on
// PATH and started directly (posix_spawn), never through a shell, so the URL
// text is one argument whatever characters it holds.
#include <string>

// True when the opener started and reported success.
bool NSWorkspaceOpenURL(const std::string& url);
