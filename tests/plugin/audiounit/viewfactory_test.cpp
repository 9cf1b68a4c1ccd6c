// The view factory class registered at run time and its view call.
#include "tests/plugin/audiounit/probe.h"

#include "platform/audiounit/AUCocoaUIView.h"
#include "platform/objc/message.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// The text has to fit the buffer with its terminator, so 255 bytes at most.
std::string cfText(CFStringRef s) {
    char buf[256] = {};
    CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
    return buf;
}

struct ViewInfo {
    std::string className, bundle;
};

ViewInfo viewInfo(AudioUnit u) {
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    // The get hands over references to the class name and the bundle URL; both are copied into
    // strings before they are released.
    EXPECT_EQ(AudioUnitGetProperty(u, kAudioUnitProperty_CocoaUI, 0, 0, &info, &size), 0);
    ViewInfo out{cfText(info.mCocoaAUViewClass[0]), cfText(CFURLGetString(info.mCocoaAUViewBundleLocation))};
    CFRelease(info.mCocoaAUViewClass[0]);
    CFRelease(info.mCocoaAUViewBundleLocation);
    return out;
}

} // namespace

TEST(AUViewFactory, NoEditorNoView) {
    Unit u;
    UInt32 size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_CocoaUI, 0, 0, &size, nullptr),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(u.adapter()->openNSView(), nullptr);
}

TEST(AUViewFactory, TheClassOpensTheEditorOfTheUnit) {
    config().editor = true;
    Unit a;
    // Set again before the second unit is built, so that it does not depend on the setting
    // outlasting the first.
    config().editor = true;
    Unit b;
    const ViewInfo ia = viewInfo(a.unit), ib = viewInfo(b.unit);
    EXPECT_EQ(ia.className, "VendorProbe123AUViewFactory");
    EXPECT_EQ(ia.className, ib.className);
    EXPECT_EQ(ia.bundle, ib.bundle);

    Class cls = objc_getClass(ia.className.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(class_getSuperclass(cls), NSObjectClass());
    // The test owns the reference that "new" returns and releases it at the end.
    id factory = objc::msg<id>(cls, "new");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(objc::msg<unsigned>(factory, "interfaceVersion"), 0u);
    {
        // The pool takes up what the call autoreleases. An NSString can be read as a CFStringRef
        // without conversion.
        objc::AutoreleasePool pool;
        id d = objc::msg<id>(factory, "description");
        EXPECT_EQ(cfText(reinterpret_cast<CFStringRef>(d)), ia.className);
    }
    // Both units share one class, so the factory has to find the editor from the unit it is
    // handed: b's view must come back, not a's.
    id view = objc::msg<id>(factory, kAUCocoaViewSelector, b.unit, CGSize{400, 300});
    EXPECT_EQ(view, &b.plugin->view);
    EXPECT_EQ(b.plugin->viewsOpened, 1);
    // A handle without the adapter's storage still finds it through the property query.
    SetComponentInstanceStorage(a.unit, nullptr);
    view = objc::msg<id>(factory, kAUCocoaViewSelector, a.unit, CGSize{0, 0});
    EXPECT_EQ(view, &a.plugin->view);
    // Finding the adapter by the query does not write the storage back.
    EXPECT_EQ(GetComponentInstanceStorage(a.unit), nullptr);
    viewInfo(a.unit); // answering the view information sets the storage again
    EXPECT_NE(GetComponentInstanceStorage(a.unit), nullptr);
    objc_release(factory);
}
