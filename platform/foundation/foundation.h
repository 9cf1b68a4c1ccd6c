#pragma once
// The Foundation stand-in: the parts of the platform's Foundation and Carbon
// file services that the library uses, mapped onto Linux conventions.
//   folders.h     home, library, application-support and temporary folders
//   fileurl.h     file URLs and their resource values
//   filemanager.h listing, creating, moving and removing items; volumes
//   workspace.h   opening a URL with the user's default application
#include "platform/foundation/filemanager.h"
#include "platform/foundation/fileurl.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/workspace.h"
