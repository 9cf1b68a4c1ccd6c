#pragma once
// The transfer handler of a list of the editor's items bound to a
// selection set: dragging rows reorders them (one undo step per gesture),
// dragging between lists, editors or instances copies (deeply where the
// items belong to another bank) or, with the Option key, moves; the
// clipboard cuts, copies and pastes. Items stored in unmodified files also
// leave as those files.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "editor/transfer/selectionlistflavour.h"
#include "editor/transfer/tabletransferhandler.h"
#include "sampler/plugin.h"
#include "ui/frame.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace QX::Ui {

// What differs between the item types.
template <class T> struct SelectionListTraits;
template <> struct SelectionListTraits<QX::Group> {
    static constexpr Editor::State list = Editor::State::GroupList;
    static constexpr bool across = true, files = false;
    // The list of the shared empty program, which a slot without a program
    // shows and every such slot plays.
    static std::vector<GroupRef> const* shared() { return &QX::Program::none()->groups; }
};
template <> struct SelectionListTraits<QX::Region> {
    static constexpr Editor::State list = Editor::State::RegionList;
    static constexpr bool across = true, files = false;
    static std::vector<RegionRef> const* shared() { return &QX::Group::none()->regions; }
};
template <> struct SelectionListTraits<QX::Wave> {
    static constexpr Editor::State list = Editor::State::WaveList;
    static constexpr bool across = false, files = true;
};
template <> struct SelectionListTraits<QX::WaveMatrix> {
    static constexpr Editor::State list = Editor::State::MatrixList;
    static constexpr bool across = false, files = true;
};
template <> struct SelectionListTraits<QX::Performance> {
    static constexpr Editor::State list = Editor::State::PerformanceList;
    static constexpr bool across = false, files = true;
};
template <> struct SelectionListTraits<QX::Program> {
    static constexpr Editor::State list = Editor::State::ProgramList;
    static constexpr bool across = false, files = true;
};
template <> struct SelectionListTraits<QX::ProgramSlot> {
    static constexpr Editor::State list = Editor::State::SlotList;
    static constexpr bool across = false, files = false;
    static std::vector<ProgramSlotRef> const* shared() { return &QX::Performance::none()->slots; }
};

template <class T, class Selection = KRLib::notifier_selection_set<std::vector<KRLib::Ref<T>>>>
class SelectionListTransferHandler : public TableTransferHandler {
public:
    using Traits = SelectionListTraits<T>;
    using List = std::vector<KRLib::Ref<T>>;
    using Items = typename SelectionListFlavour<T>::Items;

    SelectionListTransferHandler(Editor& editor, Selection& selection,
                                 SelectionListFlavour<T> const& flavour = flavour_of<T>())
        : editor_(editor), flavour_(flavour), selection_(selection) {}

    Editor& editor() const noexcept { return editor_; }
    List& list() const { return *selection_.container(); }

    KRUi::Transfer supports(KRUi::TransferSupport& d) const override { return update(d); }

    KRUi::Transfer update(KRUi::TransferSupport& d) const override {
        if (!d.transferable || !flavour_.is_supported(*d.transferable)) return KRUi::Transfer::None;
        // Items put there would belong to no item of the bank: every owner
        // without one of its own shares that list, and none of it is saved.
        if constexpr (requires { Traits::shared(); })
            if (&list() == Traits::shared()) return KRUi::Transfer::None;
        if (d.actions.contains(KRUi::Transfer::Move)) {
            Items const items = flavour_.get(*d.transferable);
            List const& l = list();
            std::uint64_t const at = index(d, true);
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto it = std::find_if(l.begin(), l.end(), [&](KRLib::Ref<T> const& r) { return r.get() == items[i]; });
                if (it == l.end()) continue;
                if (i == 0 && at == std::uint64_t(it - l.begin())) return KRUi::Transfer::None;
                if (at != npos) return KRUi::Transfer::Move;
                break;
            }
        }
        if (d.mode == KRUi::TransferMode::Clipboard) return KRUi::Transfer::Copy;
        bool option = false;
        if (d.component)
            if (KRUi::Frame* f = d.component->frame()) option = f->currentMouseButtons().flags & KRUi::ModOption;
        if (option && d.actions.contains(KRUi::Transfer::Move)) return KRUi::Transfer::Move;
        return KRUi::Transfer::Copy;
    }

    KRUi::Transfer import(KRUi::TransferSupport& d) const override {
        if (!d.component) return KRUi::Transfer::None;
        KRUi::Transfer const action = update(d);
        if (action == KRUi::Transfer::None) return action;
        std::uint64_t const at = index(d, true);
        if (at == npos) return KRUi::Transfer::None;
        Editing edit(editor_, Traits::list);
        Items const dragged = flavour_.get(*d.transferable);
        List& live = list();
        bool const inside = std::any_of(live.begin(), live.end(), [&](KRLib::Ref<T> const& r) {
            return std::find(dragged.begin(), dragged.end(), r.get()) != dragged.end();
        });
        List inserted;
        if (action != KRUi::Transfer::Copy && inside)
            for (T* item : dragged) inserted.emplace_back(item);
        else
            inserted = extract_deep_copy_list(editor_, flavour_, *d.transferable);
        List next = live;
        std::size_t const pos = std::size_t(std::min<std::uint64_t>(at, next.size()));
        next.insert(next.begin() + std::ptrdiff_t(pos), inserted.begin(), inserted.end());
        bool const drag = d.mode == KRUi::TransferMode::DragAndDrop;
        if (action == KRUi::Transfer::Move && drag) {
            if constexpr (Traits::across) erase(next, dragged, pos);
            else erase0(next, dragged, pos);
        }
        {
            std::lock_guard lock(editor_.plugin().processLock);
            live.swap(next);
        }
        selection_.reset(live);
        return action;
    }

    std::unique_ptr<KRUi::Transferable> create(KRUi::Component*) const override {
        auto raw = make_raw_list_transferable(flavour_, selection_);
        if constexpr (!Traits::files) {
            return raw;
        } else {
            if (!raw) return raw;
            std::vector<std::string> paths;
            for (auto const& [pos, item] : selection_.indexed()) {
                if (!item->isFile() || item->modified()) return raw;
                // The name on disk: the URL's path is still encoded.
                paths.push_back(item->path());
            }
            return KRUi::make_proxy_transferable(
                std::move(raw), std::make_unique<KRUi::SimpleSelection<std::vector<std::string>>>(
                                    KRUi::DataFlavour::file_list(), paths));
        }
    }

    // After a cut has reached the clipboard the cut items leave the list.
    void exported(KRUi::TransferSupport& d, KRUi::Transfer action) const override {
        if (d.mode != KRUi::TransferMode::Clipboard || action != KRUi::Transfer::Move) return;
        Items gone;
        if (d.transferable && d.transferable->supports(flavour_)) {
            for (auto const& r : flavour_.src(*d.transferable)) gone.push_back(r.get());
        } else {
            // The clipboard holds the transferable now: the cut items are
            // the selection it was made from.
            for (auto const& [pos, item] : selection_.indexed()) gone.push_back(item.get());
        }
        if (!gone.empty()) cut(gone);
    }

    // Takes the moved items out of the list around the inserted block.
    static bool erase0(List& l, Items const& moved, std::size_t pos) {
        auto const is_moved = [&](KRLib::Ref<T> const& r) {
            return std::find(moved.begin(), moved.end(), r.get()) != moved.end();
        };
        std::size_t const after = std::min(l.size(), pos + moved.size());
        auto const tail = std::remove_if(l.begin() + std::ptrdiff_t(after), l.end(), is_moved);
        bool removed = tail != l.end();
        l.erase(tail, l.end());
        auto const head = std::remove_if(l.begin(), l.begin() + std::ptrdiff_t(pos), is_moved);
        removed |= head != l.begin() + std::ptrdiff_t(pos);
        l.erase(head, l.begin() + std::ptrdiff_t(pos));
        return removed;
    }

    // As erase0; items that came from another list of the instance leave
    // that list, which the open edit records.
    void erase(List& l, Items const& moved, std::size_t pos) const {
        if (moved.empty()) return;
        if (erase0(l, moved, pos)) return;
        QX::Performance& perf = editor_.performance();
        for (ProgramSlotRef const& slot : perf.slots) {
            QX::Program& program = *slot->program;
            if constexpr (std::is_same_v<T, QX::Group>) {
                if (take(program.groups, program, moved)) return;
            } else {
                for (GroupRef const& g : program.groups)
                    if (take(g->regions, *g, moved)) return;
            }
        }
    }

protected:
    // A cut is of the selection it was made from; only where that moved
    // since are the cut items selected again, for a command over the
    // selection to take them, so the anchor stays the user's.
    void selectCut(Items const& gone) const {
        auto const cutting = [&](KRLib::Ref<T> const& r) {
            return std::find(gone.begin(), gone.end(), r.get()) != gone.end();
        };
        if (selection_.size() != gone.size() || selection_.indexed_if(cutting).size() != gone.size()) {
            selection_.clear();
            selection_.insert_if(cutting);
        }
    }

    // Takes the cut items out of the list, one undo step.
    virtual void cut(Items const& gone) const {
        Editing edit(editor_, Traits::list);
        List& live = list();
        List next;
        for (auto const& r : live)
            if (std::find(gone.begin(), gone.end(), r.get()) == gone.end()) next.push_back(r);
        {
            std::lock_guard lock(editor_.plugin().processLock);
            live.swap(next);
        }
        selection_.reset(live);
    }

private:
    template <class Owner>
    bool take(List& source, Owner& owner, Items const& moved) const {
        if (&source == &list()) return false;
        if (std::find_if(source.begin(), source.end(), [&](KRLib::Ref<T> const& r) { return r.get() == moved.front(); }) ==
            source.end())
            return false;
        editor_.add(std::make_unique<CopyList<KRLib::Ref<T>, Owner>>(editor_, Traits::list, source, owner));
        List next;
        for (auto const& r : source)
            if (std::find(moved.begin(), moved.end(), r.get()) == moved.end()) next.push_back(r);
        std::lock_guard lock(editor_.plugin().processLock);
        source.swap(next);
        return true;
    }

    Editor& editor_;
    SelectionListFlavour<T> const& flavour_;
    Selection& selection_;
};

} // namespace QX::Ui
