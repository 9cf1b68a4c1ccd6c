#include "foundation/bind.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace KRLib::XML {

class HandlerImpl::Impl {
public:
    static constexpr std::string_view wildcard = "*";

    struct Node {
        std::unordered_map<std::string, std::unique_ptr<Node>> children;
        std::vector<StartCallback> start;
        std::vector<EndCallback> end;
        std::vector<TextCallback> text;
        // Callbacks of one attribute name stay in binding order.
        std::unordered_map<std::string, std::vector<TextCallback>> attributes;

        Node& child(const std::string& name) {
            auto& slot = children[name];
            if (!slot) slot = std::make_unique<Node>();
            return *slot;
        }
    };

    struct State {
        std::vector<Node*> byName;
        std::vector<Node*> byWildcard;
        // What the element's children can match, by step name; "*" holds
        // the wildcard steps, which match one or more levels.
        std::unordered_map<std::string, std::vector<Node*>> candidates;
        // The states of child elements already met, by element name: a
        // document repeats the same paths, so each is worked out once
        // while the bindings stay as they are.
        std::unordered_map<std::string, State*> next;
        // The child last entered, as siblings of one name follow each other.
        std::string lastName;
        State* last = nullptr;
        // The same for attributes: by attribute name, the callbacks of
        // every node the element matches, node by node in matching order.
        // Made at the bindings' `epoch`; a binding since makes them afresh.
        using Bound = std::vector<std::vector<TextCallback>*>;
        std::unordered_map<std::string, Bound> attributes;
        std::uint64_t attributesEpoch = 0;
        // The same by the places the parser holds the names in (see
        // Attributes::nameIdentity), for the document being read: an
        // element has a few attribute names, met again at every element.
        struct Known {
            const void* uri;
            const void* local;
            const void* prefix;
            Bound* bound;
        };
        std::vector<Known> known;
        std::uint64_t knownPlaces = 0;

        // The element's attributes come in the same order at every element
        // of a kind: the one met at the same place is tried first.
        Bound* knownAttribute(std::size_t at, const void* uri, const void* local, const void* prefix) const noexcept {
            if (at < known.size()) {
                const Known& k = known[at];
                if (k.local == local && k.uri == uri && k.prefix == prefix) return k.bound;
            }
            for (const Known& k : known)
                if (k.local == local && k.uri == uri && k.prefix == prefix) return k.bound;
            return nullptr;
        }
    };

    Node root;
    Node anyDepth;
    std::unordered_map<std::string, std::string> prefixes;
    mutable std::string lastUri;
    mutable const std::string* lastPrefix = nullptr;
    mutable bool lastUriKnown = false;
    // An attribute's names and its name in the patterns' terms, kept from
    // attribute to attribute.
    std::string attrUri, attrLocal, attrQName, attrName, attrValue, elementName;
    // Every state made, kept while the handler lives (the open elements
    // point into it); `states` is the path of open elements.
    std::deque<State> made;
    std::vector<State*> states;
    State* initial = nullptr;
    std::uint64_t epoch = 0;
    // Counts the times the places of names come to mean other names: each
    // document begun keeps its names in places of its own, and a prefix
    // mapped gives the same names other names in the patterns' terms.
    std::uint64_t places = 0;

    // Binding changes what elements match: states made from now on are
    // worked out afresh. An element's attribute callbacks may be running:
    // what they were taken from stays until the next attribute asks.
    void bound() noexcept {
        ++epoch;
        initial = nullptr;
        if (states.empty()) made.clear();
        for (State& s : made) {
            s.next.clear();
            s.last = nullptr;
        }
    }

    State& enter(State& top, const std::string& name) {
        if (top.last && top.lastName == name) return *top.last;
        State& next = find(top, name);
        top.lastName = name;
        top.last = &next;
        return next;
    }

    State& find(State& top, const std::string& name) {
        if (auto it = top.next.find(name); it != top.next.end()) return *it->second;
        State& next = made.emplace_back();
        if (auto it = top.candidates.find(name); it != top.candidates.end()) next.byName = it->second;
        if (auto it = top.candidates.find(std::string(wildcard)); it != top.candidates.end())
            next.byWildcard = it->second;
        for (Node* node : next.byName) addChildren(next, *node);
        for (Node* node : next.byWildcard) {
            addChildren(next, *node);
            next.candidates[std::string(wildcard)].push_back(node);
        }
        top.next.emplace(name, &next);
        return next;
    }

    // Where one alternative of a pattern leads: an element node, or the
    // attribute name under a node.
    struct Target {
        Node* node;
        std::string attribute;
        bool isAttribute = false;
    };

    template <class Bind>
    void bindEach(const std::string& pattern, bool wantsAttribute, Bind&& bind) {
        std::size_t start = 0;
        while (start < pattern.size()) {
            std::size_t bar = pattern.find('|', start);
            if (bar == std::string::npos) bar = pattern.size();
            Target t = step(std::string_view(pattern).substr(start, bar - start));
            if (t.isAttribute != wantsAttribute) throw std::bad_variant_access();
            bind(t);
            start = bar + 1;
        }
    }

    // The prefix the patterns give a namespace, or null where they give it
    // none. The URIs of a document's names repeat: the last one looked up
    // is remembered.
    const std::string* prefixOf(std::string_view uri) const {
        if (!(lastUriKnown && uri == lastUri)) {
            lastUri.assign(uri);
            auto it = prefixes.find(lastUri);
            lastUriKnown = true;
            lastPrefix = it == prefixes.end() ? nullptr : &it->second;
        }
        return lastPrefix;
    }
    // The name patterns give an element or attribute, into `name`.
    void nameOf(const std::string& uri, const std::string& localName, const std::string& qName,
                std::string& name) const {
        const std::string* prefix = prefixOf(uri);
        if (!prefix) name = qName;
        else if (prefix->empty()) name = localName;
        else qualified(*prefix, localName, name);
    }
    // The same from the document's own prefix in place of its qualified name.
    void nameOf(std::string_view uri, std::string_view localName, std::string_view documentPrefix,
                std::string& name) const {
        const std::string* prefix = prefixOf(uri);
        if (!prefix && !documentPrefix.empty()) qualified(documentPrefix, localName, name);
        else if (!prefix || prefix->empty()) name.assign(localName);
        else qualified(*prefix, localName, name);
    }
    static void qualified(std::string_view prefix, std::string_view localName, std::string& name) {
        name.assign(prefix);
        name += ':';
        name += localName;
    }
    void forgetUri() noexcept { lastUriKnown = false; }

    // Into a string that keeps its memory from attribute to attribute.
    static void valueOf(const Attributes& attributes, int i, std::string& value) {
        std::string_view view;
        if (attributes.valueView(i, view)) value.assign(view);
        else value = attributes.value(i);
    }

    static void addChildren(State& state, Node& node) {
        for (auto& [name, child] : node.children) state.candidates[name].push_back(child.get());
    }

private:
    Target step(std::string_view alt) {
        // An empty alternative names no element: it binds the root, which
        // never matches one.
        if (alt.empty()) return Target{&root, std::string(), false};
        Node* node = &anyDepth;
        if (alt.front() == '/') node = &root;
        else if (!alt.empty() && alt.front() == '*') alt.remove_prefix(1);
        while (!alt.empty()) {
            if (alt.front() == '/') alt.remove_prefix(1);
            if (alt.empty()) break;
            if (alt.front() == '@') {
                std::string_view name = alt.substr(1);
                if (name.find('/') != std::string_view::npos)
                    throw std::invalid_argument("Malformed xpath");
                return Target{node, std::string(name), true};
            }
            std::size_t slash = alt.find('/');
            node = &node->child(std::string(alt.substr(0, slash)));
            alt = slash == std::string_view::npos ? std::string_view() : alt.substr(slash);
        }
        return Target{node, std::string(), false};
    }
};

HandlerImpl::HandlerImpl() : impl_(std::make_unique<Impl>()) {}
HandlerImpl::~HandlerImpl() = default;

void HandlerImpl::map(const std::string& prefix, const std::string& uri) {
    impl_->prefixes.emplace(uri, prefix);
    impl_->forgetUri();
    ++impl_->places;
}

void HandlerImpl::startElement(const std::string& pattern, StartCallback callback) {
    impl_->bound();
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->start.push_back(callback); });
}
void HandlerImpl::endElement(const std::string& pattern, EndCallback callback) {
    impl_->bound();
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->end.push_back(callback); });
}
void HandlerImpl::characters(const std::string& pattern, TextCallback callback) {
    impl_->bound();
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->text.push_back(callback); });
}
void HandlerImpl::attribute(const std::string& pattern, TextCallback callback) {
    impl_->bound();
    impl_->bindEach(pattern, true, [&](Impl::Target& t) {
        t.node->attributes[t.attribute].push_back(callback);
    });
}
void HandlerImpl::startElement(const std::vector<std::pair<std::string, StartCallback>>& b) {
    for (const auto& [pattern, callback] : b) startElement(pattern, callback);
}
void HandlerImpl::endElement(const std::vector<std::pair<std::string, EndCallback>>& b) {
    for (const auto& [pattern, callback] : b) endElement(pattern, callback);
}
void HandlerImpl::characters(const std::vector<std::pair<std::string, TextCallback>>& b) {
    for (const auto& [pattern, callback] : b) characters(pattern, callback);
}
void HandlerImpl::attribute(const std::vector<std::pair<std::string, TextCallback>>& b) {
    for (const auto& [pattern, callback] : b) attribute(pattern, callback);
}

void HandlerImpl::startDocument() {
    ++impl_->places;
    if (!impl_->initial) {
        Impl::State& initial = impl_->made.emplace_back();
        Impl::addChildren(initial, impl_->root);
        Impl::addChildren(initial, impl_->anyDepth);
        initial.candidates[std::string(Impl::wildcard)].push_back(&impl_->anyDepth);
        impl_->initial = &initial;
    }
    impl_->states.push_back(impl_->initial);
}

void HandlerImpl::endDocument() {
    if (!impl_->states.empty()) impl_->states.pop_back();
}

void HandlerImpl::startElement(const std::string& uri, const std::string& localName,
                               const std::string& qName, const Attributes& attributes) {
    if (impl_->states.empty()) return;
    // A callback may bind more patterns, which makes later states afresh;
    // this element's stays as it was made.
    impl_->nameOf(uri, localName, qName, impl_->elementName);
    Impl::State& next = impl_->enter(*impl_->states.back(), impl_->elementName);

    auto each = [&](auto&& call) {
        for (Impl::Node* node : next.byName) call(*node);
        for (Impl::Node* node : next.byWildcard) call(*node);
    };
    each([&](Impl::Node& node) {
        for (auto& callback : node.start) callback(attributes);
    });
    std::string& attr = impl_->attrName;
    for (int i = 0; i < attributes.size(); ++i) {
        if (next.attributesEpoch != impl_->epoch) {
            next.attributes.clear();
            next.known.clear();
            next.attributesEpoch = impl_->epoch;
        }
        if (next.knownPlaces != impl_->places) {
            next.known.clear();
            next.knownPlaces = impl_->places;
        }
        const void *uriPlace = nullptr, *localPlace = nullptr, *prefixPlace = nullptr;
        const bool placed = attributes.nameIdentity(i, uriPlace, localPlace, prefixPlace);
        Impl::State::Bound* bound = placed ? next.knownAttribute(std::size_t(i), uriPlace, localPlace, prefixPlace) : nullptr;
        if (!bound) {
            std::string_view uriView, localView, prefixView;
            if (attributes.views(i, uriView, localView, prefixView)) {
                impl_->nameOf(uriView, localView, prefixView, attr);
            } else {
                attributes.names(i, impl_->attrUri, impl_->attrLocal, impl_->attrQName);
                impl_->nameOf(impl_->attrUri, impl_->attrLocal, impl_->attrQName, attr);
            }
            auto [entry, fresh] = next.attributes.try_emplace(attr);
            if (fresh)
                each([&](Impl::Node& node) {
                    if (auto it = node.attributes.find(attr); it != node.attributes.end())
                        entry->second.push_back(&it->second);
                });
            bound = &entry->second;
            if (placed) next.known.push_back({uriPlace, localPlace, prefixPlace, bound});
        }
        // The value is made once, and only for an attribute bound to.
        bool valued = false;
        for (std::vector<TextCallback>* callbacks : *bound)
            for (auto& callback : *callbacks) {
                if (!valued) Impl::valueOf(attributes, i, impl_->attrValue);
                valued = true;
                callback(impl_->attrValue);
            }
    }
    impl_->states.push_back(&next);
}

void HandlerImpl::characters(const std::string& text) {
    if (impl_->states.empty()) return;
    const Impl::State& top = *impl_->states.back();
    for (Impl::Node* node : top.byName)
        for (auto& callback : node->text) callback(text);
    for (Impl::Node* node : top.byWildcard)
        for (auto& callback : node->text) callback(text);
}

void HandlerImpl::endElement(const std::string&, const std::string&, const std::string&) {
    if (impl_->states.size() < 2) return;
    const Impl::State& top = *impl_->states.back();
    for (Impl::Node* node : top.byName)
        for (auto& callback : node->end) callback();
    for (Impl::Node* node : top.byWildcard)
        for (auto& callback : node->end) callback();
    impl_->states.pop_back();
}

} // namespace KRLib::XML
