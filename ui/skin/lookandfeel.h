#pragma once
// The built-in look: a skin whose rules come from a style sheet compiled
// into the program and whose context knows the built-in painters. Frames
// without a skin of their own are styled with it, and sheets that import
// "@default" get it as their parent skin.
#include "foundation/ref.h"
#include "ui/skin/skin.h"

#include <string>
#include <unordered_map>

namespace KRUi {

class LookAndFeel {
public:
    class Impl;

    // Extra painters, variables (consulted before the built-in ones) and a
    // sheet appended after the built-in one; all empty for the built-in look.
    struct Items {
        static constexpr double scroller_width = 8;
        static constexpr double scroller_inset = 3;

        std::unordered_map<std::string, KRLib::Ref<Background>> painters;
        std::unordered_map<std::string, std::string> variables;
        std::string extraSheet;
    };

    LookAndFeel();

    // Built on first use, lives until the program exits.
    static LookAndFeel& get();
    static void apply(Component& c);
    KRLib::Ref<Skin> skin() const;

    // The built-in sheet as written, with its # references.
    static std::string const& sheet();
    // The sheet with every white space followed by "#name" replaced by the
    // name's value, `items` first, then the built-in table; unknown names stay.
    static std::string substitute(std::string const& text, Items const& items);
    static std::unordered_map<std::string, std::string> const& builtinVariables();

private:
    KRLib::Ref<Impl> impl_;
};

} // namespace KRUi
