/*
 * Reduces every shape to the rectangle form, the only one a background has to implement. A rounded
 * rectangle becomes a path, and a path becomes its bounds painted inside a clipping layer. A
 * PaintArea holds only pointers, so the shape must live until painting returns.
 */
#include "ui/background.h"

#include "ui/graphics.h"

namespace KRUi {

void Background::paint(Graphics& g, Rect const& area, int frame, PsuedoClass pc, Rect const&) const {
    paint(g, area, frame, pc);
}

void Background::paint(Graphics& g, RoundedRect const& r, int frame, PsuedoClass pc) const {
    paint(g, PaintArea(&r), frame, pc);
}

void Background::paint(Graphics& g, PathGeometry const& path, int frame, PsuedoClass pc) const {
    paint(g, PaintArea(&path), frame, pc);
}

void Background::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    if (auto const* r = std::get_if<Rect const*>(&area)) {
        paint(g, **r, frame, pc);
    } else if (auto const* rr = std::get_if<RoundedRect const*>(&area)) {
        PathGeometry path;
        path.addRoundRect(**rr);
        paint(g, path, frame, pc);
    } else {
        // Any background fills any shape: its rectangle clipped to the path.
        PathGeometry const& path = *std::get<PathGeometry const*>(area);
        Rect const bounds = path.bounds();
        // The layer must stay in scope while the rectangle is painted, or the clip is lost.
        PushLayer layer(g, bounds, &path, nullptr);
        paint(g, bounds, frame, pc);
    }
}

// Calls the overload for the shape, so a subclass's own rounded or path form is used.
void Background::paintShape(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    if (auto const* r = std::get_if<Rect const*>(&area))
        paint(g, **r, frame, pc);
    else if (auto const* rr = std::get_if<RoundedRect const*>(&area))
        paint(g, **rr, frame, pc);
    else
        paint(g, *std::get<PathGeometry const*>(area), frame, pc);
}

} // namespace KRUi
