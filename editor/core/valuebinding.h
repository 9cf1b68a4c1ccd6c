#pragma once
// How the editor's widgets reach the model. A widget never holds a model
// value of its own: it edits a field of the items of a selection through a
// polling value model (read from the anchor item, written into every
// selected item), its gestures become edit transactions of one editor
// state, and conditions of the editor (enabled, visible, ...) reach
// components through change bindings that re-read them when a source
// fires. Main thread only.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/mappablecontrol.h"
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/plugin.h"
#include "ui/textview.h"
#include "ui/valuemodel.h"
#include "ui/widget.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace QX::Ui {

// Turns the edit brackets of widgets into editing scopes of one state each,
// so that every value set between "EDITBEGI" and "EDITEND " lands in one
// undo step. A panel derives from it; at most one scope is open at a time.
template <class T, class E = Editor>
class WidgetController {
public:
    explicit WidgetController(E& editor) : editor_(editor) {}
    WidgetController(WidgetController const&) = delete;
    WidgetController& operator=(WidgetController const&) = delete;
    // The open scope goes first, then the listeners.
    virtual ~WidgetController() {
        *alive_ = false;
        editing_.reset();
        registrations_.clear();
    }

    E& editor() const noexcept { return editor_; }
    bool editing() const noexcept { return editing_.has_value(); }

    template <class W>
    KRLib::Ref<W> listen(KRLib::Ref<W> widget, Editor::State state) {
        registrations_.push_back(
            widget->addWidgetListener([this, state](KRUi::WidgetEvent& e) { onWidgetEvent(e, state); }));
        return widget;
    }

    void onWidgetEvent(KRUi::WidgetEvent const& e, Editor::State state) {
        if (e.code == KRUi::Event::EditBegin) {
            editing_.reset();
            editBegins(state);
            // Opening the scope tells the editor, whose listeners may take
            // away the panel itself (the end of a preview it shows), or the
            // widget, whose bracket then ends before the scope is held: the
            // scope then closes at once instead of landing in freed memory
            // or staying open for every later edit to join.
            std::shared_ptr<bool> const alive = alive_;
            opening_ = true;
            Editing opening(static_cast<Editor&>(editor_), state);
            if (*alive && std::exchange(opening_, false)) editing_.emplace(std::move(opening));
        } else if (e.code == KRUi::Event::EditChange) {
            if (editing_) editing_->notify();
        } else if (e.code == KRUi::Event::EditEnd) {
            opening_ = false;
            std::optional<Editing> closing = std::exchange(editing_, std::nullopt);
        }
    }

    // A widget whose field may be driven from outside, listened to for the state.
    template <class W, class... Args>
    KRLib::Ref<W> make_listen_mappable(mapping_key const& key, Editor::State state, Args&&... args);

protected:
    // Before a widget's edit opens its transaction: where the state's
    // snapshot covers a selected item, the controller may select its own.
    virtual void editBegins(Editor::State) {}

private:
    E& editor_;
    std::optional<Editing> editing_;
    bool opening_ = false;
    std::vector<KRLib::notification_registration> registrations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace detail {

// The item a selection element stands for: references are followed.
template <class V>
struct item_of {
    using type = V;
    static V& get(V& v) { return v; }
};
template <class X>
struct item_of<KRLib::Ref<X>> {
    using type = X;
    static X& get(KRLib::Ref<X> const& v) { return *v; }
};

template <class X>
concept HasNone = requires {
    {X::none()};
};

// The shared empty item read when nothing is selected.
template <class V>
typename item_of<V>::type const& null_item() {
    using X = typename item_of<V>::type;
    if constexpr (HasNone<X>) {
        return item_of<std::remove_cvref_t<decltype(X::none())>>::get(X::none());
    } else {
        static X const empty{};
        return empty;
    }
}

// A field of an item: read from a const item, written into an item.
template <class X, class V, class R, class W>
struct field_access {
    using item_type = X;
    using value_type = V;
    R reader;
    W writer;
    V read(X const& x) const { return reader(x); }
    void write(X& x, V const& v) const { writer(x, v); }
};

template <class X, class R, class W>
auto make_field(R r, W w) {
    using V = std::remove_cvref_t<std::invoke_result_t<R const&, X const&>>;
    return field_access<X, V, R, W>{std::move(r), std::move(w)};
}

template <class F>
struct is_field : std::false_type {};
template <class X, class V, class R, class W>
struct is_field<field_access<X, V, R, W>> : std::true_type {};

// A parameter type built over a field's plain value, or the value itself.
template <class P, class V>
P to_param(V const& v) {
    if constexpr (std::is_same_v<P, V>)
        return v;
    else
        return P(static_cast<typename P::value_type>(v));
}
template <class V, class P>
V from_param(P const& p) {
    if constexpr (std::is_same_v<P, V>)
        return p;
    else
        return static_cast<V>(p.value());
}

} // namespace detail

// Field accesses of an item of type X.
template <class X, class M>
auto member_field(M X::*member) {
    return detail::make_field<X>([member](X const& x) -> M { return x.*member; },
                                 [member](X& x, M const& v) { x.*member = v; });
}
template <class X, class V, class S>
auto accessor_field(V (X::*get)() const, S (X::*set)(V)) {
    using Plain = std::remove_cvref_t<V>;
    return detail::make_field<X>([get](X const& x) -> Plain { return (x.*get)(); },
                                 [set](X& x, Plain const& v) { (x.*set)(v); });
}
// A field of a sub-object the item may lack: `find` gives the sub-object or
// null, `make` creates it with its defaults; reading an item without one
// reads a shared default sub-object.
template <class X, class Sub, class M, class Find, class Make>
auto sub_field(M Sub::*member, Find find, Make make) {
    return detail::make_field<X>(
        [member, find](X const& x) -> M {
            static Sub const defaults{};
            Sub const* sub = find(x);
            return (sub ? *sub : defaults).*member;
        },
        [member, find, make](X& x, M const& v) {
            Sub* sub = const_cast<Sub*>(find(std::as_const(x)));
            if (!sub) sub = &make(x);
            sub->*member = v;
        });
}

// The getter and setter of a field over a selection: get reads the anchor
// item (the shared empty item when nothing is selected), set writes every
// selected item in ascending list order under the plug-in's lock, which the
// render thread holds while it reads the items. Copies share one state.
template <class P, class Sel, class F>
auto wrap_selection(Editor& editor, Sel& selection, F field) {
    static_assert(detail::is_field<F>::value, "a field made by member_field, accessor_field or sub_field");
    using V = typename F::value_type;
    using Elem = typename Sel::value_type;
    using Item = typename detail::item_of<Elem>::type;
    static_assert(std::is_base_of_v<typename F::item_type, Item>, "the field belongs to the selection's items");
    struct Shared {
        Editor* editor;
        Sel* selection;
        F field;
    };
    auto shared = std::make_shared<Shared>(Shared{&editor, &selection, std::move(field)});
    auto get = [shared]() -> P {
        Sel const& s = *shared->selection;
        auto const anchor = s.anchor();
        if (!(anchor == Sel::none) && s.container()) {
            try {
                return detail::to_param<P>(shared->field.read(detail::item_of<Elem>::get(s.value(anchor))));
            } catch (std::out_of_range const&) {}
        }
        return detail::to_param<P>(shared->field.read(detail::null_item<Elem>()));
    };
    auto set = [shared](P p) {
        Sel& s = *shared->selection;
        if (s.empty() || !s.container()) return;
        V const v = detail::from_param<V>(p);
        std::lock_guard lock(shared->editor->plugin().processLock);
        for (auto const& pos : s) shared->field.write(detail::item_of<Elem>::get(s.value(pos)), v);
    };
    return KRUi::make_get_set(std::move(get), std::move(set));
}
template <class Sel, class F>
auto wrap_selection(Editor& editor, Sel& selection, F field) {
    return wrap_selection<typename F::value_type>(editor, selection, std::move(field));
}

// A model of kind M over the selection's anchor item, polled by the editor
// after every finished transaction and undo step, and at once after the
// selection changed while it is not empty (an emptied selection keeps the
// value shown last).
template <class M, class Sel>
class SelectionPolled final : public ZEZuvu::PollingValueModel<M, ZEZuvu::PollSource> {
public:
    template <class... Args>
    SelectionPolled(Editor& editor, Sel& selection, Args&&... args)
        : ZEZuvu::PollingValueModel<M, ZEZuvu::PollSource>(editor.poller(), std::forward<Args>(args)...),
          registration_(selection.add([this, &selection](Sel&) {
              if (!selection.empty()) this->poll();
          })) {}

private:
    KRLib::notification_registration registration_;
};

// A parameter model over a field of a selection.
template <class A, class Sel>
using SelectionModel = SelectionPolled<ZEZuvu::Uix::ParamModel<A>, Sel>;

// A new selection-aware model of a field, for widgets made elsewhere
// (mappable ones, those with more than one model).
template <class P, class Sel, class F>
auto select_model(Editor& editor, Sel& selection, F field) {
    using A = decltype(wrap_selection<P>(editor, selection, std::move(field)));
    return std::make_shared<SelectionModel<A, Sel>>(editor, selection,
                                                    wrap_selection<P>(editor, selection, std::move(field)));
}

// The widget over a new selection-aware model of the pair.
template <class W, class Sel, class G, class S, class... Args>
KRLib::Ref<W> do_bind_select(Editor& editor, Sel& selection, KRUi::get_set_wrapper<G, S> pair, Args&&... args) {
    auto model = std::make_shared<SelectionModel<KRUi::get_set_wrapper<G, S>, Sel>>(editor, selection, std::move(pair));
    return KRLib::make_ref<W>(std::move(model), std::forward<Args>(args)...);
}
template <class W, class P, class Sel, class F, class... Args>
KRLib::Ref<W> bind_select(Editor& editor, Sel& selection, F field, Args&&... args) {
    return do_bind_select<W>(editor, selection, wrap_selection<P>(editor, selection, std::move(field)),
                             std::forward<Args>(args)...);
}

// Re-reads a condition whenever one of its sources fires and hands a new
// value to every attached component, in the order they were attached.
template <class G, class V>
class ChangeBinding {
public:
    ChangeBinding(G getter, V initial) : getter_(std::move(getter)), value_(std::move(initial)) {}
    ChangeBinding(ChangeBinding const&) = delete;
    ChangeBinding& operator=(ChangeBinding const&) = delete;

    // Every event of the source polls, whatever its code.
    template <class... Args>
    ChangeBinding& bind(KRLib::Notifications<Args...>& source) {
        registrations_.emplace_back(source.add([this](auto&&...) { poll(); }));
        return *this;
    }
    ChangeBinding& bind(KRUi::ValueModel& model) { return bind(model.listeners()); }

    void poll() { poll0(false); }
    void poll0(bool force) {
        V now = getter_();
        bool const changed = !(now == value_);
        value_ = std::move(now);
        if (!changed && !force) return;
        for (auto& apply : appliers_) apply(value_);
    }
    V const& value() const noexcept { return value_; }

    // Attaches components through one setter; when it goes, every attached
    // component gets the current value at once.
    template <class Setter>
    class Binder {
    public:
        Binder(ChangeBinding& binding, Setter setter) : binding_(&binding), setter_(std::move(setter)) {}
        Binder(Binder const&) = delete;
        Binder& operator=(Binder const&) = delete;
        ~Binder() { binding_->poll0(true); }
        template <class C>
        KRLib::Ref<C> operator()(KRLib::Ref<C> component) {
            binding_->appliers_.push_back(
                [component, setter = setter_](V const& v) { std::invoke(setter, *component, v); });
            return component;
        }

    private:
        ChangeBinding* binding_;
        Setter setter_;
    };
    template <class Setter>
    Binder<Setter> binder(Setter setter) {
        return Binder<Setter>(*this, std::move(setter));
    }

private:
    G getter_;
    V value_;
    std::vector<KRLib::notification_registration> registrations_;
    std::vector<std::function<void(V const&)>> appliers_;
};

template <class G, class V>
std::unique_ptr<ChangeBinding<G, V>> make_change_binding(G getter, V initial) {
    return std::make_unique<ChangeBinding<G, V>>(std::move(getter), std::move(initial));
}

// The component setters bindings usually drive.
inline constexpr auto set_enabled = [](KRUi::Component& c, bool on) { c.enabled(on); };
inline constexpr auto set_visible = [](KRUi::Component& c, bool on) { c.visible(on); };

// A widget whose field a MIDI controller or host automation may drive: its
// tag is the key's target number, its gestures reach the host while the key
// is automated, and a secondary click opens the assignment menu. The
// listeners live as long as the widget.
template <class W, class Ed, class... Args>
KRLib::Ref<W> make_mappable(Ed& editor, mapping_key const& key, Args&&... args) {
    auto widget = KRLib::make_ref<W>(std::forward<Args>(args)...);
    widget->tag(KRUi::Tag(key.param));
    (void)widget->widgetEvents().add([&editor, key](KRUi::WidgetEvent& e) { detail::event(editor, key, e); });
    (void)widget->mouseEvents().add([&editor, key](KRUi::MouseEvent& e) { detail::mouseClick(editor, key, e); });
    // A text field's own menu on the secondary press would hide the
    // mapping menu of the click that follows.
    if constexpr (std::is_base_of_v<KRUi::TextView, W>)
        (void)widget->mouseEvents().add([](KRUi::MouseEvent& e) {
            if (e.code == KRUi::Event::MousePressed && e.buttons.button == KRUi::MouseButton::Right) e.consumed = true;
        });
    return widget;
}

template <class T, class E>
template <class W, class... Args>
KRLib::Ref<W> WidgetController<T, E>::make_listen_mappable(mapping_key const& key, Editor::State state,
                                                           Args&&... args) {
    return listen(make_mappable<W>(editor_, key, std::forward<Args>(args)...), state);
}

} // namespace QX::Ui
