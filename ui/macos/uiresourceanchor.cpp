#include "ui/macos/uiresourceanchor.h"

namespace KRUi {

namespace {
// Editors are made and destroyed on the main thread only.
int anchors = 0;
} // namespace

UiResourceAchor::UiResourceAchor() { ++anchors; }

UiResourceAchor::~UiResourceAchor() { --anchors; }

int UiResourceAchor::holders() { return anchors; }

} // namespace KRUi
