#pragma once
// The two pictures a repaint test compares: what the window's surface
// holds now, as the screen shows it, and the whole frame painted afresh.
#include "tests/support/imagefiles.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/application.h"

inline TestImage windowPixels(id window) {
    CGImageRef image = CGBitmapContextCreateImage(appkit::windowContext(window));
    TestImage out = pixelsOf(image);
    CGImageRelease(image);
    return out;
}

inline TestImage wholeRepaint(KRUi::Frame& frame, KRUi::Point size) {
    KRUi::OffscreenGraphics off(size);
    {
        KRUi::BeginDraw pass(off.graphics());
        frame.paint(off.graphics(), KRUi::Rect(KRUi::Point(), size));
    }
    return pixelsOf(off.bitmap()->impl()->image());
}
