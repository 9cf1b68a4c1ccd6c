#pragma once
// Keeps the platform's UI resources (the application object, shared images
// and fonts) available while at least one editor exists. Construct one for
// the lifetime of each editor.
namespace KRUi {

class UiResourceAchor {
public:
    UiResourceAchor();
    ~UiResourceAchor();
    UiResourceAchor(UiResourceAchor const&) = delete;
    UiResourceAchor& operator=(UiResourceAchor const&) = delete;

    // Anchors alive now; the resources are held while it is above zero.
    static int holders();
};

} // namespace KRUi
