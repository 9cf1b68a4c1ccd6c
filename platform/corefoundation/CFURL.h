#pragma once
// URLs: their text, optionally relative to a base URL. File URLs map to
// POSIX paths with percent-escapes.
#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFString.h"

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

extern "C" {
// Bytes that may not stand in a URL (blanks, controls, non-ASCII, "\"<>\\^`{|}")
// are percent-escaped. Null for bytes that are no text in the encoding.
CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL);
// Null when the text holds characters that may not stand in a URL.
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef urlString, CFURLRef baseURL);
// A relative path is taken from the current folder.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);
// The text as given (relative to the base when there is one).
CFStringRef CFURLGetString(CFURLRef url);
CFURLRef CFURLGetBaseURL(CFURLRef url);
CFStringRef CFURLCopyScheme(CFURLRef url);
// The decoded path of a file URL, without a trailing "/" (except for the root).
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
Boolean CFURLHasDirectoryPath(CFURLRef url);
}
