// The style dump: a styling pass that writes, as XML, each component's
// identity and every style getter it asks, with the pseudo-class asked.
#include "foundation/xml.h"
#include "ui/panel.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleimpl.h"

#include <optional>

namespace KRUi {

namespace style_dump {

using Writer = KRLib::XML::XMLWriter;

// Set by Installed while print runs and null otherwise. PrintStyle follows these pointers
// unchecked, so its objects may be made and asked only during that time. Being per thread, they
// keep dumps on different threads apart.
thread_local Writer* writer = nullptr;
thread_local Writer::Namespace const* ns = nullptr;
thread_local bool print_bound_directives = false;

// What one element is written from: the type becomes its name, id and classes its attributes.
struct Identity {
    std::string type;
    std::string id;
    std::vector<std::string> classes;
};

Identity identityOf(Component const* c) {
    return {c->styletype(), c->styleid(), c->styleclass()};
}

// Writes one element per style and otherwise answers as StyleImpl does. The element is held as
// long as the style lives, and styleVisit keeps a style until its children are visited, so the
// elements nest like the component tree.
class PrintStyle : public Skin::StyleImpl {
public:
    PrintStyle(StyleImpl const* parent, SelectorPath const& path, std::shared_ptr<Skin::Context> context,
               Component* component, Identity const& identity)
        : StyleImpl(parent, path, std::move(context), component), element_(open(identity)) {}

    // In this and the getters below the comma operator logs first and then returns the base
    // class's answer. Compound getters are not overridden: lineAttributes shows up as colorBrush,
    // lineStyle and lineWidth, and a state map as three entries, one per painting state.
    Color color(Color def, PsuedoClass pc) const override { return log("color", pc), StyleImpl::color(def, pc); }
    BrushRef colorBrush(BrushRef def, PsuedoClass pc) const override {
        return log("colorBrush", pc), StyleImpl::colorBrush(std::move(def), pc);
    }
    Color fillColor(Color def, PsuedoClass pc) const override { return log("fillColor", pc), StyleImpl::fillColor(def, pc); }
    BrushRef fillBrush(BrushRef def, PsuedoClass pc) const override {
        return log("fillBrush", pc), StyleImpl::fillBrush(std::move(def), pc);
    }
    double lineWidth(double def, PsuedoClass pc) const override { return log("lineWidth", pc), StyleImpl::lineWidth(def, pc); }
    LineStyle lineStyle(LineStyle def, PsuedoClass pc) const override {
        return log("lineStyle", pc), StyleImpl::lineStyle(std::move(def), pc);
    }
    BackgroundRef background(BackgroundRef def, PsuedoClass pc) const override {
        return log("background", pc), StyleImpl::background(std::move(def), pc);
    }
    Color fontColor(Color def, PsuedoClass pc) const override { return log("fontColor", pc), StyleImpl::fontColor(def, pc); }
    BrushRef fontBrush(BrushRef def, PsuedoClass pc) const override {
        return log("fontBrush", pc), StyleImpl::fontBrush(std::move(def), pc);
    }
    FontRef font(FontRef def, PsuedoClass pc) const override { return log("font", pc), StyleImpl::font(std::move(def), pc); }
    Point inset(Point def, PsuedoClass pc) const override { return log("inset", pc), StyleImpl::inset(def, pc); }
    Point offset(Point def, PsuedoClass pc) const override { return log("offset", pc), StyleImpl::offset(def, pc); }
    Align alignment(Align def, PsuedoClass pc) const override { return log("alignment", pc), StyleImpl::alignment(def, pc); }
    double spacing(double def, PsuedoClass pc) const override { return log("spacing", pc), StyleImpl::spacing(def, pc); }
    StyleFlags styleFlags(StyleFlags def, PsuedoClass pc) const override {
        return log("styleFlags", pc), StyleImpl::styleFlags(def, pc);
    }
    int weight(int def, PsuedoClass pc) const override { return log("weight", pc), StyleImpl::weight(def, pc); }

    using StyleImpl::applyChild;
    void applyChild(Apply const& f, std::string_view type, std::string_view id, std::vector<std::string> const& classes,
                    PsuedoClass pc) const override {
        // A virtual part has no component to ask for its identity, so it is left here for child to
        // pick up and must be set before the base class is called. An empty type becomes "none",
        // as the element needs a name.
        pending_ = Identity{type.empty() ? std::string("none") : std::string(type), std::string(id), classes};
        StyleImpl::applyChild(f, type, id, classes, pc);
    }

protected:
    // Makes children PrintStyle objects too, so that what they are asked is also written. A
    // component's own identity goes before the pending one, and the reset keeps a part's identity
    // from being used for a later child.
    std::unique_ptr<StyleImpl> child(SelectorPath const& path, Component* component) const override {
        Identity const identity = component ? identityOf(component) : pending_.value_or(Identity{"none", {}, {}});
        pending_.reset();
        return std::make_unique<PrintStyle>(this, path, context(), component, identity);
    }

private:
    // Called while the constructor initialises its members, hence static. Each class is followed
    // by a blank, so the classes a and b give "a b "; an empty list or id writes no attribute.
    static std::unique_ptr<Writer::Element> open(Identity const& identity) {
        Writer::Attributes attributes(*writer);
        if (!identity.classes.empty()) {
            std::string value;
            for (auto const& c : identity.classes) value += c + " ";
            attributes.add(*ns, "class", value);
        }
        if (!identity.id.empty()) attributes.add(*ns, "id", identity.id);
        return std::make_unique<Writer::Element>(*writer, *ns, identity.type, attributes);
    }

    // The element lasts only for this call, so it holds no content. The pseudo-class is written as
    // its number, and left out for PsuedoNone.
    static void log(char const* getter, PsuedoClass pc) {
        if (pc == PsuedoNone) {
            Writer::Element e(*writer, *ns, getter);
        } else {
            std::string const value = std::to_string(int(pc));
            Writer::Element e(*writer, *ns, getter, {{"psuedoClass", value}});
        }
    }

    mutable std::optional<Identity> pending_;
    std::unique_ptr<Writer::Element> element_;
};

// Installs the dump's output for its duration, restoring what was there.
class Installed {
public:
    // Each exchange puts the new value in place and keeps the old one, so a dump started within
    // another gives the outer one its output back, also when an exception ends it.
    Installed(Writer& w, Writer::Namespace const& n, bool bound)
        : writer_(std::exchange(writer, &w)), ns_(std::exchange(ns, &n)),
          bound_(std::exchange(print_bound_directives, bound)) {}
    ~Installed() {
        writer = writer_;
        ns = ns_;
        print_bound_directives = bound_;
    }

private:
    Writer* writer_;
    Writer::Namespace const* ns_;
    bool bound_;
};

} // namespace style_dump

// This is a real styling pass: process applies the styles and stamps the components just as it
// does for apply.
void Skin::print(Component& c, std::ostream& out, bool boundDirectives) const {
    using namespace style_dump;
    Writer w(out);
    // Optional so that the document can be ended by hand while n still exists; a plain local would
    // be destroyed after n, which is declared later.
    std::optional<Writer::Document> document(std::in_place, w);
    Writer::Namespace const n(w, "", "");
    {
        Installed installed(w, n, boundDirectives);
        process(c, [this](StyleImpl const* parent, SelectorPath const& path, Component* component) {
            return std::make_unique<PrintStyle>(parent, path, context_, component, identityOf(component));
        });
    }
    document.reset();
}

} // namespace KRUi
