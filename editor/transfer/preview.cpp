/*
 * Plays browsed waves, and places a browsed item provisionally in the slot, region or cell being
 * edited until it is taken back or loaded for good. A selection goes through the background loader
 * to `item`, which lists the item in the bank, puts it in the destination and leaves in `restore_`
 * the closure that reverses both. A new destination, an edit or an undo runs that closure first,
 * so the provisional state stays out of the undo history. `busy_` keeps the notifications of these
 * changes from being taken for a move of the destination. `PreviewPainter` frames the destination
 * in one of two line styles, depending on whether something is placed.
 */
#include "editor/transfer/preview.h"

#include "editor/core/backgroundloader.h"
#include "editor/core/editing.h"
#include "editor/core/regionsnapshots.h"
#include "editor/core/sloteditor.h"
#include "editor/transfer/globaltransferhandler.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/brush.h"
#include "ui/graphics.h"
#include "ui/component.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

namespace QX::Ui {

namespace {

// Answers the loader from what the preview has loaded already, so nothing
// it read is read again.
class Reuse : public QX::LoadFilter {
public:
    // Refers to the bank without copying it, so the bank must outlive the filter.
    explicit Reuse(QX::Bank const& bank) : bank_(bank) {}
    QX::Bank::Loaded loaded(QX::Bank::Item kind, KRLib::URL const& url) const override {
        auto const find = [&](auto const& list) -> QX::Bank::Loaded {
            for (auto const& item : list)
                if (item->url == url) return item;
            return {};
        };
        switch (kind) {
        case QX::Bank::Item::Program: return find(bank_.programs);
        case QX::Bank::Item::WaveMatrix: return find(bank_.matrices);
        case QX::Bank::Item::Wave: return find(bank_.waves);
        default: return {};
        }
    }

private:
    QX::Bank const& bank_;
};

std::optional<KRLib::URL> url_of(QX::Bank::Loaded const& item) {
    return std::visit(
        [](auto const& ref) -> std::optional<KRLib::URL> {
            // The compile-time test lets one visitor serve every kind of item; a kind without a
            // URL gives nothing and so never equals a wanted URL.
            if constexpr (requires { ref->url; }) return ref->url;
            else return std::nullopt;
        },
        item);
}

// A placed item joins the bank with all it plays, as everything the bank
// refers to must be listed (the browser loads it into a bank of its own).
// The answer takes out again exactly what the bank did not list before.
std::function<void(QX::Bank&)> list_placed(QX::Bank& bank, QX::Bank::Loaded const& item) {
    // The scratch bank collects the item with all it needs. The comparison must come before
    // `bank.addAll`, after which nothing would be missing. If a matrix plays waves A and B and the
    // bank lists A already, only the matrix and B are noted, and A stays when they are taken out.
    QX::Bank needs;
    needs.addAll(item);
    auto const missing = [](auto const& wanted, auto const& listed) {
        std::decay_t<decltype(wanted)> out;
        for (auto const& i : wanted)
            if (std::find(listed.begin(), listed.end(), i) == listed.end()) out.push_back(i);
        return out;
    };
    auto added = std::make_shared<QX::Bank>();
    added->programs = missing(needs.programs, bank.programs);
    added->matrices = missing(needs.matrices, bank.matrices);
    added->waves = missing(needs.waves, bank.waves);
    bank.addAll(item);
    return [added](QX::Bank& from) {
        // Programs go first, then matrices, then waves, so an item leaves the bank before the
        // things it plays.
        for (auto const& p : added->programs) from.remove(p);
        for (auto const& m : added->matrices) from.remove(m);
        for (auto const& w : added->waves) from.remove(w);
    };
}

// Puts the former value back instead of false, so a nested scope that ends does not clear the flag
// for the one around it.
struct Busy {
    explicit Busy(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Busy() { flag_ = old_; }
    bool& flag_;
    bool old_;
};

} // namespace

class Preview::Impl : public ZEZuvu::BasicPollSource {
public:
    // Nothing, a program slot, or a region's or cell's mapping (kept alive
    // by its region or matrix).
    struct MappingDest {
        // Points into the object that `region` or `matrix` holds; `follow` sets one of the two and
        // leaves the other empty.
        QX::Mapping* mapping = nullptr;
        RegionRef region;
        KRLib::Ref<QX::WaveMatrix> matrix;
    };
    using Destination = std::variant<std::monostate, ProgramSlotRef, MappingDest>;

    Impl(Preview& owner, Editor& editor, QX::Settings::Flag& autoplay) : owner_(owner), editor_(editor), autoplay_(autoplay) {
        editorReg_ = editor.events().add([this](Editor::Event const& e) { event(e); });
        activeReg_ = editor.activation().add([this](SlotEditor* s) { slot(s); });
        // An undo or redo is an edit too: its exchange must find the bank
        // and the target without the placement, or it would take the placed
        // item's waves out from under it and keep them for its redo.
        queueReg_ = editor.queue().coming().add([this](KRUi::Undo::QueueEvent const&) { clear(); });
    }
    ~Impl() override {
        // Both listeners go first, so that restoring the selections below cannot call back into an
        // object being destroyed. The placement is then undone without a report.
        loadReg_.release();
        selReg_.release();
        stop();
        clearPlacement(false);
    }

    void send(Editor::Code code) const { events_.notify(Event{&owner_, code}); }

    // Starts a loaded wave at once, with `start` limited to its end: 5000 in a wave that ends at
    // 3000 gives the empty range 3000 to 3000. A selected wave that is not loaded yet is loaded
    // first and then played from 0, whatever `start` was.
    void play(unsigned long start) {
        stop();
        if (auto const* wave = std::get_if<KRLib::Ref<QX::Wave>>(&loaded_)) {
            // Set before the preview begins, because `stop` does nothing while the flag is false,
            // and both the end callback and the handler below depend on it.
            playing_ = true;
            try {
                auto const end = (*wave)->info().end;
                editor_.plugin().begin_preview(
                    *wave, [this] { stop(); },
                    ZEZuvu::Wave::Range{std::uint32_t(std::min<unsigned long>(start, end)), end}, ~0ul);
            } catch (...) {
                stop();
            }
            poll();
        } else if (selected_ && QX::URLFilter::is_loadable(selected_->url()) == QX::Bank::Item::Wave) {
            load(true);
        }
    }

    void stop() {
        if (!playing_) return;
        // Cleared before the preview is killed, so an end callback arriving from there finds
        // nothing left to stop.
        playing_ = false;
        editor_.plugin().kill_preview();
        poll();
    }

    // Returns true when the item is selected already or its load has been started, and false when
    // there is nothing to load.
    bool select(KRLib::VFS::ItemRef item) {
        if (item && selected_ && item->url() == selected_->url()) return true;
        selected_ = {};
        // Emptied with the selection, so `play` cannot start the wave of the item selected before.
        loaded_ = {};
        if (item) {
            if (auto const kind = QX::URLFilter::is_loadable(item->url())) {
                selected_ = item;
                switch (*kind) {
                case QX::Bank::Item::Program:
                    // The index follows the order of the alternatives in `Destination`: 0 is
                    // nothing, 1 a program slot, 2 a mapping. Reordering the variant would break
                    // every such test.
                    if (preload_ && dest_.index() == 1) return load(false), true;
                    break;
                case QX::Bank::Item::WaveMatrix:
                    // A matrix is placed in regions only; for a cell it stays selected but is not
                    // loaded.
                    if (preload_ && dest_.index() == 2 && target_ == Target::Regions) return load(false), true;
                    break;
                case QX::Bank::Item::Wave:
                    // Autoplay loads the wave whatever the destination is; `item` still places it
                    // when preloading is on and a mapping is followed.
                    if (autoplay_) return load(true), true;
                    if (preload_ && dest_.index() == 2) return load(false), true;
                    break;
                case QX::Bank::Item::Performance: selected_ = {}; break;
                }
            }
        }
        // Reached when nothing is to be loaded. An item that can be loaded stays in `selected_`,
        // so a later `play` can still load a wave.
        stop();
        clear();
        return false;
    }

    void load(bool autoplay) {
        KRLib::VFS::ItemRef const kept = selected_;
        // Registered before `process`, so the result cannot arrive unheard. The assignment also
        // replaces the listener of an earlier load.
        loadReg_ = editor_.loader().addListener(
            [this, autoplay, kept](BackgroundLoader::Result const& r, KRLib::VFS::ItemRef const& browsed) {
                // The loader's results may belong to another browsed item; those are passed over
                // and the listener goes on waiting.
                if (!browsed || !(browsed->url() == kept->url())) return;
                // If the selection has moved on meanwhile, the result is dropped, but the listener
                // is still released below.
                if (selected_ && selected_->url() == kept->url()) {
                    item(r);
                    if (autoplay && std::holds_alternative<KRLib::Ref<QX::Wave>>(loaded_)) play(0);
                }
                // Kept last, as giving up the registration may destroy this closure and the
                // captured `kept` with it.
                loadReg_.release();
            },
            {QX::Bank::Item::Wave, QX::Bank::Item::Program, QX::Bank::Item::WaveMatrix});
        editor_.loader().process(kept);
    }

    void item(QX::Bank::Loaded const& loaded) {
        // Kept even when nothing gets placed: `play` needs the wave, and `loadForGood` reuses a
        // placed item instead of reading it again.
        loaded_ = loaded;
        if (auto const* program = std::get_if<ProgramRef>(&loaded); program && preload_ && dest_.index() == 1) {
            clear();
            SlotEditor* const se = destEditor_;
            if (!se) return;
            {
                // While the flag is set, `slot` and `follow` return at once, so the list changes
                // below cannot move the destination or clear the half-made placement.
                Busy busy(busy_);
                QX::Bank& bank = editor_.bank();
                auto const unlist = list_placed(bank, loaded);
                ProgramSlotRef const slot = se->slot();
                ProgramRef const own = slot->program;
                se->programs.reset(bank.programs, own);
                // Read before the placed program becomes the choice, as this is the position
                // `restore_` returns to.
                auto const before = se->programs.anchor();
                se->programs.insert_at(bank.programs.size() - 1, true);
                // The captured references keep the slot, its own program and the placed one alive
                // until the closure has run. The slot editor is a bare pointer and must still
                // exist then.
                restore_ = [this, se, before, unlist, slot, own, placed = *program] {
                    Busy busy(busy_);
                    // Its notes end with it: the program goes when nothing
                    // holds it any more, and a voice would read it then.
                    editor_.plugin().killVoices(*placed);
                    se->programs.insert_at(before, true);
                    // A slot editor that is going no longer hands its choice
                    // to the slot: the slot takes its own program back itself.
                    if (slot->program.get() != own.get()) {
                        std::lock_guard lock(editor_.plugin().processLock);
                        slot->program = own;
                    }
                    // The placed program leaves the bank only after both the choice and the slot
                    // have let go of it; the list is then rebuilt from the shortened bank.
                    unlist(editor_.bank());
                    se->programs.reset(editor_.bank().programs, se->slot()->program);
                };
            }
        } else if (preload_ && dest_.index() == 2 &&
                   (std::holds_alternative<KRLib::Ref<QX::Wave>>(loaded) ||
                    std::holds_alternative<KRLib::Ref<QX::WaveMatrix>>(loaded))) {
            mapped(loaded);
        } else {
            return;
        }
        changed(target_);
        send(Began);
    }

    // Works in three steps: the item joins the bank and becomes the choice in its list, the
    // mapping is changed to play it, and `restore_` is set to reverse both.
    void mapped(QX::Bank::Loaded const& loaded) {
        clear();
        SlotEditor* const se = destEditor_;
        auto* const dest = std::get_if<MappingDest>(&dest_);
        if (!se || !dest) return;
        Busy busy(busy_);
        QX::Bank& bank = editor_.bank();
        // Only a starting value; both branches below replace it.
        QX::Mapping::Mapped source(std::in_place_index<0>, QX::Wave::none());
        std::function<void()> undoSelection;
        auto const unlist = list_placed(bank, loaded);
        if (auto const* wave = std::get_if<KRLib::Ref<QX::Wave>>(&loaded)) {
            se->waves.reset(bank.waves);
            auto const before = se->waves.anchor();
            se->waves.insert(*wave, true);
            source = QX::Mapping::Mapped(std::in_place_index<0>, *wave);
            // The order matters: the choice moves back while the placed wave is still listed, then
            // the wave leaves the bank, then the list follows the bank.
            undoSelection = [this, se, before, unlist] {
                se->waves.insert_at(before, true);
                unlist(editor_.bank());
                se->waves.reset(editor_.bank().waves);
            };
        } else {
            auto const& matrix = std::get<KRLib::Ref<QX::WaveMatrix>>(loaded);
            se->matrices.reset(bank.matrices);
            auto const before = se->matrices.anchor();
            se->matrices.insert(matrix, true);
            source = QX::Mapping::Mapped(std::in_place_index<1>, matrix);
            undoSelection = [this, se, before, unlist] {
                se->matrices.insert_at(before, true);
                unlist(editor_.bank());
                se->matrices.reset(editor_.bank().matrices);
            };
        }
        QX::Mapping* const target = dest->mapping;
        auto backup = std::make_shared<QX::Mapping>(*target);
        // The new mapping is prepared on a copy, so the lock that processing shares is held for a
        // single assignment.
        QX::Mapping placed(*target);
        placed.mapped(source);
        {
            std::lock_guard lock(editor_.plugin().processLock);
            *target = placed;
        }
        // The captured region or matrix keeps `target` valid even if the bank has dropped its
        // owner meanwhile.
        restore_ = [this, target, backup, region = dest->region, matrix = dest->matrix, undoSelection, loaded] {
            if (auto const* wave = std::get_if<KRLib::Ref<QX::Wave>>(&loaded)) editor_.plugin().killVoices(**wave);
            if (auto const* m = std::get_if<KRLib::Ref<QX::WaveMatrix>>(&loaded)) editor_.plugin().killVoices(**m);
            {
                Busy busy(busy_);
                undoSelection();
            }
            // Taken only after the lists are back, so their notifications run without the lock.
            // The mapping returns as a whole, which would also undo an edit made to it since;
            // `event` therefore clears when an edit begins, before its change.
            std::lock_guard lock(editor_.plugin().processLock);
            *target = *backup;
        };
    }

    void clearPlacement(bool report) {
        // Moved out and emptied before it runs, so a nested call finds nothing to restore and
        // `placed` is already false. The explicit reset is needed because a moved-from function
        // has no specified content.
        std::function<void()> restore = std::move(restore_);
        restore_ = {};
        if (restore) restore();
        if (report) {
            changed(target_);
            // Sent whether or not something was placed, so a listener must accept an end without a
            // beginning.
            send(Ended);
        }
    }
    void clear() { clearPlacement(true); }

    // Takes the target as an argument because `target` also reports the one it has just left.
    void changed(Target t) {
        switch (t) {
        case Target::Slot: editor_.notify(Editor::State::Slot, Editor::EditChange); break;
        case Target::Regions: editor_.notify(Editor::State::Region, Editor::EditChange); break;
        case Target::Cells: editor_.notify(Editor::State::MatrixCell, Editor::EditChange); break;
        case Target::None: break;
        }
    }

    void event(Editor::Event const& e) {
        // An edit must start from the user's own state, so its beginning ends the placement.
        // Structure edits are exempt and leave it in place.
        if (e.code != Editor::EditBegin || e.state == Editor::State::Structure) return;
        clear();
        using S = Editor::State;
        // An edit of the list or matrix that holds the destination may remove it, so the target is
        // given up as well.
        if ((e.state == S::RegionList && target_ == Target::Regions) ||
            (e.state == S::Matrix && target_ == Target::Cells) ||
            ((e.state == S::SlotList || e.state == S::ProgramList) && target_ == Target::Slot))
            target(Target::None);
    }

    void target(Target t) {
        if (t == target_) return;
        Target const old = target_;
        // Set before the old target is reported, so a listener that asks sees the new one.
        target_ = t;
        changed(old);
        SlotEditor* const se = editor_.slotEditor();
        switch (t) {
        // Takes back the placement but keeps `dest_`, which goes on following the selection;
        // `loadForGood` allows for that.
        case Target::None: clear(); break;
        case Target::Slot: slot(se); break;
        case Target::Regions:
        case Target::Cells:
            if (se) dest(*se);
            else {
                clear();
                dest_ = std::monostate{};
                destEditor_ = nullptr;
            }
            break;
        }
    }

    void slot(SlotEditor* se) {
        if (busy_) return;
        selReg_.release();
        // The same slot in the same editor is no move, and returning here keeps its placement.
        if (se && std::holds_alternative<ProgramSlotRef>(dest_) && std::get<ProgramSlotRef>(dest_) == se->slot() &&
            destEditor_ == se)
            return;
        clear();
        if (!se) {
            dest_ = std::monostate{};
            destEditor_ = nullptr;
            return;
        }
        dest_ = se->slot();
        destEditor_ = se;
        // From here on a change of the region selection goes to `follow`, which can make the
        // anchor region the destination in place of the slot.
        listen(*se, false);
        changed(target_);
        send(Moved);
    }

    void dest(SlotEditor& se) { follow(se, target_ == Target::Cells); }

    // Follows the anchor region, or the anchor cell of the wave matrix.
    void follow(SlotEditor& se, bool cells) {
        if (busy_) return;
        // Comes before the tests for an empty selection, so a region or cell chosen later is still
        // noticed. The empty selection itself leaves `dest_` as it was.
        listen(se, cells);
        MappingDest next;
        if (cells) {
            if (se.cells.empty() || se.matrix() == QX::WaveMatrix::none()) return;
            next = MappingDest{&se.cells.value(se.cells.anchor()), {}, se.matrix()};
        } else {
            if (se.regions.empty() || se.region() == QX::Region::none()) return;
            next = MappingDest{se.region().get(), se.region(), {}};
        }
        // Selecting more regions around the same anchor is no move; without this test each such
        // change would take the placement out.
        if (auto const* d = std::get_if<MappingDest>(&dest_); d && d->mapping == next.mapping) return;
        clear();
        dest_ = next;
        destEditor_ = &se;
        changed(target_);
        send(Moved);
    }

    // Follows the selection of regions or cells. Registered once: a
    // listener added again from inside its own notification is met again
    // by that pass, and two previews that did so took turns without end.
    void listen(SlotEditor& se, bool cells) {
        // The two selections have different types, so they are compared by address. Switching
        // between regions and cells, or to another slot editor, gives another address and a new
        // registration.
        void const* const selection = cells ? static_cast<void const*>(&se.cells) : &se.regions;
        if (selReg_ && listened_ == selection) return;
        listened_ = selection;
        if (cells)
            selReg_ = se.cells.add([this, &se](SlotEditor::CellSelection&) { follow(se, true); });
        else
            selReg_ = se.regions.add([this, &se](SlotEditor::RegionSelection&) { follow(se, false); });
    }

    void preload(bool on) {
        if (on == preload_) return;
        preload_ = on;
        clear();
    }

    // Ends the provisional placement and loads the item as a real edit. The destination is copied
    // before anything else runs, since clearing and loading send notifications that can change the
    // members; the copy also keeps the region or matrix alive.
    void loadForGood(KRLib::URL const& url) {
        QX::Bank temporary;
        Target const target = target_;
        // The region or cell followed is a destination only while it is the
        // target: followed otherwise, it may be long out of the user's sight.
        bool const mappingTarget = target == Target::Regions || target == Target::Cells;
        Destination const dest = dest_.index() == 2 && !mappingTarget ? Destination{} : dest_;
        SlotEditor* const se = destEditor_;
        // Installing what was loaded deactivates the slot editors: the one
        // active now is the one that takes the program.
        SlotEditor* const active = editor_.slotEditor();
        std::vector<KRLib::URL> const urls{url};
        // `clear` leaves `loaded_` untouched, so the item just taken back can go into `temporary`,
        // from which `reuse` answers the loader. Both live in this call, so the load must be done
        // with them before it returns.
        if (restore_ && url_of(loaded_) == url) {
            clear();
            temporary.addAll(loaded_);
        }
        Reuse reuse(temporary);
        Editor& editor = editor_;
        GlobalTransferHandler::load(
            editor, urls, QX::URLFilter{}, &reuse, [&editor, dest, se, active, target](QX::Bank& loaded) {
                // A performance goes to the list of performances, and the destination plays no
                // part.
                if (!loaded.performances.empty()) {
                    editor.perfs().insert(loaded.performances.front(), true);
                    return;
                }
                switch (dest.index()) {
                // Without a destination a program goes to the slot editor that was active before
                // the load. Waves and matrices are mapped nowhere.
                case 0:
                    if (!loaded.programs.empty() && active) {
                        Editing edit(*active, Editor::State::Slot);
                        // The list is first brought up to date with the bank, which the load has
                        // changed, and only then is the new program chosen in it.
                        active->programs.reset(editor.bank().programs, active->slot()->program);
                        active->programs.insert(loaded.programs.front(), true);
                    }
                    break;
                case 1:
                    if (se && !loaded.programs.empty()) {
                        Editing edit(*se, Editor::State::Slot);
                        se->programs.reset(editor.bank().programs, se->slot()->program);
                        se->programs.insert(loaded.programs.front(), true);
                    }
                    break;
                case 2:
                    if (se) {
                        Editing edit(*se, target == Target::Regions ? Editor::State::Region : Editor::State::MatrixCell);
                        MappingDest const& to = std::get<MappingDest>(dest);
                        QX::Mapping& m = *to.mapping;
                        // The destination was the anchor when the preview
                        // followed it; the load may have moved the selection
                        // the edit's snapshot covers since.
                        snapshot(*se, to);
                        std::lock_guard lock(editor.plugin().processLock);
                        // Matrices are tested first because a matrix can bring its own waves: with
                        // the order reversed, one of those would be mapped in its place.
                        if (!loaded.matrices.empty()) m.mapped(QX::Mapping::Mapped(std::in_place_index<1>, loaded.matrices.front()));
                        else if (!loaded.waves.empty()) m.mapped(QX::Mapping::Mapped(std::in_place_index<0>, loaded.waves.front()));
                    }
                    break;
                }
            });
    }

    // The destination's own undo snapshot, beside the edit's.
    static void snapshot(SlotEditor& se, MappingDest const& to) {
        // A region is itself a mapping, so equal addresses mean that the destination is the region
        // and not a cell.
        if (to.region && to.region.get() == to.mapping) {
            se.add(std::make_unique<RegionSnapshot>(se, std::vector<RegionRef>{to.region}));
            return;
        }
        if (!to.matrix) return;
        QX::WaveMatrix& matrix = *to.matrix;
        // A cell snapshot is addressed by column and row while the destination is only a pointer,
        // so the cell is searched for by address. If the matrix no longer contains it, no snapshot
        // is added.
        for (int x = 0; x < matrix.columns(); ++x)
            for (int y = 0; y < matrix.rows(); ++y)
                if (&matrix.cell(x, y) == to.mapping) {
                    se.add(std::make_unique<CellSnapshot>(se, to.matrix, std::vector<Cell>{Cell(std::uint8_t(x), std::uint8_t(y))}));
                    return;
                }
    }

    mutable Events events_;
    Preview& owner_;
    Editor& editor_;
    KRLib::notification_registration editorReg_, activeReg_, queueReg_, loadReg_, selReg_;
    void const* listened_ = nullptr; // the selection selReg_ follows
    // Non-empty exactly while an item is placed; `placed` tests nothing else.
    std::function<void()> restore_;
    SlotEditor* destEditor_ = nullptr;
    bool preload_ = false;
    Destination dest_;
    Target target_ = Target::None;
    KRLib::VFS::ItemRef selected_;
    QX::Bank::Loaded loaded_;
    QX::Settings::Flag& autoplay_;
    bool playing_ = false;
    bool busy_ = false;
};

Preview::Preview(Editor& editor, QX::Settings::Flag& autoplay) : impl_(std::make_unique<Impl>(*this, editor, autoplay)) {}
Preview::~Preview() = default;

Preview::Events& Preview::events() const { return impl_->events_; }
void Preview::play(unsigned long start) { impl_->play(start); }
void Preview::stop() { impl_->stop(); }
bool Preview::playing() const { return impl_->playing_; }
bool Preview::select(KRLib::VFS::ItemRef item) { return impl_->select(std::move(item)); }
bool Preview::preload() const { return impl_->preload_; }
void Preview::preload(bool on) { impl_->preload(on); }
void Preview::reset(Target target) { impl_->target(target); }
// The target is remembered while preloading is off but reported as none, so turning preloading on
// again brings it back.
Preview::Target Preview::target() const { return impl_->preload_ ? impl_->target_ : Target::None; }
bool Preview::placed() const { return bool(impl_->restore_); }
void Preview::withdraw() const {
    // Tested first because `clear` notifies the editor and sends an end even when nothing is
    // placed.
    if (placed()) impl_->clear();
}
Preview::operator ZEZuvu::PollSource&() const { return *impl_; }
void Preview::load(KRLib::URL const& url) const { impl_->loadForGood(url); }

} // namespace QX::Ui

namespace QX::Ui {

PreviewPainter::PreviewPainter(Preview const& preview)
    : preview_(preview),
      normal_(std::make_unique<KRUi::LineAttributes>(KRLib::make_ref<KRUi::SolidColor>("lime"),
                                                     KRUi::LineStyle::OnOffDash, 2)),
      active_(std::make_unique<KRUi::LineAttributes>(KRLib::make_ref<KRUi::SolidColor>("orange"),
                                                     KRUi::LineStyle::Solid, 2)) {}

// Copies the line attributes themselves, so a style applied to one painter leaves its copies
// unchanged.
PreviewPainter::PreviewPainter(PreviewPainter const& o)
    : preview_(o.preview_), normal_(std::make_unique<KRUi::LineAttributes>(*o.normal_)),
      active_(std::make_unique<KRUi::LineAttributes>(*o.active_)) {}

PreviewPainter::~PreviewPainter() = default;

void PreviewPainter::applyStyle(KRUi::Style const& style) {
    // Built anew on each call, so an attribute the style does not set falls back to these values
    // and not to those of the style applied before.
    KRUi::LineAttributes const normal(KRLib::make_ref<KRUi::SolidColor>("lime"), KRUi::LineStyle::OnOffDash, 2);
    KRUi::LineAttributes const active(KRLib::make_ref<KRUi::SolidColor>("orange"), KRUi::LineStyle::Solid, 2);
    *normal_ = normal;
    *active_ = active;
    KRUi::Style::Apply const read = [&](KRUi::Style const& child) {
        *normal_ = child.lineAttributes(normal, KRUi::PsuedoNone);
        *active_ = child.lineAttributes(active, KRUi::PsuedoActive);
    };
    style.applyChild(read, std::string_view{}, std::string_view{}, std::vector<std::string>{"preview"},
                     KRUi::PsuedoNone);
}

void PreviewPainter::paint(KRUi::Graphics& g, KRUi::Rect const& rect) const {
    KRUi::LineAttributes const& a = preview_.placed() ? *active_ : *normal_;
    g.lineAttributes(a);
    // A stroke lies centred on its path, so the path moves inwards by half the width to keep the
    // line within the rectangle. With width 2, edges at 0 and 100 become 1 and 99; a rectangle
    // only 2 wide shrinks to nothing and is not drawn.
    double const half = a.width / 2;
    KRUi::Rect const r(rect.left + half, rect.top + half, rect.right - half, rect.bottom - half);
    if (!r.empty()) g.drawRect(r, KRUi::Stroked);
}

void PreviewPainter::paint(KRUi::Graphics& g, KRUi::Component const& outer, KRUi::Component const& inner,
                           KRUi::Rect const& rect) const {
    paint(g, transform(outer, inner, rect));
}

KRUi::Rect PreviewPainter::transform(KRUi::Component const& outer, KRUi::Component const& inner,
                                     KRUi::Rect const& rect) const {
    // Each step moves the rectangle into the space of a component's bounds
    // (its parent's local space) and keeps only what that component shows.
    KRUi::Rect r = rect.offset(inner.area().topLeft());
    r.bound(inner.area());
    // The step for `outer` is included, so the result is in the space of its parent. With `inner`
    // at (10, 5) in an `outer` at (100, 50), the corner (0, 0) becomes (10, 5) and then (110, 55).
    // If `outer` is not an ancestor, the walk ends at the topmost component.
    for (KRUi::Component const* c = &inner; c != &outer && c->parent();) {
        c = c->parent();
        r = r.offset(c->area().topLeft());
        r.bound(c->area());
    }
    return r;
}

} // namespace QX::Ui
