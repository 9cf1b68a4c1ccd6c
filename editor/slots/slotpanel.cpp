#include "editor/slots/slotpanel.h"

#include "editor/transfer/preview.h"
#include "editor/commands/performancecommands.h"
#include "editor/slots/matrixpanel.h"
#include "editor/slots/regionpanel.h"
#include "editor/slots/slotpanes.h"
#include "editor/slots/slotstrip.h"
#include "editor/slots/slottransfer.h"
#include "editor/window/models.h"
#include "foundation/chunk.h"
#include "sampler/quillo.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/keycode.h"
#include "ui/layout.h"
#include "ui/modelstate.h"
#include "ui/timewatch.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace QX::Ui {

namespace {

using KRUi::Tag;

constexpr KRUi::Align SlotColumnAlign = 0x49; // left, top, packed
constexpr KRUi::StyleFlags NewSlotMenuFlags = 0x1000;
constexpr Tag SlotViewTag = four_cc("SLVI");
constexpr Tag SlotStripTag = four_cc("SLOT");
constexpr Tag SlotSpacerTag = four_cc("SELE");
constexpr Tag SlotPanelTag = four_cc("SLPA");
constexpr Tag RegionPaneTag = four_cc("RPAN");

bool slotpanel_bool(KRUi::Value const& v) {
    bool const* b = v.get<bool>();
    if (!b) throw std::bad_cast();
    return *b;
}

KRUi::KeyCode slotpanel_digit(int digit, std::uint16_t modifiers = 0) {
    return KRUi::KeyCode{0, char32_t(U'0' + digit), modifiers};
}

using ViewWriter = KRLib::IO::EWriter<KRLib::IO::LE>;
using ViewMark = KRLib::IO::FourCCChunkMark<KRLib::IO::LE>;

// Positions of a selection in ascending order, 64 bits each; cells as a
// (column, row) byte pair.
template <class Sel>
void slotpanel_write(ViewWriter& out, KRLib::fourcc id, Sel const& s) {
    KRLib::IO::FourCCChunkWriter chunk(out, id);
    for (auto const& p : s.set()) {
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(p)>>) {
            out.write(std::uint64_t(p));
        } else {
            out.write(std::uint8_t(p.x));
            out.write(std::uint8_t(p.y));
        }
    }
    chunk.close();
}

// The first entry replaces the selection, the others join it; a position
// outside the list counts as none.
template <class Sel>
void slotpanel_read(KRLib::IO::Reader& in, ViewMark const& mark, Sel& s) {
    using Position = typename Sel::position;
    using Traits = KRLib::selection_positions<std::remove_cvref_t<decltype(*s.set().container())>>;
    bool first = true;
    for (;;) {
        Position p;
        if constexpr (std::is_integral_v<Position>) {
            if (mark.left() < 8) break;
            p = Position(in.read<std::uint64_t>());
        } else {
            if (mark.left() < 2) break;
            auto const x = in.read<std::uint8_t>();
            auto const y = in.read<std::uint8_t>();
            p = Position(x, y);
        }
        auto const* list = s.set().container();
        if (!list || !Traits::valid(*list, p)) p = Sel::none;
        if (!(p == Sel::none) || first) s.insert_at(p, first);
        first = false;
    }
}

} // namespace

QX::ProgramSlot* selected_slot(Editor::SlotSelection const& s) {
    auto const* list = s.set().container();
    if (s.empty() || !list || !(s.anchor() < list->size())) return nullptr;
    return (*list)[std::size_t(s.anchor())].get();
}

// ---- Toggler

bool SlotPanel::SlotView::Toggler::anyRemembered() const {
    return std::any_of(entries_.begin(), entries_.end(), [](Entry const& e) { return e.remembered; });
}

KRUi::Value SlotPanel::SlotView::Toggler::value() const { return KRUi::Value(on_ && anyRemembered()); }

void SlotPanel::SlotView::Toggler::value0(KRUi::Value const& v) {
    bool const show = slotpanel_bool(v);
    on_ = show;
    if (show && !anyRemembered())
        for (Entry& e : entries_) e.remembered = true;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    for (Entry& e : entries_) e.model->value(KRUi::Value(e.remembered && show));
}

void SlotPanel::SlotView::Toggler::add(Tag tag, std::shared_ptr<KRUi::ValueModel> model) {
    bool const open = slotpanel_bool(model->value());
    std::size_t const index = entries_.size();
    KRUi::ValueModel& m = *model;
    entries_.push_back(Entry{tag, std::move(model), open, {}});
    entries_.back().changes = m.addChangeListener([this, index](KRUi::ValueModelEvent const& e) {
        if (e.value) onPaneChanged(entries_[index], slotpanel_bool(*e.value));
    });
}

void SlotPanel::SlotView::Toggler::onPaneChanged(Entry& entry, bool open) {
    if (updating_) return;
    // Opening one pane while all are folded away starts a new arrangement.
    if (open && !on_)
        for (Entry& e : entries_) e.remembered = false;
    entry.remembered = open;
    on_ = on_ || open;
    sendValue();
}

void SlotPanel::SlotView::Toggler::put(Tag tag, bool open) {
    on_ = on_ && anyRemembered();
    auto it = std::find_if(entries_.begin(), entries_.end(), [tag](Entry const& e) { return e.tag == tag; });
    if (it == entries_.end()) throw std::out_of_range("fold : no pane " + std::to_string(tag));
    it->remembered = open;
}

// ---- the view's saved selections and fold memory

class SlotPanel::SlotView::MySpacer final : public KRUi::Spacer {
public:
    MySpacer(SlotEditor& slot, std::shared_ptr<Toggler> toggler)
        : Spacer(KRUi::ResizeHorizontal, 0), slot_(slot), toggler_(std::move(toggler)) {}

protected:
    void saveState(ViewWriter& out) const override {
        {
            KRLib::IO::FourCCChunkWriter chunk(out, KRLib::make_fourcc("PSEL"));
            if (!slot_.programs.empty()) out.write(std::uint64_t(slot_.programs.anchor()));
            chunk.close();
        }
        slotpanel_write(out, KRLib::make_fourcc("GSEL"), slot_.groups);
        // After the groups: choosing a group selects its sound, so the
        // sound chosen since comes back only when restored after them.
        slotpanel_write(out, KRLib::make_fourcc("SSEL"), slot_.sounds);
        slotpanel_write(out, KRLib::make_fourcc("RSEL"), slot_.regions);
        slotpanel_write(out, KRLib::make_fourcc("MSEL"), slot_.matrices);
        slotpanel_write(out, KRLib::make_fourcc("CSEL"), slot_.cells);
        slotpanel_write(out, KRLib::make_fourcc("WSEL"), slot_.waves);
        slotpanel_write(out, KRLib::make_fourcc("LSEL"), slot_.loops);
        KRLib::IO::FourCCChunkWriter chunk(out, KRLib::make_fourcc("TOGG"));
        for (Toggler::Entry const& e : toggler_->entries()) {
            out.write(std::uint32_t(e.tag));
            out.write(std::uint8_t(e.remembered ? 1 : 0));
        }
        chunk.close();
    }

    void restoreState(KRLib::IO::Reader& in) override {
        while (in.avail() >= ViewMark::HeaderSize) {
            ViewMark mark(in);
            switch (mark.id()) {
            // The program a slot plays is the slot's own setting, which the
            // program selection mirrors: choosing it again from a saved index
            // would change the sound outside any edit, or pick another
            // program once the list has changed.
            case KRLib::make_fourcc("PSEL"): break;
            case KRLib::make_fourcc("GSEL"): slotpanel_read(in, mark, slot_.groups); break;
            case KRLib::make_fourcc("SSEL"): slotpanel_read(in, mark, slot_.sounds); break;
            case KRLib::make_fourcc("RSEL"): slotpanel_read(in, mark, slot_.regions); break;
            case KRLib::make_fourcc("MSEL"): slotpanel_read(in, mark, slot_.matrices); break;
            case KRLib::make_fourcc("CSEL"): slotpanel_read(in, mark, slot_.cells); break;
            case KRLib::make_fourcc("WSEL"): slotpanel_read(in, mark, slot_.waves); break;
            case KRLib::make_fourcc("LSEL"): slotpanel_read(in, mark, slot_.loops); break;
            case KRLib::make_fourcc("TOGG"):
                while (mark.left() >= 5) {
                    auto const tag = Tag(in.read<std::uint32_t>());
                    bool const open = in.read<std::uint8_t>() != 0;
                    try {
                        toggler_->put(tag, open);
                    } catch (std::out_of_range const&) {
                        // A fold button this view does not have.
                    }
                }
                break;
            default: break;
            }
            mark.skip();
        }
    }

private:
    SlotEditor& slot_;
    std::shared_ptr<Toggler> toggler_;
};

// ---- the view of one slot

SlotPanel::SlotView::SlotView(Editor& editor, ProgramSlotRef slot, bool openRegions,
                              KRLib::Ref<KRUi::TransferHandler> stripHandler, Preview* preview)
    : MultiSplitPane(Flags, Ratio), SlotEditor(editor, std::move(slot)), openRegions_(openRegions), preview_(preview),
      toggler_(std::make_shared<Toggler>()) {
    selection_ = editor.ss().add([this](Editor::SlotSelection& s) { selected(s); });
    styleclass("slot");
    tag(SlotViewTag);
    KRUi::Component::saveable(true);

    auto toolbar = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::FlowLayout>(KRUi::Align(9), 5.0, KRUi::Point(5, 5)), KRUi::ResizeHorizontal);
    toolbar_ = toolbar.get();
    auto strip = KRLib::make_ref<SlotEditor2>(*this, toolbar, std::move(stripHandler), preview);
    strip_ = strip.get();
    strip->tag(SlotStripTag);
    strip->saveable(true);
    addChild(strip);
    addAction(slotpanel_digit(1), [this](KRUi::Component&) { strip_->makeVisible(); },
              KRUi::Component::WhenAncestorOfFocused);

    fallback_ = slot_pane_drop(*this);
    for (std::size_t n = 0; n < slot_panes.size(); ++n) addPane(n, slot_panes[n].tag == RegionPaneTag && openRegions_);
    addAction(slotpanel_digit(0), [this](KRUi::Component&) {
        toggler_->value(KRUi::Value(!slotpanel_bool(toggler_->value())));
    }, KRUi::Component::WhenAncestorOfFocused);

    auto all = KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ValueModel>(toggler_), KRLib::Ref<KRUi::Component>(),
                                             KRUi::Button::Toggle);
    all->styleclass({"fold-button", "expand-all"});
    expandAll_ = all.get();
    toolbar_->addChild(all);
    all->tag(FoldTag + Tag(toolbar_->children().size()));
    toolbar_->addChild(KRLib::make_ref<KRUi::HSpacer>(20));

    auto memory = KRLib::make_ref<MySpacer>(*this, toggler_);
    memory->tag(SlotSpacerTag);
    memory->saveable(true);
    memory->visible(false);
    memory->enabled(false);
    addChild(memory);

    transferHandler(slot_view_drop(*this));
}

// The sub-panels hold the slot editor: they go first.
SlotPanel::SlotView::~SlotView() {
    removeAllChildren();
    selection_.release();
}

namespace {

// Where a sub-panel not yet made stands in the view: hidden, as the
// sub-panel would be, and without view state of its own.
class FoldedPane final : public KRUi::Component {
public:
    explicit FoldedPane(Tag t) : Component(t) { visible(false); }
};

} // namespace

void SlotPanel::SlotView::addPane(std::size_t n, bool open) {
    SlotPane const& p = slot_panes.at(n);
    addChild(KRLib::make_ref<FoldedPane>(p.tag));
    panes_.at(n) = children().back().get();
    if (open) makePane(n).visible(true);
    auto model = flag_model([this, n] { return panes_[n]->visible(); },
                            [this, n](bool on) {
                                if (on) makePane(n);
                                panes_[n]->visible(on);
                            });
    toggler_->add(FoldTag + Tag(n), model);
    // Folds a pane that shows whole; brings one that is hidden or scrolled
    // partly away into view. Only the column's own (vertical) scrolling
    // counts: strips wider than the window scroll sideways for all panes.
    addAction(slotpanel_digit(2 + int(n)), [this, n, model](KRUi::Component&) {
        KRUi::Component& shown = *panes_[n];
        KRUi::Rect const seen = shown.visibleArea(), whole = shown.area();
        if (shown.visible() && seen.top == whole.top && seen.bottom == whole.bottom) {
            model->value(KRUi::Value(false));
        } else {
            makePane(n).makeVisible();
            model->value(KRUi::Value(true));
        }
    }, KRUi::Component::WhenAncestorOfFocused);
    auto fold = KRLib::make_ref<KRUi::Button>(model, p.label, 0u, KRUi::Button::Toggle);
    fold->styleclass("fold-button");
    fold->tag(FoldTag + Tag(n));
    fold->saveable(true);
    toolbar_->addChild(fold);
    folds_.at(n) = fold.get();
}

KRUi::Component& SlotPanel::SlotView::makePane(std::size_t n) {
    if (made_.at(n)) return *panes_[n];
    SlotPane const& p = slot_panes[n];
    KRLib::Ref<KRUi::Component> pane = make_slot_pane(*this, p.tag, preview_);
    pane->visible(false);
    pane->styleid(p.styleid);
    pane->tag(p.tag);
    pane->saveable(true);
    if (!pane->transferHandler()) pane->transferHandler(fallback_);
    made_[n] = true;
    KRUi::Component* made = replaceChild(std::move(pane), panes_[n]);
    panes_[n] = made;
    // Styled as it joined the window: measured again under that look, as
    // the column measures a view it adds.
    if (frame()) made->recomputeSize(true);
    return *made;
}

KRUi::Component& SlotPanel::SlotView::pane(std::size_t n) const {
    return const_cast<SlotView*>(this)->makePane(n);
}

void SlotPanel::SlotView::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    MultiSplitPane::saveState(out);
    std::uint8_t made = 0;
    for (std::size_t n = 0; n < made_.size(); ++n)
        if (made_[n]) made |= std::uint8_t(1u << n);
    out.write(made);
}

// The lengths are doubles: a byte past them says which sub-panels were made.
// A state without it comes from a view that made them all.
void SlotPanel::SlotView::restoreState(KRLib::IO::Reader& in) {
    std::vector<std::uint8_t> bytes = KRUi::read_model_state(in);
    std::uint8_t made = 0xff;
    if (bytes.size() % 8 == 1) {
        made = bytes.back();
        bytes.pop_back();
    }
    for (std::size_t n = 0; n < made_.size(); ++n)
        if (made & (1u << n)) makePane(n);
    restore_state(bytes);
}

void SlotPanel::SlotView::selected(Editor::SlotSelection& s) {
    if (selected_slot(s) != slot().get()) return;
    if (slotEditor() == this) return;
    activate();
    KRUi::Frame* f = frame();
    KRUi::Component const* focused = f ? f->focused() : nullptr;
    if (focused && focused->isDescendant(this)) return;
    takeFocus();
    makeVisible();
}

namespace {

// Whether the component is where the tag says browsed files preview: the
// program chooser (1), the region panel's map or table (2), the matrix
// grid (3). Other controls carry small tags too (a control mapped under
// the sound's pan, glide or velocity), which aim at nothing.
bool preview_target(KRUi::Component const& c) {
    switch (c.tag()) {
    case 1: return dynamic_cast<SlotEditor2::PreviewSpinner const*>(&c) != nullptr;
    case 2: return dynamic_cast<RegionPanel const*>(c.parent()) != nullptr;
    case 3:
        for (KRUi::Component const* p = c.parent(); p; p = p->parent())
            if (dynamic_cast<MatrixPanel const*>(p)) return true;
        return false;
    default: return false;
    }
}

} // namespace

void SlotPanel::SlotView::notify(KRUi::Event::Object const& e) {
    MultiSplitPane::notify(e);
    if (e.code != KRUi::Event::FocusGained) return;
    activate();
    auto target = Preview::Target::None;
    for (KRUi::Component* c = frame() ? frame()->focused() : nullptr; c && c != this; c = c->parent()) {
        if (preview_target(*c)) {
            target = Preview::Target(c->tag());
            break;
        }
    }
    if (preview_) preview_->reset(target);
}

KRUi::Point SlotPanel::SlotView::preferredSize() const {
    KRUi::Point s = MultiSplitPane::preferredSize();
    s.y = cachedMinimalSize().y;
    return s;
}

void SlotPanel::SlotView::pack() {
    MultiSplitPane::pack();
    if (!std::exchange(openRegions_, false)) return;
    if (KRUi::Component* regions = childTagged(RegionPaneTag)) regions->makeVisible();
}

// ---- the column

SlotPanel::SlotPanel(Editor& editor, Preview* preview)
    : Panel(KRLib::make_ref<KRUi::StackLayout>(SlotColumnAlign, 5.0, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      editor_(editor), preview_(preview) {
    bank_ = editor.qx().bankListeners.add(
        [this](QX::Bank const& now, QX::Bank const& previous) { onBankChanged(now, previous); });
    // A window the host never closed goes with the instance, after what the
    // views' models are bound to: the views go while it all still lives.
    closing_ = editor.qx().closing.add([this] {
        events_.release();
        bank_.release();
        removeAllChildren();
        retired_.clear();
    });
    events_ = editor.events().add([this](Editor::Event const& e) {
        if ((e.code == Editor::EditChange || e.code == Editor::EditEnd) && e.state == Editor::State::SlotList)
            rebuild(editor_);
    });
    transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(std::vector<KRLib::Ref<KRUi::TransferHandler>>{
        slot_panel_drop(*this), KRLib::make_ref<SlotTransferHandler>(editor, false)}));
    styleid("slots");
    // Where no skin gives the column a look of its own.
    background(KRUi::SolidColor::Green);
    tag(SlotPanelTag);
    saveable(true);

    menu_ = KRLib::make_ref<KRUi::Menu>(KRUi::Menu::Entries{}, 0u, NewSlotMenuFlags);
    menu_->add("New slot", [&editor] { newSlot(editor); });
    // Presses over a view go to the view: only the free area offers it.
    mouseEvents().add([this](KRUi::MouseEvent& e) {
        if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right) return;
        e.consumed = true;
        menu_->popup(frame(), localToFrame(e.position));
    });
    for (int n = 1; n <= 10; ++n)
        addAction(slotpanel_digit(n % 10, KRUi::ModCommand), [this, n](KRUi::Component&) {
            Children const kids = children();
            if (std::size_t(n) <= kids.size()) kids[std::size_t(n) - 1]->makeVisible();
        }, KRUi::Component::WhenAncestorOfFocused);
    rebuild(editor);
}

SlotPanel::~SlotPanel() {
    closing_.release();
    events_.release();
    bank_.release();
    removeAllChildren();
    retired_.clear();
}

KRUi::Point SlotPanel::minimalSize() const {
    KRUi::Point s = Panel::minimalSize();
    s.x = std::max(s.x, MinimalWidth);
    return s;
}

void SlotPanel::applyStyle(KRUi::Style const& style) {
    Panel::applyStyle(style);
    static_cast<KRUi::StackLayout&>(layout()).align = SlotColumnAlign;
}

std::vector<SlotPanel::SlotView*> SlotPanel::views() const {
    std::vector<SlotView*> out;
    for (auto const& c : children())
        if (auto* v = dynamic_cast<SlotView*>(c.get())) out.push_back(v);
    return out;
}

void SlotPanel::rebuild(Editor& editor) {
    QX::Performance const& performance = *editor.bank().current;
    std::vector<ProgramSlotRef> const& slots = performance.slots;
    std::vector<SlotView*> const old = views();
    if (old.size() == slots.size() &&
        std::equal(old.begin(), old.end(), slots.begin(),
                   [](SlotView* v, ProgramSlotRef const& s) { return v->slot().get() == s.get(); }))
        return;
    KRUi::TimeWatch watch("Slots rebuild", true);
    Children const kept = children();
    removeAllChildren();
    // Views made here activate themselves; the selected slot stays active.
    QX::ProgramSlot const* chosen = selected_slot(editor.ss());
    auto strips = KRLib::make_ref<SlotTransferHandler>(editor, true);
    for (ProgramSlotRef const& slot : slots) {
        auto reuse = std::find_if(old.begin(), old.end(), [&](SlotView* v) { return v->slot().get() == slot.get(); });
        if (reuse != old.end()) {
            addChild(KRLib::Ref<KRUi::Component>(*reuse));
            continue;
        }
        bool const open = std::exchange(openRegionsOnNextView, false);
        Component* made = addChild(KRLib::make_ref<SlotView>(editor, slot, open, strips, preview_));
        // Styled as it joined the window, the view measures all its parts
        // again under that look, folded panes too, as the window's first
        // styling does: the sizes they took unstyled would stay otherwise.
        made->recomputeSize(true);
    }
    for (SlotView* v : views())
        if (v->slot().get() == chosen && editor.slotEditor() != v) v->activate();
    std::vector<KRLib::Ref<KRUi::Component>> gone;
    for (auto const& c : kept)
        if (c->parent() != this) gone.push_back(c);
    retire(std::move(gone));
}

void SlotPanel::retire(std::vector<KRLib::Ref<KRUi::Component>> gone) {
    KRUi::Frame* f = frame();
    if (gone.empty() || !f) return;
    const bool scheduled = !retired_.empty();
    retired_.insert(retired_.end(), gone.begin(), gone.end());
    if (scheduled) return;
    f->invoke([keep = KRLib::Ref<SlotPanel>(this)] { keep->retired_.clear(); });
}

void SlotPanel::onBankChanged(QX::Bank const& now, QX::Bank const& previous) {
    for (auto it = savedStates_.begin(); it != savedStates_.end();)
        it = it->second.performance->refcount() == 1 ? savedStates_.erase(it) : std::next(it);
    if (now.current.get() == previous.current.get()) return;
    Saved& saved = savedStates_[previous.current.get()];
    saved.performance = previous.current;
    saved.state = saveBlob();
    rebuild(editor_);
    if (auto it = savedStates_.find(now.current.get()); it != savedStates_.end()) restoreBlob(it->second.state);
}

} // namespace QX::Ui
