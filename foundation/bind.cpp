#include "foundation/bind.h"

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
    };

    Node root;
    Node anyDepth;
    std::unordered_map<std::string, std::string> prefixes;
    std::vector<State> states;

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

    std::string nameOf(const std::string& uri, const std::string& localName,
                       const std::string& qName) const {
        auto it = prefixes.find(uri);
        if (it == prefixes.end()) return qName;
        return it->second.empty() ? localName : it->second + ":" + localName;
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
}

void HandlerImpl::startElement(const std::string& pattern, StartCallback callback) {
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->start.push_back(callback); });
}
void HandlerImpl::endElement(const std::string& pattern, EndCallback callback) {
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->end.push_back(callback); });
}
void HandlerImpl::characters(const std::string& pattern, TextCallback callback) {
    impl_->bindEach(pattern, false, [&](Impl::Target& t) { t.node->text.push_back(callback); });
}
void HandlerImpl::attribute(const std::string& pattern, TextCallback callback) {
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
    Impl::State initial;
    Impl::addChildren(initial, impl_->root);
    Impl::addChildren(initial, impl_->anyDepth);
    initial.candidates[std::string(Impl::wildcard)].push_back(&impl_->anyDepth);
    impl_->states.push_back(std::move(initial));
}

void HandlerImpl::endDocument() {
    if (!impl_->states.empty()) impl_->states.pop_back();
}

void HandlerImpl::startElement(const std::string& uri, const std::string& localName,
                               const std::string& qName, const Attributes& attributes) {
    if (impl_->states.empty()) return;
    const Impl::State& top = impl_->states.back();
    Impl::State next;
    std::string name = impl_->nameOf(uri, localName, qName);
    if (auto it = top.candidates.find(name); it != top.candidates.end()) next.byName = it->second;
    if (auto it = top.candidates.find(std::string(Impl::wildcard)); it != top.candidates.end())
        next.byWildcard = it->second;
    for (Impl::Node* node : next.byName) Impl::addChildren(next, *node);
    for (Impl::Node* node : next.byWildcard) {
        Impl::addChildren(next, *node);
        next.candidates[std::string(Impl::wildcard)].push_back(node);
    }

    auto each = [&](auto&& call) {
        for (Impl::Node* node : next.byName) call(*node);
        for (Impl::Node* node : next.byWildcard) call(*node);
    };
    each([&](Impl::Node& node) {
        for (auto& callback : node.start) callback(attributes);
    });
    for (int i = 0; i < attributes.size(); ++i) {
        std::string attr = impl_->nameOf(attributes.uri(i), attributes.name(i), attributes.qname(i));
        std::string value = attributes.value(i);
        each([&](Impl::Node& node) {
            if (auto it = node.attributes.find(attr); it != node.attributes.end())
                for (auto& callback : it->second) callback(value);
        });
    }
    impl_->states.push_back(std::move(next));
}

void HandlerImpl::characters(const std::string& text) {
    if (impl_->states.empty()) return;
    const Impl::State& top = impl_->states.back();
    for (Impl::Node* node : top.byName)
        for (auto& callback : node->text) callback(text);
    for (Impl::Node* node : top.byWildcard)
        for (auto& callback : node->text) callback(text);
}

void HandlerImpl::endElement(const std::string&, const std::string&, const std::string&) {
    if (impl_->states.size() < 2) return;
    const Impl::State& top = impl_->states.back();
    for (Impl::Node* node : top.byName)
        for (auto& callback : node->end) callback();
    for (Impl::Node* node : top.byWildcard)
        for (auto& callback : node->end) callback();
    impl_->states.pop_back();
}

} // namespace KRLib::XML
