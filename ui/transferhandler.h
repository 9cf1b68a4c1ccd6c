#pragma once
// What a component does with data: make transferables from its selection,
// accept, import and hear about finished exports; the clipboard keys bound
// to any component; and the shared drop handler that turns drag events
// over a frame into handler calls. Main thread only.
#include "foundation/ref.h"
#include "ui/baseobject.h"
#include "ui/component.h"
#include "ui/keycode.h"
#include "ui/transfer.h"

#include <memory>
#include <vector>

namespace KRUi {

class TransferHandler : public KRLib::RefCountedT<int, int> {
public:
    virtual Transfer supports(TransferSupport& d) const;
    // The action performed; None when nothing was done.
    virtual Transfer import(TransferSupport& d) const;
    virtual void imported(TransferSupport& d, Transfer action) const;
    virtual Transfer update(TransferSupport& d) const { return d.action; }
    virtual std::unique_ptr<Transferable> create(Component* c) const { return nullptr; }
    // Lets a source restrict the actions and set the drag image.
    virtual void source(TransferSupport& d) const {}
    virtual void exported(TransferSupport& d, Transfer action) const;

    // The clipboard keys; each acts through the transfer handler of the
    // component it is called for (the focused one).
    static KeyCode const default_copy_keycode;
    static KeyCode const alt_copy_keycode;
    static KeyCode const default_cut_keycode;
    static KeyCode const alt_cut_keycode;
    static KeyCode const default_paste_keycode;
    static KeyCode const alt_paste_keycode;
    static void copy_handler(Component* c);
    static void cut_handler(Component* c);
    static void paste_handler(Component* c);
    // The action bound to a key, or null.
    using KeyAction = void (*)(Component*);
    static KeyAction action_for(KeyCode const& key);
    // The six clipboard keys with their handlers, built once.
    static Component::ActionMap const& action_map();
    // Binds them on c for whichever descendant of c has the focus: each key
    // acts through the focused component's own handler.
    static void install_actions(Component& c);
};

// A specific handler in front of a general one.
class ChainedTransferHandler : public TransferHandler {
public:
    explicit ChainedTransferHandler(std::vector<KRLib::Ref<TransferHandler>> handlers) : handlers_(std::move(handlers)) {}

    Transfer supports(TransferSupport& d) const override;
    Transfer import(TransferSupport& d) const override;
    void imported(TransferSupport& d, Transfer action) const override;
    Transfer update(TransferSupport& d) const override;
    std::unique_ptr<Transferable> create(Component* c) const override;
    void source(TransferSupport& d) const override;
    void exported(TransferSupport& d, Transfer action) const override;
    TransferHandler const* chosen() const noexcept { return chosen_; }

private:
    mutable TransferHandler const* chosen_ = nullptr;
    std::vector<KRLib::Ref<TransferHandler>> handlers_;
};

struct DragDropEvent {
    static constexpr Event::Code Enter = Event::code("DRAGENTR");
    static constexpr Event::Code Move = Event::code("DRAGMOVE");
    static constexpr Event::Code Exit = Event::code("DRAGEXIT");
    static constexpr Event::Code Drop = Event::code("DRAGDROP");

    Component* component = nullptr; // the target under the pointer
    Event::Code code = 0;
    TransferSupport* support = nullptr;
    Point position; // frame coordinates
};

class DropHandler : public KRLib::RefCountedT<int, int> {
public:
    virtual void handleDrag(DragDropEvent const& e) = 0;
    virtual void handleExit(DragDropEvent const& e) = 0;
    virtual void handleDrop(DragDropEvent const& e) = 0;
};

class DefaultDropHandler : public DropHandler {
public:
    static KRLib::Ref<DropHandler> const& instance();
    void handleDrag(DragDropEvent const& e) override;
    void handleExit(DragDropEvent const& e) override;
    void handleDrop(DragDropEvent const& e) override;
};

// The platform's clipboard: put takes the transferable over; get gives a
// transferable over the clipboard's contents, or null when it is empty.
struct Clipboard {
    static void put(std::unique_ptr<Transferable> t);
    static std::unique_ptr<Transferable> get();
};

// The platform's dragging out of a component. Takes the transferable over;
// the handler's exported hears the action when the drag has ended.
struct DragSupport {
    static Transfer drag(TransferHandler const& handler, TransferSupport const& support, std::unique_ptr<Transferable> t);
};

} // namespace KRUi
