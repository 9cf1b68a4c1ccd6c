#include "sampler/icon.h"

#include <sstream>

#include "foundation/resourceid.h"

namespace QX {

Icon::Icon(KRLib::URL u) : url(std::move(u)) {
    if (url.scheme() != "file") return;
    try {
        bitmap = KRLib::make_ref<KRUi::Bitmap>(url, 1u);
    } catch (...) {
        bitmap = nullptr;
    }
}

Icon::~Icon() = default;

std::string Icon::ident() const {
    std::ostringstream out;
    out << KRLib::ResourceID(url);
    return out.str();
}

} // namespace QX
