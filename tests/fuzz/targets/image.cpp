// PNG and JPEG files through the image source (header, then pixels) and
// through the toolkit's bitmap, as icons and skin pictures are read.
#include <exception>

#include "foundation/stream.h"
#include "platform/imageio/ImageIO.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "ui/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFDataRef bytes = CFDataCreate(nullptr, data, CFIndex(size));
    if (CGImageSourceRef source = CGImageSourceCreateWithData(bytes, nullptr)) {
        qxfuzz::use(CGImageSourceGetCount(source));
        if (CFDictionaryRef props = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr)) CFRelease(props);
        if (CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr)) {
            qxfuzz::use(CGImageGetWidth(image) * CGImageGetHeight(image));
            CGImageRelease(image);
        }
        CFRelease(source);
    }
    CFRelease(bytes);
    try {
        KRLib::IO::ByteInStream in(data, size);
        const KRLib::Ref<KRUi::Bitmap> bitmap = KRLib::make_ref<KRUi::Bitmap>(in, 2u);
        qxfuzz::use(bitmap->size());
    } catch (const std::exception&) {
    }
    return 0;
}
