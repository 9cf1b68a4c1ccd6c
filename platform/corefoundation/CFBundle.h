#pragma once
// Bundles: a folder with Contents/Info.plist, Contents/Resources and the
// executable Contents/MacOS/<CFBundleExecutable>, loaded with dlopen when a
// named function is asked for.
#include "platform/corefoundation/CFBase.h"

extern "C" {
// Null when the URL is no file URL of an existing folder. A missing or
// unreadable Info.plist gives an empty information dictionary.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// "CFBundleVersion" as major (bits 24-31), minor (20-23), bug fix (16-19),
// the final stage (0x80 in bits 8-15) and 0; 0 when absent or malformed.
UInt32 CFBundleGetVersionNumber(CFBundleRef bundle);
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// The file "name.type" (or "name" when the type is null or empty) in the
// resources folder or its subfolder; null when it does not exist.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed; null for a name it does not export.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);
}
