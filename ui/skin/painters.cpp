#include "ui/skin/painters.h"

#include "ui/pathgeometry.h"
#include "ui/skin/palette.h"

#include <algorithm>
#include <string>

namespace KRUi {

using namespace palette;
using Impl = LookAndFeel::Impl;

namespace painters {

Rect inset(Rect const& r, double d) { return Rect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

Rect centred(Point size, Rect const& in) {
    Point const c = in.center();
    return Rect(c.x - size.x / 2, c.y - size.y / 2, c.x + size.x / 2, c.y + size.y / 2);
}

void lines(Graphics& g, Color c, Point a, Point b) {
    g.strokeColor(c);
    g.drawLines({a, b});
}

} // namespace painters

using namespace painters;

LineAttributes const& get_psuedo_mapped(StateMap<LineAttributes> const& map, PsuedoClass pc) {
    if (PsuedoStateIndex::contains(pc) && map.contains(pc)) return map.at(pc);
    for (PsuedoClass s : {PsuedoActive, PsuedoOver, PsuedoNone})
        if (map.contains(s)) return map.at(s);
    static LineAttributes const fallback;
    return fallback;
}

Impl::ButtonBackGround::ButtonBackGround(Color base)
    : colors_{{base, Color(173, 173, 173, 255), 1, LineStyle()},
              {Color(229, 241, 251, 255), Color(0, 120, 215, 255), 1, LineStyle()},
              {Color(204, 228, 247, 255), Color(0, 84, 153, 255), 1, LineStyle()}} {}

void Impl::ButtonBackGround::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    if (colors_.empty()) return;
    std::size_t const last = colors_.size() - 1;
    Colors const& c = colors_[frame > 0 ? std::min<std::size_t>(2, last) : std::min<std::size_t>(last, pc)];
    g.lineStyle(c.style);
    g.lineWidth(c.width);
    g.strokeColor(c.stroke);
    g.fillColor(c.fill);
    g.drawRect(inset(r, 0.5), FilledStroked);
}

KRLib::Ref<Brush> Impl::DialBackground::radial_bg(Color c) {
    HSL const hsl(c);
    Color const light(hsl.modify(0.2, 0, 0, 0));
    Color const dark(hsl.modify(-0.2, 0, -0.4, 0));
    return KRLib::make_ref<LinearGradient>(LinearGradient::Top, LinearGradient::Bottom, -20,
                                           std::vector<ColorStop>{{0.2, light}, {0.8, dark}});
}

Impl::DialBackground::DialBackground(double size) : ButtonBackGround(Color(225, 225, 225, 255)), size_(size) {
    for (int i = 0; i < 3; ++i) brushes_[i] = radial_bg(colors_[std::size_t(i)].fill);
    brushes_[3] = KRLib::make_ref<RadialGradient>(
        RadialGradient::Circle, 0, -2,
        std::vector<ColorStop>{{0.2, Color(255, 255, 255, 204)}, {0.8, Color(255, 255, 255, 0)}});
    brushes_[4] = radial_bg(Color(201, 224, 247, 255));
    brushes_[5] = radial_bg(windows_grey_dark());
}

void Impl::DialBackground::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    std::size_t const k = std::min<std::size_t>(pc, 2);
    Rect d = inset(r, 1);
    g.globalAlpha(1);
    g.fillColor(brushes_[k]);
    g.drawEllipse(d, Filled);

    Transform const turn = Transform::rotation(frame - 135, d.center().x, d.center().y);
    PathGeometry face;
    face.addRoundRect(d, Point(d.width() / 2, d.height() / 2));
    g.fillColor(brushes_[3]);
    g.strokeColor(colors_[k].stroke);
    g.lineWidth(colors_[k].width);
    g.lineStyle(LineStyle::Solid);
    g.drawGeometry(face, FilledStroked, turn, d);
    g.lineWidth(2);
    g.strokeColor(colors_[0].stroke);
    Point const top(d.center().x, d.top);
    g.drawLines({turn.transform(top), turn.transform(Point(top.x, top.y + d.height() / 6))});

    d = inset(d, d.height() / 6);
    g.fillColor(brushes_[4]);
    g.lineWidth(1);
    g.strokeColor(brushes_[5]);
    g.drawEllipse(d, FilledStroked);
}

void Impl::PopupBackground::paint(Graphics& g, Rect const& r, int, PsuedoClass) const {
    g.fillColor(windows_grey_bg);
    g.strokeColor(windows_frame);
    g.lineStyle(LineStyle::Solid);
    g.lineWidth(1);
    g.drawRect(r, FilledStroked);
    lines(g, windows_frame_blue_b, {r.left + 1, r.top}, {r.right - 1, r.top});
    lines(g, windows_frame_blue_l, {r.left, r.top + 1}, {r.left, r.bottom - 1});
    lines(g, windows_frame_blue_l, {r.right, r.top + 1}, {r.right, r.bottom - 1});
    lines(g, windows_frame_blue_t, {r.left + 1, r.bottom}, {r.right - 1, r.bottom});
}

void Impl::ScrollerButton::paint(Graphics& g, Rect const& r, int, PsuedoClass) const {
    g.drawPolygon({r.topLeft(), Point(r.left, r.bottom), Point(r.right, r.center().y)}, Filled);
}

KRLib::Ref<Background> Impl::ScrollerButton::replace(Style const& style) const {
    StateMap<Color> styled = style.color(colors_);
    if (styled == colors_) return {};
    return KRLib::make_ref<ScrollerButton>(std::move(styled));
}

void Impl::TextEditBackgroundBrush::paint(Graphics& g, Rect const& r, int, PsuedoClass pc) const {
    g.strokeColor(windows_frame);
    g.lineStyle(LineStyle::Solid);
    g.lineWidth(1);
    if (fill_) {
        g.fillColor(state_ && pc == PsuedoOver ? colors_[1] : state_ && pc != PsuedoNone ? colors_[0] : windows_text_white);
        g.drawRect(r, FilledStroked);
    } else {
        g.drawRect(r, Stroked);
    }
    Rect const e = inset(r, 0.5);
    lines(g, windows_frame_blue_t, e.topLeft(), {e.right, e.top});
    lines(g, windows_frame_blue_l, e.topLeft(), {e.left, e.bottom});
    lines(g, windows_frame_blue_r, {e.right, e.top}, e.bottomRight());
    lines(g, windows_frame_blue_b, {e.left, e.bottom}, e.bottomRight());
}

Impl::CheckboxBackground::CheckboxBackground(LineAttributes tick)
    : TextEditBackgroundBrush(Color(202, 233, 250, 255), Color(219, 239, 249, 255), true, true), tick_(std::move(tick)) {}

void Impl::CheckboxBackground::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    TextEditBackgroundBrush::paint(g, r, 0, pc <= PsuedoOver ? pc : PsuedoNone);
    if (frame == 0 && pc != PsuedoActive) return;
    g.lineAttributes(tick_);
    Rect const q = inset(r, 2);
    Point const left(q.left, q.center().y), bottom(q.center().x, q.bottom), topRight(q.right, q.top);
    g.drawLines({left, bottom, bottom, topRight});
}

KRLib::Ref<Background> Impl::CheckboxBackground::replace(Style const& style) const {
    LineAttributes line = style.lineAttributes(tick_, PsuedoNone);
    if (line.width == tick_.width) return {};
    return KRLib::make_ref<CheckboxBackground>(std::move(line));
}

void Impl::RadiobuttonBackground::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    g.fillColor(Color::White);
    g.lineAttributes(get_psuedo_mapped(lines_, pc));
    g.drawEllipse(r, FilledStroked);
    if (frame == 0 && pc != PsuedoActive) return;
    g.fillColor(get_psuedo_mapped(lines_, PsuedoNone).brush);
    g.drawEllipse(inset(r, 3), Filled);
}

void Impl::TableSortBrush::paint(Graphics& g, Rect const& r, int frame, PsuedoClass) const {
    if (frame == 0) return;
    double const e = r.height() / 6;
    Rect const q = inset(r, e);
    g.lineAttributes(line_);
    double const h = e / 2;
    if (frame == 1) {
        Point const foot(q.left, q.bottom);
        g.drawLines({q.topLeft(), foot, foot, Point(q.left + h, q.bottom - h)});
    } else {
        Point const head = q.topLeft();
        g.drawLines({Point(q.left, q.bottom), head, head, Point(q.left + h, q.top + h)});
    }
}

KRLib::Ref<Background> Impl::TableSortBrush::replace(Style const& style) const {
    LineAttributes line = style.lineAttributes(line_, PsuedoNone);
    if (line.width == line_.width) return {};
    return KRLib::make_ref<TableSortBrush>(std::move(line));
}

Impl::ArrowIcon::ArrowIcon(Color c, StyleFlags direction, Point size, Point margin)
    : ArrowIcon(LineAttributes(KRLib::make_ref<SolidColor>(c), LineStyle::Solid, 1), direction, size, margin) {}

void Impl::ArrowIcon::paint(Graphics& g, Rect const& r, int, PsuedoClass) const {
    g.lineAttributes(line_);
    Rect const a = centred(size_, r);
    Point const c = a.center();
    switch ((direction_ >> 3) & 15) {
    case 1: g.drawPolygon({Point(a.right, a.top), Point(a.left, c.y), a.bottomRight()}, Stroked); break;
    case 2: g.drawPolygon({a.topLeft(), Point(a.right, c.y), Point(a.left, a.bottom)}, Stroked); break;
    case 4: g.drawPolygon({Point(a.left, a.bottom), Point(c.x, a.top), a.bottomRight()}, Stroked); break;
    case 8: g.drawPolygon({a.topLeft(), Point(c.x, a.bottom), Point(a.right, a.top)}, Stroked); break;
    default: break;
    }
}

KRLib::Ref<Background> Impl::ArrowIcon::replace(Style const& style) const {
    LineAttributes line = style.lineAttributes(line_, PsuedoNone);
    if (line.width == line_.width) return {};
    return KRLib::make_ref<ArrowIcon>(std::move(line), direction_, size_, margin_);
}

void Impl::IndexedPlaceHolder::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    KRLib::Ref<Font> const font = Font::normal();
    g.font(font.get());
    g.fontColor(Color::Black);
    std::string const text = std::to_string(frame);
    Point const size = font->textSize(text);
    g.drawString(text, centred(Point(size.x + 4, size.y + 4), r), AlignCenter);
    if (pc == PsuedoNone) return;
    g.strokeColor(Color::Grey);
    g.lineWidth(1);
    g.lineStyle(LineStyle::Solid);
    g.drawRect(inset(r, 2), Stroked);
}

} // namespace KRUi
