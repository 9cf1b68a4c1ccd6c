/*
 * Defines the two shared line styles and, with Brush complete here, the LineAttributes members
 * that copy and release its reference.
 */
#include "ui/line.h"

#include "ui/brush.h"

namespace KRUi {

LineStyle const LineStyle::Solid{};
// A line of width 3 gets dashes 3 long with gaps of 3.
LineStyle const LineStyle::OnOffDash{{1, 1}, 0, LineStyle::Butt, LineStyle::Miter};

LineAttributes::LineAttributes() : brush(SolidColor::Black), style(LineStyle::Solid), width(1) {}

LineAttributes::LineAttributes(KRLib::Ref<Brush> b, LineStyle s, double w) : brush(std::move(b)), style(std::move(s)), width(w) {}

LineAttributes::LineAttributes(LineAttributes const&) = default;

LineAttributes& LineAttributes::operator=(LineAttributes const&) = default;

LineAttributes::~LineAttributes() = default;

} // namespace KRUi
