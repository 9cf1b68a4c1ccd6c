#pragma once
// Column kinds that the region and group tables add to the editor's edit
// tables: a column whose widget writes the active item alone (the anchor of
// the selection) while a direct write of a cell writes that row's item
// through the column's text form; comparisons of plain cell values; and the
// hand-over of the press that opened a button cell, so that the click which
// opened a mute or solo button also toggles it. Main thread only.
#include "editor/core/edittablemodel.h"
#include "editor/core/valuebinding.h"
#include "foundation/ustring.h"
#include "sampler/plugin.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/listmodel.h"
#include "ui/skin/skin.h"
#include "ui/table.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <vector>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace QX::Ui {

namespace detail {

// A value of the parameter's own type or plain type as it is; anything
// else read back through the parameter's text form, starting from `p`.
template <class P, class V>
P text_param(KRUi::Value const& v, P p) {
    if (auto const* given = v.get<P>()) return *given;
    if constexpr (!std::is_same_v<P, V>)
        if (auto const* plain = v.get<V>()) return to_param<P>(*plain);
    std::string const text = v.text();
    std::istringstream in(text);
    try {
        in >> p;
    } catch (std::exception const&) {
        // Some text forms refuse a word by throwing.
        throw KRLib::bad_lexical_cast(text);
    }
    if (in.fail()) throw KRLib::bad_lexical_cast(text);
    return p;
}

} // namespace detail

// Orders two cell values of type T; a value of another type is a bad cast.
template <class T>
bool less_value(KRUi::Value const& a, KRUi::Value const& b) {
    T const* x = a.get<T>();
    T const* y = b.get<T>();
    if (!x || !y) throw std::bad_cast();
    return *x < *y;
}

// The getter and setter of a field of the selection's active item only:
// the anchor is read (the shared empty item when nothing is selected) and
// written under the plug-in's lock; nothing is written while nothing is
// selected.
template <class P, class Sel, class F>
auto wrap_anchor(Editor& editor, Sel& selection, F field) {
    using V = typename F::value_type;
    using Elem = typename Sel::value_type;
    auto active = [&selection]() -> typename detail::item_of<Elem>::type* {
        auto const* list = selection.container();
        if (selection.empty() || !list || !(selection.anchor() < list->size())) return nullptr;
        return &detail::item_of<Elem>::get((*list)[std::size_t(selection.anchor())]);
    };
    auto get = [active, field]() -> P {
        auto const* item = active();
        return detail::to_param<P>(field.read(item ? *item : detail::null_item<Elem>()));
    };
    auto set = [&editor, active, field](P p) {
        auto* item = active();
        if (!item) return;
        std::lock_guard lock(editor.plugin().processLock);
        field.write(*item, detail::from_param<V>(p));
    };
    return KRUi::make_get_set(std::move(get), std::move(set));
}

// A polled model of a text or a colour (where no parameter type fits) over
// an access to a field of the selection.
template <class V, class Sel, class F>
auto selection_simple_model(Editor& editor, Sel& selection, F field) {
    auto access = wrap_selection<V>(editor, selection, std::move(field));
    return std::make_shared<SelectionPolled<KRUi::SimpleModel<decltype(access)>, Sel>>(editor, selection,
                                                                                       std::move(access));
}

// Declares a column of the table whose widget W, over a polled model of
// parameter type P, edits the active item only. A direct write of a cell
// (the table-model interface) writes the row's item, converting other
// values through P's text form; text that does not convert throws
// KRLib::bad_lexical_cast.
template <class W, class P, class Model, class Sel, class F, class... Args>
auto& anchor_column(Model& model, Sel& selection, std::string name, F field, Editor::State state, Args&&... args) {
    using V = typename F::value_type;
    using Item = typename Model::Item;
    Editor& editor = static_cast<Editor&>(model.editor());
    auto access = wrap_anchor<P>(editor, selection, field);
    auto value = std::make_shared<SelectionModel<decltype(access), Sel>>(editor, selection, std::move(access));
    typename Model::Column c;
    c.name = std::move(name);
    c.get = [field](Item const& x) { return KRUi::Value(detail::to_param<P>(field.read(x))); };
    c.set = [field](Item& x, KRUi::Value const& v) {
        P const p = detail::text_param<P, V>(v, detail::to_param<P>(field.read(x)));
        field.write(x, detail::from_param<V>(p));
    };
    c.compare = &detail::less_param<P>;
    c.widget = model.controller().listen(KRLib::make_ref<W>(std::move(value), std::forward<Args>(args)...), state);
    return model.add(std::move(c), state);
}

// A button or check box opened by a press that the table still holds: the
// press reaches it, so that the click that opened it acts on it.
inline void hand_press(KRUi::Table& table, KRUi::Component& widget) {
    auto* button = dynamic_cast<KRUi::Button*>(&widget);
    KRUi::Frame* frame = table.frame();
    if (!button || !frame || frame->active() != &table) return;
    // The one widget of a column serves every row: it starts from the
    // value of the row it opens on, not from the row it edited last.
    if (auto const& bound = button->bound()) button->state(KRUi::detail::unpack<bool>(bound->value()));
    KRUi::MouseEvent press{button, KRUi::Event::MousePressed, KRUi::Point(), false,
                           KRUi::ButtonState{KRUi::LeftButton, KRUi::MouseButton::Left}};
    button->mousePressed(press);
}

// The rows of a drop-down that the user picks from but never edits.
class ChoiceListModel : public KRUi::ListModel {
public:
    using KRUi::ListModel::value;
    KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
    bool editable(KRUi::Row) const override { return false; }
    void value0(KRUi::Value const&, KRUi::Row) override {}
};

// Renderers paint cells without being part of the tree, so they would
// paint unstyled: each visits the table once per window, long enough for
// the window's look to style it as the table's child.
class RendererStyle {
public:
    void apply(KRUi::Table& table, KRUi::Component& renderer) {
        KRUi::Frame* frame = table.frame();
        if (!frame || renderer.parent()) return;
        // A window's skin may come after its first paint, and change.
        KRLib::Ref<KRUi::Skin> const skin = frame->skin();
        int const look = skin ? skin->identity() : 0;
        if (frame != frame_ || look != look_) {
            frame_ = frame;
            look_ = look;
            done_.clear();
        }
        if (std::find(done_.begin(), done_.end(), &renderer) != done_.end()) return;
        done_.push_back(&renderer);
        KRLib::Ref<KRUi::Component> keep(&renderer);
        table.addChild(keep, std::any(), nullptr, false);
        frame->doStyle(&renderer);
        table.removeChild(&renderer, false);
    }

private:
    KRUi::Frame const* frame_ = nullptr; // compared only, never followed
    int look_ = 0;                       // the identity of the skin that styled them
    std::vector<KRUi::Component const*> done_;
};

} // namespace QX::Ui
