// XML property lists: read, walked, written and read back. The first byte
// chooses the mutability the reader is asked for.
#include "platform/corefoundation/CFData.h"
#include "tests/fuzz/support/fuzz_plist.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::Split in = qxfuzz::split(data, size);
    const CFOptionFlags options[] = {kCFPropertyListImmutable, kCFPropertyListMutableContainers,
                                     kCFPropertyListMutableContainersAndLeaves};
    // The choice wraps over the three options: 5 gives index 2, where containers and leaves are
    // both mutable.
    CFPropertyListRef plist = qxfuzz::readPlist(in.data, in.size, options[in.choice % 3]);
    if (!plist) return 0;
    qxfuzz::walkPlist(plist);
    if (CFDataRef written = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr)) {
        // The byte pointer belongs to the written data, so that data is released only after the
        // second read has finished.
        CFPropertyListRef back = qxfuzz::readPlist(CFDataGetBytePtr(written),
                                                   static_cast<std::size_t>(CFDataGetLength(written)),
                                                   kCFPropertyListImmutable);
        // CFRelease must not be given null, hence the test. The list read back is not compared
        // with the first; it only has to be read and released.
        if (back) CFRelease(back);
        CFRelease(written);
    }
    CFRelease(plist);
    return 0;
}
