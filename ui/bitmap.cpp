#include "ui/bitmap.h"

#include "ui/macos/bitmapimpl.h"

namespace KRUi {

Bitmap::Bitmap(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Bitmap::Bitmap(KRLib::URL const& url, unsigned scale) : impl_(std::make_shared<Impl>(url, scale)) {}

Bitmap::Bitmap(KRLib::IO::InStream& in, unsigned scale) : impl_(std::make_shared<Impl>(in, scale)) {}

Bitmap::~Bitmap() = default;

Point Bitmap::size() const { return impl_->size(); }

unsigned Bitmap::scale() const { return impl_->scale(); }

} // namespace KRUi
