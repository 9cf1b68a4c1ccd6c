#pragma once
// The pasteboard of the window system, as runtime classes:
//   NSPasteboard      named pasteboards (one general pasteboard per process,
//                     one per drag); messages "generalPasteboard",
//                     "pasteboardWithName:", "pasteboardWithUniqueName",
//                     "name", "types", "dataForType:", "clearContents",
//                     "writeObjects:", "pasteboardItems", "changeCount"
//   NSPasteboardItem  an item of data per type, or of data promised by a
//                     provider: "init", "setData:forType:", "dataForType:",
//                     "types", "setDataProvider:forTypes:"
// Writers follow the protocol NSPasteboardWriting: the pasteboard asks them
// for "writableTypesForPasteboard:", "writingOptionsForType:pasteboard:"
// and, for promised types only when a reader wants the data,
// "pasteboardPropertyListForType:". Data answered as a string is stored as
// its UTF-8 bytes, any other property list as its XML form.
//
// Under X11 (a display named by DISPLAY) the general pasteboard is also the
// X clipboard: what is written here can be pasted in other programs, and
// what they copy is read here. Main thread only.
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/objc/objc.h"

#include <cstdint>

typedef unsigned long NSUInteger;
typedef long NSInteger;

#define NSPasteboardNameGeneral CFSTR("Apple CFPasteboard general")
#define NSPasteboardNameDrag CFSTR("Apple CFPasteboard drag")
#define NSPasteboardTypeString CFSTR("public.utf8-plain-text")
#define NSPasteboardTypeHTML CFSTR("public.html")
#define NSFilenamesPboardType CFSTR("NSFilenamesPboardType")
#define kUTTypeURL CFSTR("public.url")
#define kUTTypeFileURL CFSTR("public.file-url")

enum : NSUInteger { NSPasteboardWritingPromised = 1u << 9 };

Class NSPasteboardClass();
Class NSPasteboardItemClass();
Protocol* NSPasteboardWritingProtocol();
Protocol* NSPasteboardItemDataProviderProtocol();

namespace pasteboard {

// Whether the general pasteboard reaches the X clipboard in this process.
bool x11Connected();

} // namespace pasteboard
