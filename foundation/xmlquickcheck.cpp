/*
 * Compiles a simple kind of XML Schema into hash tables and checks a document's start tags and
 * text against them as they arrive. compile() has a Model read the schema with its includes first
 * and link names to types afterwards; a construct outside the simple kind throws NotPlain and ends
 * in a null result. A Walk then keeps a stack of open elements, whose top type decides what may
 * come next. The accepted schemas make every child and attribute optional, so nothing has to be
 * checked for absence.
 */
#include "foundation/xmlquickcheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace KRLib::XML {

namespace {

constexpr std::string_view XsdNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Together with equal_to<> this lets the tables be searched by string_view, so a lookup during a
// walk builds no std::string.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, Hash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, Hash, std::equal_to<>>;

// A null pointer, which libxml2 gives for an absent namespace, becomes an empty view, so callers
// can compare without a null test.
std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Thrown while compiling: the schema is not of the plain kind.
struct NotPlain {};

// The throw leaves the whole recursive read or resolve at once; compile() catches it and drops the
// half-built model.
void require(bool plain) {
    if (!plain) throw NotPlain{};
}

struct Doc {
    explicit Doc(const std::string& text)
        : doc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS)) {
        // A text that does not parse counts as not plain. The destructor does not run after this
        // throw, but doc is null then and there is nothing to free.
        require(doc != nullptr);
    }
    ~Doc() { xmlFreeDoc(doc); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    xmlDocPtr doc;
};

bool isXsd(xmlNodePtr node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && node->ns && view(node->ns->href) == XsdNamespace &&
           view(node->name) == name;
}

// The node's attributes, each checked to be one of `allowed`.
std::map<std::string_view, std::string_view> attributesOf(xmlNodePtr node, std::initializer_list<std::string_view> allowed) {
    // The views point into the document's tree and are valid only as long as its Doc lives.
    std::map<std::string_view, std::string_view> out;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // An unlisted attribute ends the compile instead of being ignored, since it could change
        // what the schema means, as use="required" would.
        require(a->ns == nullptr && std::find(allowed.begin(), allowed.end(), view(a->name)) != allowed.end());
        // The value must be a single text node; one split up by an entity reference is refused.
        require(a->children && a->children->type == XML_TEXT_NODE && !a->children->next);
        out[view(a->name)] = view(a->children->content);
    }
    return out;
}

// The element children of a schema node, comments and annotations left out.
std::vector<xmlNodePtr> childrenOf(xmlNodePtr node) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type == XML_COMMENT_NODE || isXsd(c, "annotation")) continue;
        // XML_PARSE_NOBLANKS drops blank text by a heuristic, so some may remain; any other text
        // fails the element test below.
        if (c->type == XML_TEXT_NODE && xmlIsBlankNode(c)) continue;
        require(c->type == XML_ELEMENT_NODE);
        out.push_back(c);
    }
    return out;
}

} // namespace

// What one complex type allows. The pointers lead into the Model's storage_ and sets_, and types
// may refer to themselves or each other.
struct QuickCheck::Type {
    NameMap<const NameSet*> attributes; // null: any text
    NameMap<const Type*> children;
    std::string once; // the child that may come once; empty when none
};

// Use it in two steps: read() collects the definitions of all documents by name, then resolve()
// links them, so a definition may come after its use or in another document. Afterwards just the
// tables remain, and they no longer change.
class QuickCheck::Model {
public:
    std::string ns;
    NameMap<const Type*> roots;

    // Reads every document of the schema, then resolves the names.
    void read(const std::string& location, Documents document, const void* registry, bool top) {
        // Each location is read once, which also ends includes that lead back to a document
        // already begun.
        if (!read_.insert(location).second) return;
        const std::string* text = document(registry, location);
        require(text != nullptr);
        docs_.push_back(std::make_unique<Doc>(*text));
        xmlNodePtr schema = xmlDocGetRootElement(docs_.back()->doc);
        require(schema && isXsd(schema, "schema"));
        const auto attrs = attributesOf(schema, {"targetNamespace", "elementFormDefault", "attributeFormDefault"});
        auto value = [&](std::string_view name) {
            auto it = attrs.find(name);
            return it == attrs.end() ? std::string_view() : it->second;
        };
        // The top one names the namespace; included ones take it on.
        require(top ? value("targetNamespace") == ns : value("targetNamespace").empty());
        // A walk demands the namespace on attributes as well as elements, which is right only for
        // schemas with both defaults qualified.
        require(value("elementFormDefault") == "qualified" && value("attributeFormDefault") == "qualified");
        // Unprefixed names refer to the schema's own definitions only when
        // no default namespace is declared.
        for (xmlNsPtr n = schema->nsDef; n; n = n->next) require(n->prefix != nullptr);
        for (xmlNodePtr c : childrenOf(schema)) {
            const auto a = [&](std::initializer_list<std::string_view> allowed) { return attributesOf(c, allowed); };
            if (isXsd(c, "include")) {
                read(std::string(a({"schemaLocation"}).at("schemaLocation")), document, registry, false);
            } else if (isXsd(c, "element")) {
                const auto e = a({"name", "type"});
                require(e.size() == 2);
                // The name is a view into the tree, so globals_ must not be used once docs_ is
                // cleared.
                globals_.emplace_back(e.at("name"), c);
            } else if (isXsd(c, "complexType")) {
                require(a({"name"}).size() == 1);
                // A second definition of the same name makes the schema not plain, so which one
                // applies is never a question.
                require(complex_.emplace(std::string(a({"name"}).at("name")), c).second);
            } else if (isXsd(c, "simpleType")) {
                require(a({"name"}).size() == 1);
                require(simple_.emplace(std::string(a({"name"}).at("name")), c).second);
            } else if (isXsd(c, "attributeGroup")) {
                require(a({"name"}).size() == 1);
                require(groups_.emplace(std::string(a({"name"}).at("name")), c).second);
            } else {
                throw NotPlain{};
            }
        }
    }

    // Resolves the names, then lets the documents go: the types hold their
    // names and values themselves, and the schemas' trees would stay beside
    // every document the check reads.
    void resolve() {
        for (const auto& [name, node] : globals_) roots.emplace(std::string(name), complexType(node));
        globals_.clear();
        complex_.clear();
        simple_.clear();
        groups_.clear();
        types_.clear();
        enums_.clear();
        // The trees go last, because the maps cleared above hold nodes and views that point into
        // them.
        docs_.clear();
    }

private:
    // A type's name as written in `node`'s attribute: "xs:string" (null),
    // or one of the schema's own names.
    std::pair<bool, std::string> typeName(xmlNodePtr node) {
        xmlChar* raw = xmlGetProp(node, BAD_CAST "type");
        require(raw != nullptr);
        std::string qname(view(raw));
        xmlFree(raw);
        const std::size_t colon = qname.find(':');
        if (colon == std::string::npos) return {false, qname};
        // The prefix is looked up from the node, so any prefix bound to the XSD namespace will do.
        // With "xs:string" the colon is at 2, "xs" is searched and "string" is compared.
        xmlNsPtr n = xmlSearchNs(node->doc, node, BAD_CAST qname.substr(0, colon).c_str());
        require(n && view(n->href) == XsdNamespace && qname.substr(colon + 1) == "string");
        return {true, {}};
    }

    const Type* complexType(xmlNodePtr element) {
        const auto [builtin, name] = typeName(element);
        // An element of type xs:string would hold text, which a walk has no rule for, so it is
        // refused.
        require(!builtin);
        if (auto it = types_.find(name); it != types_.end()) return it->second;
        auto found = complex_.find(name);
        require(found != complex_.end());
        // A deque keeps its elements in place when it grows, so this reference stays valid while
        // the children below add more types.
        Type& type = storage_.emplace_back();
        // Registered before its children are resolved: a type that contains itself finds this
        // entry and the recursion ends.
        types_.emplace(name, &type);
        for (xmlNodePtr c : childrenOf(found->second)) {
            if (isXsd(c, "choice")) {
                const auto a = attributesOf(c, {"minOccurs", "maxOccurs"});
                // With these bounds children may come in any order and number, so a walk needs to
                // look up names but keeps no position or count.
                require(a.size() == 2 && a.at("minOccurs") == "0" && a.at("maxOccurs") == "unbounded");
                const auto items = childrenOf(c);
                require(!items.empty());
                for (xmlNodePtr e : items) {
                    require(attributesOf(e, {"name", "type"}).size() == 2);
                    child(type, e, false);
                }
            } else if (isXsd(c, "sequence")) {
                const auto items = childrenOf(c);
                require(attributesOf(c, {}).empty() && items.size() == 1);
                const auto a = attributesOf(items[0], {"name", "type", "minOccurs", "maxOccurs"});
                require(a.count("minOccurs") && a.at("minOccurs") == "0");
                // An absent maxOccurs means 1 in XML Schema, so the single child may come at most
                // once.
                const bool once = !a.count("maxOccurs");
                require(once || a.at("maxOccurs") == "unbounded");
                child(type, items[0], once);
            } else {
                attribute(type, c);
            }
        }
        return &type;
    }

    void child(Type& type, xmlNodePtr e, bool once) {
        require(isXsd(e, "element"));
        const auto a = attributesOf(e, {"name", "type", "minOccurs", "maxOccurs"});
        const std::string name(a.at("name"));
        // One name leads to one type within a parent, as the walk chooses by name alone.
        require(!type.children.count(name));
        type.children.emplace(name, complexType(e));
        if (once) type.once = name;
    }

    void attribute(Type& type, xmlNodePtr node) {
        if (isXsd(node, "attributeGroup")) {
            const std::string ref(attributesOf(node, {"ref"}).at("ref"));
            require(ref.find(':') == std::string::npos);
            auto g = groups_.find(ref);
            // expanding_ holds the groups on the current path, so a group that reaches itself is
            // refused, while one used again elsewhere is fine because it is erased after its
            // expansion.
            require(g != groups_.end() && expanding_.insert(ref).second);
            for (xmlNodePtr c : childrenOf(g->second)) attribute(type, c);
            expanding_.erase(ref);
            return;
        }
        require(isXsd(node, "attribute"));
        const auto a = attributesOf(node, {"name", "type"});
        require(a.size() == 2);
        const auto [builtin, name] = typeName(node);
        // Null stands for xs:string, where any value passes. An attribute that is declared twice,
        // directly or through a group, is refused.
        require(type.attributes.emplace(std::string(a.at("name")), builtin ? nullptr : enumeration(name)).second);
    }

    // Attributes of the same simple type share one set, built at first use and found in enums_
    // afterwards.
    const NameSet* enumeration(const std::string& name) {
        if (auto it = enums_.find(name); it != enums_.end()) return it->second;
        auto found = simple_.find(name);
        require(found != simple_.end());
        const auto parts = childrenOf(found->second);
        require(parts.size() == 1 && isXsd(parts[0], "restriction"));
        xmlChar* base = xmlGetProp(parts[0], BAD_CAST "base");
        require(base != nullptr);
        const std::string b(view(base));
        xmlFree(base);
        const std::size_t colon = b.find(':');
        require(colon != std::string::npos);
        xmlNsPtr n = xmlSearchNs(parts[0]->doc, parts[0], BAD_CAST b.substr(0, colon).c_str());
        require(n && view(n->href) == XsdNamespace && b.substr(colon + 1) == "string");
        NameSet& values = sets_.emplace_back();
        for (xmlNodePtr v : childrenOf(parts[0])) {
            // Other facets, such as a pattern or a length, are refused, so membership in the set
            // is the entire test of a value.
            require(isXsd(v, "enumeration"));
            values.emplace(attributesOf(v, {"value"}).at("value"));
        }
        require(!values.empty());
        enums_.emplace(name, &values);
        return &values;
    }

    std::set<std::string> read_;
    std::vector<std::unique_ptr<Doc>> docs_;
    std::vector<std::pair<std::string_view, xmlNodePtr>> globals_;
    std::map<std::string, xmlNodePtr> complex_, simple_, groups_;
    std::map<std::string, const Type*> types_;
    std::map<std::string, const NameSet*> enums_;
    std::set<std::string> expanding_;
    std::deque<Type> storage_;
    std::deque<NameSet> sets_;
};

QuickCheck::QuickCheck(std::unique_ptr<Model> model) : model_(std::move(model)) {}
// Defined here, where Model is a complete type, as the unique_ptr needs it to delete one.
QuickCheck::~QuickCheck() = default;

const std::string& QuickCheck::ns() const noexcept { return model_->ns; }

std::shared_ptr<const QuickCheck> QuickCheck::compile(const std::string& ns, const std::string& location,
                                                      Documents document, const void* registry) {
    // An absent namespace reads as an empty view, so with an empty name the walk could not tell
    // unqualified names from the schema's own.
    if (ns.empty()) return nullptr;
    auto model = std::make_unique<Model>();
    model->ns = ns;
    try {
        model->read(location, document, registry, true);
        model->resolve();
    } catch (const NotPlain&) {
        return nullptr;
    } catch (const std::out_of_range&) { // a required attribute of the schema missing
        return nullptr;
    }
    return std::shared_ptr<const QuickCheck>(new QuickCheck(std::move(model)));
}

// Remembers the address of the last URI that matched, so repeated names cost one pointer
// comparison. This needs the parser to keep a URI's text unchanged at its address during the walk.
bool QuickCheck::Walk::inNamespace(const unsigned char* uri) {
    if (uri && uri == nsSeen_) return true;
    if (view(uri) != check_.model_->ns) return false;
    nsSeen_ = uri;
    return true;
}

// Finds a name in one of a type's tables through a small memo keyed by table and by the name's
// address, not its text. The caller must therefore pass names that stay at their address unchanged
// for the whole walk, as the names in libxml2's dictionary do. Null means the name is not in the
// table; otherwise the result points at the table's value, which may itself be null.
template <class Map, class Name>
const typename Map::mapped_type* QuickCheck::Walk::lookup(const Map& map, std::uintptr_t key, Name name) {
    const char* const text = [&] {
        if constexpr (std::is_same_v<Name, std::string_view>) return name.data();
        else return reinterpret_cast<const char*>(name);
    }();
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    // The shift leaves the top 9 bits of the 64-bit product, 0 to 511, and the mask cuts them to
    // the slot count. Names that share a slot just overwrite each other, as key and address are
    // compared below.
    Memo& m = memo_[((key * 0x9E3779B97F4A7C15ull) ^ at) * 0x9E3779B97F4A7C15ull >> 55 & (MemoSlots - 1)];
    if (m.key != key || m.name != text) {
        // Only a name not met before under the type is measured and looked up.
        const std::string_view whole = [&] {
            if constexpr (std::is_same_v<Name, std::string_view>) return name;
            else return view(name);
        }();
        auto it = map.find(whole);
        // A miss is stored as well. The address of the value stays good because the tables do not
        // change after compile().
        m = Memo{key, text, it == map.end() ? nullptr : &it->second, it != map.end()};
    }
    return m.found ? static_cast<const typename Map::mapped_type*>(m.answer) : nullptr;
}

bool QuickCheck::Walk::startElement(const unsigned char* uri, std::string_view localName,
                                    const unsigned char** attributes, int count) {
    const Model& m = *check_.model_;
    if (!inNamespace(uri)) return false;
    const Type* type = nullptr;
    if (open_.empty()) {
        auto root = m.roots.find(localName);
        if (root == m.roots.end()) return false;
        type = root->second;
    } else {
        // This reference must not be used after the push_back below, which may move the stack's
        // entries.
        Open& parent = open_.back();
        const Type* const* c = lookup(parent.type->children, reinterpret_cast<std::uintptr_t>(parent.type), localName);
        if (!c) return false;
        if (!parent.type->once.empty() && localName == parent.type->once) {
            if (parent.onceSeen) return false;
            // The mark belongs to this open element, not to its type, so another element of the
            // same type may have the child again.
            parent.onceSeen = true;
        }
        type = *c;
    }
    for (int i = 0; i < count; ++i) {
        // libxml2 passes five pointers per attribute: local name, prefix, URI, value start and
        // value end. The second attribute thus begins at index 5.
        const unsigned char** a = attributes + 5 * i;
        if (!inNamespace(a[2])) {
            // Of the xsi attributes this one alone passes; others, such as xsi:type, can change
            // which type applies and make the answer false.
            if (view(a[2]) == XsiNamespace && view(a[0]) == "schemaLocation") continue;
            return false;
        }
        // Types are aligned, so the lowest bit of their address is free; setting it keeps a type's
        // attributes apart from its children in the memo.
        const NameSet* const* found = lookup(type->attributes, reinterpret_cast<std::uintptr_t>(type) | 1, a[0]);
        if (!found) return false;
        if (*found) {
            // The value is not null-terminated, so its length comes from the two pointers.
            const std::string_view value(reinterpret_cast<const char*>(a[3]), std::size_t(a[4] - a[3]));
            if (!(*found)->count(value)) return false;
        }
    }
    // Pushed after all tests have passed, so a refused element never becomes a parent.
    open_.push_back(Open{type, false});
    return true;
}

// Text, even layout, in an element that has no children is refused by
// the schema language; that is left to libxml2 to say.
bool QuickCheck::Walk::characters(std::string_view text) const {
    if (open_.empty() || open_.back().type->children.empty()) return false;
    // Between child elements nothing but XML's four white space characters may stand; empty text
    // passes too.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace KRLib::XML
