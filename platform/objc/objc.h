#pragma once
// The object runtime stand-in:
//   runtime.h    classes, ivars, methods, protocols, selectors, retain/release
//   encoding.h   type encodings of C++ types
//   message.h    typed message send and autorelease pools
//   exception.h  the runtime's exception object
#include "platform/objc/encoding.h"
#include "platform/objc/exception.h"
#include "platform/objc/message.h"
#include "platform/objc/runtime.h"
