#pragma once
// What a component is told of its style. Every getter takes the value the
// component would use without a style sheet and the pseudo-class asked
// for, and answers the sheet's value or that default unchanged; getters
// never fail.
#include "foundation/enum.h"
#include "ui/background.h"
#include "ui/baseobject.h"
#include "ui/brush.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/line.h"
#include "ui/skin/styleflags.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KRUi {

class Component;
class Style;

// The painting states: none, over, active.
using PsuedoStateIndex = KRLib::enum_index<PsuedoClass, PsuedoNone, PsuedoOver, PsuedoActive>;
// Every pseudo-class bit, in value order.
using PsuedoClassIndex = KRLib::enum_index<PsuedoClass, PsuedoNone, PsuedoOver, PsuedoActive, PsuedoFirstChild,
                                           PsuedoLastChild, PsuedoBidirectional, PsuedoHorizontal, PsuedoVertical>;
template <class V>
using StateMap = KRLib::enum_map<PsuedoStateIndex, V>;

class Style {
public:
    using Apply = std::function<void(Style const&)>;
    using BrushRef = KRLib::Ref<Brush>;
    using BackgroundRef = KRLib::Ref<Background>;
    using FontRef = KRLib::Ref<Font>;

    virtual ~Style() = default;

    virtual Color color(Color def, PsuedoClass pc) const = 0;
    virtual BrushRef colorBrush(BrushRef def, PsuedoClass pc) const = 0;
    virtual Color fillColor(Color def, PsuedoClass pc) const = 0;
    virtual BrushRef fillBrush(BrushRef def, PsuedoClass pc) const = 0;
    virtual double lineWidth(double def, PsuedoClass pc) const = 0;
    virtual LineStyle lineStyle(LineStyle def, PsuedoClass pc) const = 0;
    virtual BackgroundRef background(BackgroundRef def, PsuedoClass pc) const = 0;
    virtual Color fontColor(Color def, PsuedoClass pc) const = 0;
    virtual BrushRef fontBrush(BrushRef def, PsuedoClass pc) const = 0;
    virtual FontRef font(FontRef def, PsuedoClass pc) const = 0;
    virtual Point inset(Point def, PsuedoClass pc) const = 0;
    virtual Point offset(Point def, PsuedoClass pc) const = 0;
    virtual Align alignment(Align def, PsuedoClass pc) const = 0;
    virtual double spacing(double def, PsuedoClass pc) const = 0;
    virtual StyleFlags styleFlags(StyleFlags def, PsuedoClass pc) const = 0;
    virtual int weight(int def, PsuedoClass pc) const = 0;

    // Styles a part that is no component: a virtual child of that identity.
    virtual void applyChild(Apply const& f, std::string_view type, std::string_view id,
                            std::vector<std::string> const& classes, PsuedoClass pc) const = 0;
    // Styles a child component for the function.
    virtual void applyChild(Apply const& f, Component& child) const = 0;
    // Styles a child component and its whole subtree.
    virtual void applyChild(Component& child) const = 0;

    // The brush, then the line style, then the width.
    LineAttributes lineAttributes(LineAttributes const& la, PsuedoClass pc) const;
    std::pair<HoriTxtAlign, VertTxtAlign> textAlign(std::pair<HoriTxtAlign, VertTxtAlign> align,
                                                    PsuedoClass pc) const;

    // Per-state maps: each state asked with its own entry, else the none
    // entry, as default. The answer has all three states.
    StateMap<Color> color(StateMap<Color> const& map) const;
    StateMap<BrushRef> fillBrush(StateMap<BrushRef> const& map) const;
    StateMap<BackgroundRef> background(StateMap<BackgroundRef> const& map) const;
    StateMap<LineAttributes> lineAttributes(StateMap<LineAttributes> const& map) const;

    template <class V, class Getter>
    StateMap<V> apply(StateMap<V> const& map, Getter getter) const {
        StateMap<V> in = map;
        if (!in.contains(PsuedoNone)) in[PsuedoNone];
        StateMap<V> out;
        for (PsuedoClass s : {PsuedoNone, PsuedoOver, PsuedoActive})
            out.insert({s, getter(in.contains(s) ? in.at(s) : in.at(PsuedoNone), s)});
        return out;
    }

    void applyChild(Apply const& f, std::string_view type, std::string_view id, std::string const& klass,
                    PsuedoClass pc) const {
        applyChild(f, type, id, std::vector<std::string>{klass}, pc);
    }
};

} // namespace KRUi
