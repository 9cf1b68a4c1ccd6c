/*
 * Connects copy, cut, paste and drops to the transfer handler of a component. Key bindings lead to
 * static handlers that fill a `TransferSupport` and pass it on in a fixed order: `create`,
 * `source`, `exported` to give data; `supports`, `import`, `imported` to take it. A drop makes the
 * taking calls across several drag events that share one `TransferSupport`. The chained handler
 * depends on this order, as it remembers between calls which of its handlers accepted.
 */
#include "ui/transferhandler.h"

#include "ui/component.h"

#include <stdexcept>

namespace KRUi {

namespace {
constexpr std::uint32_t TransferInsertKey = 21;
constexpr std::uint32_t TransferForwardDeleteKey = 22;

struct TransferBinding {
    KeyCode const* key;
    TransferHandler::KeyAction action;
};

bool transferKeyMatches(KeyCode const& binding, KeyCode const& key) {
    // The modifiers must be equal, not merely included: Command and Shift with C is no copy.
    if (binding.modifiers != key.modifiers) return false;
    if (binding.character) {
        // Letters are folded to upper case, as the bindings are written: a typed 'c' (99) becomes
        // 'C' (67) and matches. A binding with a character ignores the key number; one without
        // compares only that.
        char32_t const c = key.character >= U'a' && key.character <= U'z' ? key.character - 32 : key.character;
        return c == binding.character;
    }
    return binding.key == key.key;
}
} // namespace

KeyCode const TransferHandler::default_copy_keycode{0, U'C', ModCommand};
KeyCode const TransferHandler::alt_copy_keycode{TransferInsertKey, 0, ModCommand};
KeyCode const TransferHandler::default_cut_keycode{0, U'X', ModCommand};
KeyCode const TransferHandler::alt_cut_keycode{TransferForwardDeleteKey, 0, ModShift};
KeyCode const TransferHandler::default_paste_keycode{0, U'V', ModCommand};
KeyCode const TransferHandler::alt_paste_keycode{TransferInsertKey, 0, ModShift};

Transfer TransferHandler::supports(TransferSupport&) const { return Transfer::None; }

// Not reached by a paste while `supports` answers None; a subclass that accepts data there must
// override this too.
Transfer TransferHandler::import(TransferSupport&) const { throw std::invalid_argument("Unsupported flavour"); }

void TransferHandler::imported(TransferSupport& d, Transfer) const {
    if (d.component) d.component->invalid();
}

void TransferHandler::exported(TransferSupport& d, Transfer) const {
    if (d.component) d.component->invalid();
}

TransferHandler::KeyAction TransferHandler::action_for(KeyCode const& key) {
    static TransferBinding const bindings[] = {
        {&default_copy_keycode, copy_handler}, {&alt_copy_keycode, copy_handler},
        {&default_cut_keycode, cut_handler},   {&alt_cut_keycode, cut_handler},
        {&default_paste_keycode, paste_handler}, {&alt_paste_keycode, paste_handler},
    };
    for (auto const& b : bindings)
        if (transferKeyMatches(*b.key, key)) return b.action;
    return nullptr;
}

Component::ActionMap const& TransferHandler::action_map() {
    static Component::ActionMap const map = [] {
        auto bind = [](void (*h)(Component*)) { return Component::Action([h](Component& c) { h(&c); }); };
        return Component::ActionMap{
            {default_copy_keycode, bind(copy_handler)},   {alt_copy_keycode, bind(copy_handler)},
            {default_cut_keycode, bind(cut_handler)},     {alt_cut_keycode, bind(cut_handler)},
            {default_paste_keycode, bind(paste_handler)}, {alt_paste_keycode, bind(paste_handler)},
        };
    }();
    return map;
}

void TransferHandler::install_actions(Component& c) {
    for (auto const& [key, action] : action_map()) c.addAction(key, action, Component::WhenAncestorOfFocused);
}

namespace {
void transferExport(Component* c, Transfer action) {
    if (!c) return;
    KRLib::Ref<TransferHandler> h = c->transferHandler();
    if (!h) return;
    std::unique_ptr<Transferable> t = h->create(c);
    if (!t) return;
    TransferSupport d;
    d.component = c;
    d.actions = {action};
    d.mode = TransferMode::Clipboard;
    d.transferable = t.get();
    h->source(d);
    // `source` can veto the export by emptying the actions, and the clipboard then keeps what it
    // had.
    if (d.actions.empty()) return;
    if (action == Transfer::Move) {
        // A cut deletes the selection when it hears of the export: only once
        // the clipboard holds the data, so that a failed write (it throws)
        // loses nothing. The clipboard has taken the transferable over.
        Clipboard::put(std::move(t));
        // `exported` therefore sees no transferable after a cut, while after a copy it can still
        // read it.
        d.transferable = nullptr;
        h->exported(d, action);
        return;
    }
    // The source hears of the export before the data reaches the clipboard.
    h->exported(d, action);
    Clipboard::put(std::move(t));
}
} // namespace

void TransferHandler::copy_handler(Component* c) { transferExport(c, Transfer::Copy); }

void TransferHandler::cut_handler(Component* c) { transferExport(c, Transfer::Move); }

void TransferHandler::paste_handler(Component* c) {
    if (!c) return;
    KRLib::Ref<TransferHandler> h = c->transferHandler();
    if (!h) return;
    std::unique_ptr<Transferable> t = Clipboard::get();
    if (!t) return;
    TransferSupport d;
    d.component = c;
    // Offered as a copy even when the content was cut, since the cut side finished its part on
    // export.
    d.actions = {Transfer::Copy};
    d.mode = TransferMode::Clipboard;
    d.transferable = t.get();
    if (h->supports(d) == Transfer::None) return;
    Transfer const a = h->import(d);
    // A paste that took nothing ends without `imported`, unlike a drop, which reports None.
    if (a != Transfer::None) h->imported(d, a);
}

Transfer ChainedTransferHandler::supports(TransferSupport& d) const {
    // The first handler to accept wins, so their order is their priority. `chosen_` is a plain
    // pointer to it, which `import`, `update` and `imported` then use.
    for (auto const& h : handlers_) {
        Transfer const a = h->supports(d);
        if (a != Transfer::None) {
            chosen_ = h.get();
            return a;
        }
    }
    return Transfer::None;
}

Transfer ChainedTransferHandler::import(TransferSupport& d) const { return chosen_ ? chosen_->import(d) : Transfer::None; }

Transfer ChainedTransferHandler::update(TransferSupport& d) const { return chosen_ ? chosen_->update(d) : Transfer::None; }

void ChainedTransferHandler::imported(TransferSupport& d, Transfer action) const {
    // The choice is taken out before the call, so an accepted transfer is reported once and the
    // next must begin with `supports`.
    if (auto const* h = std::exchange(chosen_, nullptr)) h->imported(d, action);
}

std::unique_ptr<Transferable> ChainedTransferHandler::create(Component* c) const {
    std::vector<std::unique_ptr<Transferable>> made;
    for (auto const& h : handlers_)
        if (auto t = h->create(c)) made.push_back(std::move(t));
    if (made.empty()) return nullptr;
    if (made.size() == 1) return std::move(made.front());
    // The proxy asks its parts in handler order, so where two offer the same flavour, the earlier
    // handler's data is given.
    return std::make_unique<ProxyTransferable>(std::move(made));
}

void ChainedTransferHandler::source(TransferSupport& d) const {
    for (auto const& h : handlers_) h->source(d);
}

void ChainedTransferHandler::exported(TransferSupport& d, Transfer action) const {
    // Each handler hears of the export, even one whose `create` gave nothing, because the
    // contributors are not recorded.
    for (auto const& h : handlers_) h->exported(d, action);
}

KRLib::Ref<DropHandler> const& DefaultDropHandler::instance() {
    // One object can serve all drags, as the state of a drag lives in the event's
    // `TransferSupport`.
    static KRLib::Ref<DropHandler> const shared(new DefaultDropHandler);
    return shared;
}

namespace {
void dropClearTarget(TransferSupport& d) {
    d.component = nullptr;
    d.location.reset();
}
} // namespace

void DefaultDropHandler::handleDrag(DragDropEvent const& e) {
    TransferSupport& d = *e.support;
    Component* c = e.component;
    KRLib::Ref<TransferHandler> h = c ? c->transferHandler() : KRLib::Ref<TransferHandler>();
    // Read before `d.component` is overwritten, because it tells a move within one target from the
    // arrival at a new one.
    Component* const previous = d.component;
    if (c && h) {
        d.component = c;
        Point const local = c->frameToLocal(e.position);
        d.location = DropLocation{local, c->dropInfo(local)};
    } else {
        dropClearTarget(d);
    }
    // A new target is asked with `supports`, the same one again with `update`. A plain refusal
    // clears `d.component` below, so the next event over that component counts as an arrival and
    // asks `supports` once more.
    Transfer const a = !h ? Transfer::None : c == previous ? h->update(d) : h->supports(d);
    d.action = a;
    if (a != Transfer::None || (d.keepLocation && *d.keepLocation)) {
        if (c) c->dropLocation(d.location);
    } else {
        dropClearTarget(d);
    }
}

void DefaultDropHandler::handleExit(DragDropEvent const& e) {
    TransferSupport& d = *e.support;
    Component* c = e.component;
    if (c)
        if (auto h = c->transferHandler()) h->imported(d, Transfer::None);
    // Reporting None above lets a chained handler forget its choice; with the component cleared
    // below, coming back starts at `supports`.
    d.action = Transfer::None;
    d.component = nullptr;
    if (c) c->dropLocation(std::nullopt);
}

void DefaultDropHandler::handleDrop(DragDropEvent const& e) {
    TransferSupport& d = *e.support;
    Component* c = e.component;
    Transfer a = Transfer::None;
    if (c)
        if (auto h = c->transferHandler()) {
            // The target is asked once more before it imports. A chained handler answers None here
            // unless an earlier drag event made it choose, so a drop needs a `handleDrag` before
            // it.
            if (h->update(d) != Transfer::None) a = h->import(d);
            h->imported(d, a);
        }
    if (c) c->dropLocation(std::nullopt);
    d.action = a;
}

} // namespace KRUi
