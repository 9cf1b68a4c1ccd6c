// URLs from documents and states: parsed, taken apart, rebuilt, decoded.
// A file name always comes back unchanged from the URL made of it.
#include <cstdlib>
#include <exception>

#include "foundation/filename.h"
#include "foundation/url.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

void takeApart(const KRLib::URL& url) {
    for (std::size_t i = 0; i < KRLib::URL::PartCount; ++i)
        qxfuzz::use(url.parts().value_or(static_cast<KRLib::URL::Part>(i), std::string_view()).size());
    qxfuzz::use(url.param("name").size());
    qxfuzz::use(url.parent().str().size());
    qxfuzz::use(url.append("x.wav").str().size());
    qxfuzz::use(KRLib::URL(url.parts()).str().size());
    try {
        qxfuzz::use(KRLib::FS::Filename(url).path().size());
    } catch (const std::exception&) {
    }
    try {
        qxfuzz::use(KRLib::URLDecoder::decode(url.path()).size());
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(qxfuzz::text(data, size));
    try {
        takeApart(KRLib::URL(text));
    } catch (const std::exception&) {
    }
    const KRLib::FS::Filename name(text);
    const KRLib::URL url(name);
    if (KRLib::FS::Filename(url).path() != name.path()) std::abort();
    return 0;
}
