#include "ui/tabbedpane.h"

#include "ui/button.h"
#include "ui/graphics.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/panel.h"
#include "ui/pathgeometry.h"
#include "ui/skin/style.h"
#include "ui/styledpanel.h"
#include "ui/transferhandler.h"
#include "ui/viewport.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace KRUi {

namespace {

// A tab button paints nothing itself: the pane paints the tab's shape.
class TabButton : public Button {
public:
    TabButton(KRLib::Ref<Component> content, bool vertical) : Button(std::move(content), Toggle), vertical_(vertical) {
        styleclass("ui-tab-button");
    }
    Resize resizeFlags() const override { return vertical_ ? ResizeHorizontal : ResizeNone; }

protected:
    void paintBackground(Graphics&, int, PsuedoClass) override {}

private:
    bool vertical_;
};

// Dragging something over a tab switches to it without taking a drop there.
class TabTransferHandler : public TransferHandler {
public:
    Transfer supports(TransferSupport& s) const override {
        if (auto* b = dynamic_cast<Button*>(s.component)) b->state(true);
        return Transfer::None;
    }
};

KRLib::Ref<TransferHandler> const& tabTransferHandler() {
    static KRLib::Ref<TransferHandler> const handler = KRLib::make_ref<TabTransferHandler>();
    return handler;
}

KRLib::Ref<Layout> rowLayout(bool vertical) {
    if (vertical) return KRLib::make_ref<StackLayout>(9, 5, Point(5, 5));
    return KRLib::make_ref<FlowLayout>(9, 5, Point(5, 5));
}

} // namespace

TabbedPane::TabbedPane(std::shared_ptr<ListSelectionModel> selection, StyleFlags flags)
    : UseStyleFlags(flags), selection_(selection ? std::move(selection) : std::make_shared<ListSelection>()),
      group_(KRLib::make_ref<ButtonGroup>()) {
    StyleFlags const side = flags & Sides;
    if (side != 0 && side != Left && side != Right && side != Top && side != Bottom)
        throw std::invalid_argument("invalid style");
    styletype(StyleType);
    styleclass(StyleClass);
    Resize const headerResize = vertical() || side == 0 ? ResizeVertical : ResizeHorizontal;
    bool const stack = vertical() || side == 0;
    row_ = KRLib::make_ref<StyledPanel>(rowLayout(stack), headerResize, std::initializer_list<std::string>{"ui-tabs-header"});
    row_->psuedoClass(stack ? PsuedoVertical : PsuedoHorizontal);
    spacer_ = KRLib::make_ref<Spacer>(headerResize, 256);
    row_->addChild(spacer_);
    header_ = row_;
    if (flags & Scrolling) {
        auto port = KRLib::make_ref<ViewPort>(row_, headerResize);
        port_ = port.get();
        auto scroller = KRLib::make_ref<StyledPanel>(rowLayout(stack), headerResize,
                                                     std::initializer_list<std::string>{"ui-tabs-scroller"});
        StyleFlags const arrows = stack ? 0x201001 : 0x201002;
        auto back = KRLib::make_ref<Button>(arrows);
        back->styleclass("button-left");
        back->addActionListener([this] { scroll(false); });
        auto forward = KRLib::make_ref<Button>(arrows);
        forward->styleclass("button-right");
        forward->addActionListener([this] { scroll(true); });
        port->weight(100);
        scroller->addChild(back);
        scroller->addChild(port);
        scroller->addChild(forward);
        portListener_ = port->addListener([this](Event::Object const& e) {
            if (e.code != ViewPort::OffsetChanged || !header_) return;
            Rect const a = header_->area();
            invalidRect(Rect(a.left - spacing_, a.top - spacing_, a.right + spacing_, a.bottom + spacing_));
        });
        portWheel_ = port->mouseWheelEvents().add([this](MouseWheelEvent& e) {
            scroll(e.delta > 0);
            e.consumed = true;
        });
        header_ = scroller;
    }
    addChild(header_);
    selectionListener_ = selection_->listeners().add([this](ListSelectionEvent const&) { update(); });
}

TabbedPane::~TabbedPane() {
    selectionListener_.release();
    portListener_.release();
    portWheel_.release();
}

void TabbedPane::addTab(KRLib::Ref<Component> page, std::string const& text, std::size_t index) {
    addTab(std::move(page), KRLib::make_ref<Label>(text, KRLib::Ref<Background>(), 0, 1), index);
}

void TabbedPane::addTab(KRLib::Ref<Component> page, KRLib::Ref<Component> content, std::size_t index) {
    auto button = KRLib::make_ref<TabButton>(std::move(content), vertical());
    Component* before = index < tabs_.size() ? tabs_[index].button.get() : spacer_.get();
    row_->insertChild(button, before);
    button->transferHandler(tabTransferHandler());
    std::vector<KRLib::notification_registration> regs;
    Component* pagePtr = page.get();
    Button* b = button.get();
    button->addActionListener([this, pagePtr, b] {
        if (updating_) return;
        select(*pagePtr);
        // Pressing the selected tab leaves it selected.
        if (!b->state() && indexOf(*pagePtr) == selected()) {
            updating_ = true;
            b->state(true);
            updating_ = false;
        }
    });
    regs.push_back(button->model()->listeners().add([this, b](ValueModelEvent const&) { invalidate(*b); }));
    regs.push_back(button->mouseEvents().add([this, b](MouseEvent& e) {
        if (e.code == Event::MouseEntered || e.code == Event::MouseExited) invalidate(*b);
    }));
    regs.push_back(button->keyEvents().add([this, b](KeyEvent& e) {
        if (e.code != Event::KeyDown) return;
        std::uint32_t const back = vertical() ? VKUp : VKLeft, next = vertical() ? VKDown : VKRight;
        if (e.key.key == back || e.key.key == next) {
            step(*b, e.key.key == next ? 1 : -1);
            e.consumed = true;
        }
    }));
    button->group(group_);
    std::size_t const at = std::min(index, tabs_.size());
    tabs_.insert(tabs_.begin() + std::ptrdiff_t(at), Tab{page, button});
    tabListeners_.insert(tabListeners_.begin() + std::ptrdiff_t(at), std::move(regs));
    page->visible(false);
    addChild(std::move(page));
    // A selection that follows a list may name the new tab already (the
    // item came to the list before its tab), the first one too: selecting
    // it again announces nothing, yet its page shows, and only it.
    if (at == selected()) update();
    else if (tabs_.size() == 1) select(std::size_t(0));
}

void TabbedPane::step(Button const& from, int direction) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].button.get() != &from) continue;
        long long const next = (long long)i + direction;
        if (next < 0 || next >= (long long)tabs_.size()) return;
        select(std::size_t(next));
        tabs_[std::size_t(next)].button->takeFocus();
        return;
    }
}

std::size_t TabbedPane::indexOf(Component const& page) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].page.get() == &page) return i;
    throw std::invalid_argument("Not a tab component");
}

void TabbedPane::select(std::size_t index) { selection_->select(index, ListSelectionModel::Replace); }
void TabbedPane::select(Component const& page) { select(indexOf(page)); }

void TabbedPane::remove(Component const& page) {
    std::size_t const at = indexOf(page);
    std::size_t s = selected();
    Tab const tab = tabs_[at];
    tabs_.erase(tabs_.begin() + std::ptrdiff_t(at));
    tabListeners_.erase(tabListeners_.begin() + std::ptrdiff_t(at));
    group_->remove(*tab.button);
    row_->removeChild(tab.button.get());
    removeChild(tab.page.get());
    if (tabs_.empty()) {
        selection_->clear();
        return;
    }
    if (s != NoRow && s >= at && s > 0) --s;
    if (s == NoRow) s = 0;
    select(std::min(s, tabs_.size() - 1));
    // The same index may now name another page.
    update();
}

std::vector<Component*> TabbedPane::tabs() const {
    std::vector<Component*> out;
    for (auto const& t : tabs_) out.push_back(t.page.get());
    return out;
}

Button& TabbedPane::tabButton(std::size_t index) const { return *tabs_.at(index).button; }

void TabbedPane::update() {
    std::size_t const index = selected();
    if (index >= tabs_.size()) return;
    updating_ = true;
    Button& b = *tabs_[index].button;
    b.state(true);
    // A tab the row has not placed yet (one just added) has no place to
    // scroll to: it is shown once the row is laid out.
    if (port_ && b.area().empty()) revealPending_ = true;
    else if (port_) b.makeVisible();
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i].page->visible(i == index);
    updating_ = false;
    invalid();
}

void TabbedPane::scroll(bool forward) {
    if (tabs_.empty()) return;
    Rect const visible = row_->visibleArea().offset(Point() - row_->area().topLeft());
    auto inside = [&](std::size_t i) { return visible.contains(tabs_[i].button->area()); };
    if (!forward) {
        std::size_t i = 0;
        while (i < tabs_.size() && !inside(i)) ++i;
        if (i == 0 || i == tabs_.size()) return;
        tabs_[i - 1].button->makeVisible();
    } else {
        std::size_t i = tabs_.size();
        while (i > 0 && !inside(i - 1)) --i;
        if (i == 0 || i == tabs_.size()) return;
        tabs_[i].button->makeVisible();
    }
}

void TabbedPane::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(), PsuedoNone);
    spacing_ = style.spacing(0, PsuedoNone);
    PsuedoClass const states[3] = {PsuedoNone, PsuedoOver, PsuedoActive};
    for (int i = 0; i < 3; ++i) {
        tabBackground_[i] = {};
        style.applyChild([&](Style const& s) { tabBackground_[i] = s.background({}, states[i]); }, "", "",
                         std::string("ui-tab"), states[i]);
    }
}

Point TabbedPane::minimalSize() const {
    Point p;
    for (auto const& t : tabs_) p.unite(t.page->cachedMinimalSize());
    p = p + Point(2 * inset_.x, 2 * inset_.y);
    Point const h = header_->cachedMinimalSize();
    switch (styleFlags & Sides) {
    case Left:
    case Right: return Point(h.x + p.x + spacing_, std::max(p.y, h.y));
    case Top:
    case Bottom: return Point(std::max(p.x, h.x), h.y + p.y + spacing_);
    default: return p;
    }
}

Resize TabbedPane::resizeFlags() const {
    std::uint8_t r = 0;
    for (auto const& t : tabs_) r |= t.page->resizeFlags();
    return Resize(r);
}

void TabbedPane::notify(Event::Object const& e) {
    if (updating_ && e.code == Recompute && e.sender && isChild(e.sender)) invalidRect(frameRect_);
    StyledComponent::notify(e);
}

void TabbedPane::pack() {
    Point const s = area().size();
    Rect const inner(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    Rect head = inner, content = inner;
    frameRect_ = inner;
    Point const h = header_->cachedMinimalSize();
    switch (styleFlags & Sides) {
    case Left:
        head.right = inner.left + h.x;
        frameRect_.left = head.right;
        content.left = head.right + spacing_;
        break;
    case Right:
        head.left = inner.right - h.x;
        frameRect_.right = head.left;
        content.right = head.left - spacing_;
        break;
    case Top:
        head.bottom = inner.top + h.y;
        frameRect_.top = head.bottom;
        content.top = head.bottom + spacing_;
        break;
    case Bottom:
        head.top = inner.bottom - h.y;
        frameRect_.bottom = head.top;
        content.bottom = head.top - spacing_;
        break;
    default: break;
    }
    header_->area(head, true, true);
    Rect const page(content.left + inset_.x, content.top + inset_.y, content.right - inset_.x, content.bottom - inset_.y);
    for (auto const& t : tabs_) t.page->area(page, true, true);
}

Rect TabbedPane::headerRect() const {
    if (!port_) return header_->area();
    Rect const a = port_->area();
    return a.offset(header_->area().topLeft());
}

namespace {

// A button's rectangle in the coordinates of an ancestor.
Rect inAncestor(Component const& c, Component const& ancestor) {
    Rect r = c.area();
    for (Component const* p = c.parent(); p && p != &ancestor; p = p->parent()) r = r.offset(p->area().topLeft());
    return r;
}

} // namespace

void TabbedPane::paintTab(Graphics& g, Tab const& t, bool selected) const {
    Rect const b = inAncestor(*t.button, *this);
    Rect const f = frameRect_;
    double const pull = selected ? 1 : 2;
    PathGeometry path;
    auto line = [&](std::initializer_list<Point> pts) {
        bool first = true;
        for (Point const& p : pts) {
            if (first) path.beginSubpath(p);
            else path.addLine(p);
            first = false;
        }
        path.closeSubpath();
    };
    switch (styleFlags & Sides) {
    case Left:
        line({{f.right, f.top}, {f.left, f.top}, {f.left, b.top}, {b.left + pull, b.top}, {b.left + pull, b.bottom},
              {f.left, b.bottom}, {f.left, f.bottom}, {f.right, f.bottom}});
        break;
    case Right:
        line({{f.left, f.top}, {f.right, f.top}, {f.right, b.top}, {b.right - pull, b.top}, {b.right - pull, b.bottom},
              {f.right, b.bottom}, {f.right, f.bottom}, {f.left, f.bottom}});
        break;
    case Bottom:
        line({{f.left, f.top}, {f.left, f.bottom}, {b.left, f.bottom}, {b.left, b.bottom - pull},
              {b.right, b.bottom - pull}, {b.right, f.bottom}, {f.right, f.bottom}, {f.right, f.top}});
        break;
    default:
        line({{f.left, f.bottom}, {f.left, f.top}, {b.left, f.top}, {b.left, b.top + pull}, {b.right, b.top + pull},
              {b.right, f.top}, {f.right, f.top}, {f.right, f.bottom}});
        break;
    }
    PsuedoClass const pc = selected ? PsuedoActive : t.button->activePsuedoClass();
    int const k = pc & PsuedoActive ? 2 : pc & PsuedoOver ? 1 : 0;
    Background const* bg = tabBackground_[k] ? tabBackground_[k].get() : tabBackground_[0].get();
    if (bg) bg->paint(g, path, 0, pc);
}

void TabbedPane::paintComponent(Graphics& g) {
    if (tabs_.empty()) return;
    header_->checkComputed();
    if (port_) port_->checkComputed();
    row_->checkComputed();
    std::size_t const sel = selected();
    if (std::exchange(revealPending_, false) && sel < tabs_.size()) tabs_[sel].button->makeVisible();
    Rect const head = headerRect();
    {
        PushClip clip(g.impl(), head);
        for (std::size_t i = tabs_.size(); i-- > 0;) {
            if (i == sel) continue;
            Rect r = inAncestor(*tabs_[i].button, *this);
            r.bound(head);
            if (r.empty()) continue;
            paintTab(g, tabs_[i], false);
        }
    }
    if (sel >= tabs_.size()) return;
    if (port_) {
        {
            PushClip clip(g.impl(), head);
            paintTab(g, tabs_[sel], true);
        }
        PushClip clip(g.impl(), frameRect_);
        paintTab(g, tabs_[sel], true);
    } else {
        paintTab(g, tabs_[sel], true);
    }
}

void TabbedPane::invalidate(Button const& b) {
    if (!b.isAncestor(this)) return;
    Rect r = inAncestor(b, *this);
    switch (styleFlags & Sides) {
    case Left: r.right = frameRect_.left + spacing_; break;
    case Right: r.left = frameRect_.right - spacing_; break;
    case Top: r.bottom = frameRect_.top + spacing_; break;
    case Bottom: r.top = frameRect_.bottom - spacing_; break;
    default: break;
    }
    invalidRect(r);
}

std::vector<std::uint8_t> TabbedPane::save_state() const {
    std::uint64_t const v = selected();
    std::vector<std::uint8_t> out(8);
    for (int b = 0; b < 8; ++b) out[std::size_t(b)] = std::uint8_t(v >> (8 * b));
    return out;
}

// Too few bytes to name a tab (a damaged view state) leave the selection
// as it is.
void TabbedPane::restore_state(std::vector<std::uint8_t> const& bytes) {
    if (bytes.size() < 8) return;
    std::uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v |= std::uint64_t(bytes[std::size_t(b)]) << (8 * b);
    select(std::size_t(v));
}

void TabbedPane::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const b = save_state();
    out.write(b.data(), b.size());
}

void TabbedPane::restoreState(KRLib::IO::Reader& in) {
    std::vector<std::uint8_t> bytes(8);
    bytes.resize(std::size_t(in.stream().read(bytes.data(), bytes.size())));
    restore_state(bytes);
}

} // namespace KRUi
