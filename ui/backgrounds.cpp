/*
 * Combines backgrounds by stacking them, choosing one by pseudo-class, or wrapping one with a
 * frame or rounded corners. Painting goes through the PaintArea form and on to the members'
 * paintShape(), which keeps the shape intact down to each member's own overload. The stacking and
 * choosing kinds also fold each member's resize flags, minimal size and length into shared totals
 * as it is added.
 */
#include "ui/backgrounds.h"

#include "ui/graphics.h"

namespace KRUi {

void Backgrounds::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const { paint(g, PaintArea(&r), frame, pc); }

// A resize flag survives only if every member has it, and the longest animation wins: lengths 1
// and 4 give 4. The member must not be null. Nothing is ever taken back, so a replaced mapper
// entry still counts.
void Backgrounds::merge(Background const* member) {
    flags_ = flags_ & member->resizeFlags();
    minimal_.unite(member->minimalSize());
    if (member->length() > length_) length_ = member->length();
}

LayeredBackground::LayeredBackground(Layers layers) : layers_(std::move(layers)) {
    for (auto const& l : layers_) merge(l.get());
}

void LayeredBackground::add(KRLib::Ref<Background> layer) {
    // Merged first, because the move below empties the reference.
    merge(layer.get());
    layers_.push_back(std::move(layer));
}

void LayeredBackground::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    // The first layer is on top: A, B, C paint as C, B, A. color() therefore asks the first.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->paintShape(g, area, frame, pc);
}

Color LayeredBackground::color() const { return layers_.empty() ? Color::White : layers_.front()->color(); }

bool LayeredBackground::respondsTo(PsuedoClass pc) const {
    for (auto const& l : layers_)
        if (l->respondsTo(pc)) return true;
    return false;
}

BackgroundMapper::BackgroundMapper(std::initializer_list<std::pair<PsuedoClass const, KRLib::Ref<Background>>> entries) {
    for (auto const& [pc, bg] : entries) {
        map_[pc] = bg;
        merge(bg.get());
    }
}

void BackgroundMapper::add(PsuedoClass pc, KRLib::Ref<Background> background) {
    merge(background.get());
    map_[pc] = std::move(background);
}

KRLib::Ref<Background> BackgroundMapper::get(PsuedoClass pc) const {
    auto it = map_.find(pc);
    return it == map_.end() ? KRLib::Ref<Background>() : it->second;
}

void BackgroundMapper::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    auto it = map_.find(pc);
    if (it == map_.end() && pc != PsuedoNone) {
        // The fallback entry is also painted with PsuedoNone, not the state asked for. An entry
        // that exists but is empty paints nothing and doesn't fall back.
        pc = PsuedoNone;
        it = map_.find(pc);
    }
    if (it == map_.end() || !it->second) return;
    it->second->paintShape(g, area, frame, pc);
}

Color BackgroundMapper::color() const {
    auto it = map_.find(PsuedoNone);
    return it == map_.end() || !it->second ? Color::White : it->second->color();
}

void BackgroundWrapper::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    paint(g, PaintArea(&r), frame, pc);
}

void BackgroundWrapper::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    if (wrapped_) wrapped_->paintShape(g, area, frame, pc);
}

Point BackgroundWrapper::size() const { return wrapped_ ? wrapped_->size() : Point(); }

Resize BackgroundWrapper::resizeFlags() const { return wrapped_ ? wrapped_->resizeFlags() : ResizeBoth; }

Color BackgroundWrapper::color() const { return wrapped_ ? wrapped_->color() : Color::Transparent; }

bool BackgroundWrapper::respondsTo(PsuedoClass pc) const { return wrapped_ && wrapped_->respondsTo(pc); }

void FrameBackground::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    // The stroke comes after the wrapped background so that it lies on top, and is drawn even when
    // nothing is wrapped.
    BackgroundWrapper::paint(g, area, frame, pc);
    g.drawMode(AntiAliased);
    g.lineAttributes(line_);
    if (auto const* r = std::get_if<Rect const*>(&area))
        g.drawRect(**r, Stroked);
    else if (auto const* rr = std::get_if<RoundedRect const*>(&area))
        g.drawRect(**rr, Stroked);
    else
        g.draw(*std::get<PathGeometry const*>(area), Stroked);
}

void RoundedBackground::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    RoundedRect const rounded{r, radii_};
    // The base's rounded form passes the shape on to the virtual PaintArea form.
    Background::paint(g, rounded, frame, pc);
}

} // namespace KRUi
