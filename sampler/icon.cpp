/*
 * Decodes a program's picture on demand, trying the file first and the bytes kept with the state
 * second, and remembers the outcome, even a failed one.
 */
#include "sampler/icon.h"

#include <sstream>

#include "foundation/resourceid.h"
#include "foundation/stream.h"

namespace QX {

Icon::Icon(KRLib::URL u) : url(std::move(u)) {}

Icon::~Icon() = default;

std::string Icon::ident() const {
    std::ostringstream out;
    out << KRLib::ResourceID(url);
    return out.str();
}

const KRLib::Ref<KRUi::Bitmap>& Icon::bitmap() const {
    if (decoded_) return bitmap_;
    // Set before trying, so a picture that fails to decode is not tried again on each call.
    decoded_ = true;
    if (url.scheme() != "file") return bitmap_;
    try {
        bitmap_ = KRLib::make_ref<KRUi::Bitmap>(url, 1u);
        return bitmap_;
    } catch (...) {
        bitmap_ = nullptr;
    }
    if (stored_.empty()) return bitmap_;
    try {
        KRLib::IO::ByteInStream in(stored_.data(), stored_.size());
        bitmap_ = KRLib::make_ref<KRUi::Bitmap>(in, storedScale_);
    } catch (...) {
        bitmap_ = nullptr;
    }
    return bitmap_;
}

// Call before the first `bitmap`, whose result is final. A scale of 0 becomes 1.
void Icon::keepStored(std::vector<unsigned char> bytes, unsigned scale) {
    stored_ = std::move(bytes);
    storedScale_ = scale ? scale : 1;
}

} // namespace QX
