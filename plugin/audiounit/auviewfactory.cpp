// The view factory: a class registered with the object runtime the first
// time a host asks for the Cocoa view information. Its view call finds the
// adapter behind the Audio Unit handle and opens the plug-in's editor.
#include "plugin/audiounit/audispatcher.h"

#include "foundation/env.h"
#include "foundation/productinfo.h"
#include "platform/audiounit/AUCocoaUIView.h"
#include "platform/objc/runtime.h"

#include <cstring>
#include <filesystem>

namespace ZEZuvu {

namespace {

id uiViewForAudioUnit(id, SEL, AudioUnit unit, CGSize) {
    try {
        AUDispatcher* d = nullptr;
        if (void* storage = GetComponentInstanceStorage(unit)) {
            d = AUDispatcher::from(storage);
        } else {
            // The adapter behind the handle names itself while it answers the query.
            AUDispatcher* found = nullptr;
            AUDispatcher** saved = AUDispatcher::tls;
            AUDispatcher::tls = &found;
            UInt32 size = 0;
            Boolean writable = false;
            AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size, &writable);
            AUDispatcher::tls = saved;
            d = found;
        }
        return d ? static_cast<id>(d->openNSView()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

unsigned interfaceVersion(id, SEL) { return 0; }

id factoryDescription(id self, SEL) {
    CFStringRef name = CFStringCreateWithCString(nullptr, object_getClassName(self), kCFStringEncodingUTF8);
    return name ? CFBridgingId(CFAutorelease(name)) : nullptr;
}

// The bundle folder around the module: <bundle>/Contents/MacOS/<module>.
std::string bundlePath() {
    std::filesystem::path module = KRLib::modulepath();
    std::filesystem::path macos = module.parent_path();
    if (macos.filename() == "MacOS" && macos.parent_path().filename() == "Contents")
        return macos.parent_path().parent_path().string();
    return macos.string();
}

class AUViewFactory {
public:
    explicit AUViewFactory(KRLib::ProductInfo const& product) {
        own_.name = kAUCocoaUIBaseProtocol;
        program_ = objc_getProtocol(kAUCocoaUIBaseProtocol);
        // Without a platform protocol of that name the class conforms to a record of our own.
        Protocol* protocol = program_ && program_->name && std::strcmp(program_->name, kAUCocoaUIBaseProtocol) == 0
                                 ? program_
                                 : &own_;
        name_ = product.vendor + product.name + std::to_string(product.major) + std::to_string(product.minor) +
                std::to_string(product.patch) + "AUViewFactory";
        Class cls = objc_getClass(name_.c_str());
        if (!cls) {
            cls = objc_allocateClassPair(NSObjectClass(), name_.c_str(), 0);
            if (!cls) throw std::runtime_error("Cannot create class " + name_);
            class_addProtocol(cls, protocol);
            class_addMethod(cls, sel_registerName(kAUCocoaViewSelector), reinterpret_cast<IMP>(&uiViewForAudioUnit),
                            "@@:^{ComponentInstanceRecord=[1q]}{CGSize=dd}");
            class_addMethod(cls, sel_registerName("interfaceVersion"), reinterpret_cast<IMP>(&interfaceVersion), "I@:");
            class_addMethod(cls, sel_registerName("description"), reinterpret_cast<IMP>(&factoryDescription), "@@:");
            objc_registerClassPair(cls);
            owned_ = true;
        }
        class_ = cls;
    }
    ~AUViewFactory() {
        if (owned_ && class_) objc_disposeClassPair(class_);
    }
    AUViewFactory(AUViewFactory const&) = delete;
    AUViewFactory& operator=(AUViewFactory const&) = delete;

    std::string const& name() const { return name_; }

private:
    Protocol own_;
    Protocol* program_ = nullptr;
    std::string name_;
    Class class_ = nullptr;
    bool owned_ = false;
};

} // namespace

void AUDispatcher::createNSViewInfo(void* viewInfo) {
    static AUViewFactory factory(plugin->product());
    auto* info = static_cast<AudioUnitCocoaViewInfo*>(viewInfo);
    const std::string path = bundlePath();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                           CFIndex(path.size()), true);
    CFStringRef name = CFStringCreateWithCString(nullptr, factory.name().c_str(), kCFStringEncodingUTF8);
    if (!url || !name) {
        if (url) CFRelease(url);
        if (name) CFRelease(name);
        throw std::bad_alloc();
    }
    info->mCocoaAUViewBundleLocation = url;
    info->mCocoaAUViewClass[0] = name;
}

void* AUDispatcher::openNSView() {
    try {
        if (!hasEditor()) return nullptr;
        hostUiOpen(nullptr, false);
        return wnd();
    } catch (...) {
        return nullptr;
    }
}

} // namespace ZEZuvu
