#pragma once
// A skin: a style sheet read into a context of rules, parent skins and
// caches of parsed values, applied to component trees.
//
// The text format: "@import" statements (a path in quotes or in url(...),
// "@default" for the built-in look), then rules: a selector list, braces,
// declarations "name: value;". Comments are "/* */" and "//". Sheets that
// a sheet imports by path are read into the same context before its own
// rules; a sheet that imports itself, directly or through others, is read
// once and the import that closes the cycle is skipped with an error logged.
// Past a thousand sheets read into one context further imports are skipped
// the same way.
#include "foundation/filename.h"
#include "foundation/log.h"
#include "foundation/ref.h"
#include "foundation/url.h"
#include "ui/background.h"
#include "ui/bitmap.h"
#include "ui/brush.h"
#include "ui/font.h"
#include "ui/line.h"
#include "ui/skin/selector.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace KRUi {

class Component;

class Skin : public KRLib::RefCountedT<int, int> {
public:
    class Attribute;
    class Context;
    class Directive;
    class StyleImpl;
    struct Entry;

    // Reads the sheet; its folder is the base of relative paths.
    explicit Skin(KRLib::URL const& url);
    // Reads the sheet into a context shared with the importing sheet.
    Skin(KRLib::URL const& url, std::shared_ptr<Context> context);
    // Another skin over the parent's rules, caches and parent skins.
    explicit Skin(KRLib::Ref<Skin> const& parent);
    // An empty skin with a context of no base.
    Skin();
    ~Skin() override;

    // Adds the stream's rules; throws on a syntax error.
    void load(std::istream& in);

    // Styles the component and its subtree.
    void apply(Component& c) const;
    // Styles the subtree like apply while writing, as XML, every component's
    // identity and every style getter it asks.
    void print(Component& c, std::ostream& out, bool boundDirectives) const;

    // A named painter: background values "#name" refer to it.
    void put(std::string const& name, KRLib::Ref<Background> background);

    std::shared_ptr<Context> const& context() const noexcept { return context_; }
    std::int32_t identity() const noexcept { return identity_; }

    // "Skin": import cycles and sheet errors with their lines, timings.
    static KRLib::Logger& logger();

    // Makes the computed style of one element of the pass.
    using StyleFactory = std::function<std::unique_ptr<StyleImpl>(StyleImpl const* parent, SelectorPath const& path,
                                                                  Component* component)>;
    void process(Component& c, StyleFactory const& make) const;

private:
    void importSheets(std::string_view text, std::size_t& importsEnd, std::size_t& at);

    std::shared_ptr<Context> context_;
    std::int32_t identity_;
};

struct Skin::Entry {
    std::uint32_t priority = 0;
    Directive const* directive = nullptr;
};

class Skin::Directive {
public:
    Directive();
    ~Directive();
    Directive(Directive const&) = delete;
    Directive& operator=(Directive const&) = delete;

    // Appends one selector; std::invalid_argument with the text when it has
    // no readable part.
    void addSelector(std::string_view text);
    void addAttributes(Context& context, std::string const& name, std::vector<std::string> const& tokens);

    std::vector<Selector> const& selectors() const noexcept { return selectors_; }
    std::vector<std::unique_ptr<Attribute>> const& attributes() const noexcept { return attributes_; }

private:
    std::vector<Selector> selectors_;
    std::vector<std::unique_ptr<Attribute>> attributes_;
};

class Skin::Context {
public:
    explicit Context(KRLib::URL base);
    ~Context();
    Context(Context const&) = delete;
    Context& operator=(Context const&) = delete;

    // The URL a path in a sheet names: "#name" a bundle resource, a text
    // with a scheme as written, else relative to the base (a resource when
    // the base is one). A relative file path missing beside the sheet is
    // looked for in the folders of KRUI_RESOURCES_PATHS, in order.
    KRLib::URL resolve(std::string_view path) const;

    // The rules matching the path, most specific first (cached per path).
    std::vector<Entry> const& entries(SelectorPath const& path, std::vector<Entry>& own);

    // Value readings of tokens; false when the text is not of that kind.
    bool parse(std::string_view text, double& value, bool& relative) const;
    bool parse(std::string_view text, Point& value) const;
    bool parse(std::string_view text, Rect& value) const;
    bool parse(std::string_view text, int& value) const;
    bool parse(std::string_view text, KRLib::Ref<Brush>& brush);
    bool parse(std::string_view text, KRLib::Ref<Background>& background);
    bool parse(std::string_view text, KRLib::Ref<Bitmap>& bitmap, KRLib::Ref<Background>* background);

    // A frame line around the inner background, shared per (line, inner).
    KRLib::Ref<Background> frameBrush(LineAttributes const& line, KRLib::Ref<Background> const& inner);
    // A font, shared per (name, size, face); an empty name is the system
    // font's family, a size of 0 its size; url(...) names a font file.
    KRLib::Ref<Font> font(std::string const& name, double size, unsigned face);

    std::vector<KRLib::Ref<Skin>> imports;
    KRLib::URL base;
    KRLib::FS::Paths searchPaths;
    struct CachedFont {
        double size;
        unsigned face;
        KRLib::Ref<Font> font;
    };
    std::unordered_multimap<std::string, CachedFont> fonts;
    std::unordered_map<std::string, KRLib::Ref<Background>> backgrounds;
    std::unordered_map<std::string, KRLib::Ref<Bitmap>> bitmaps;
    std::unordered_map<std::string, KRLib::Ref<Brush>> brushes;
    using FrameKey = std::tuple<Brush const*, std::vector<double>, double, int, int, double, Background const*>;
    std::map<FrameKey, KRLib::Ref<Background>> frames;
    std::vector<std::unique_ptr<Directive>> directives;
    std::unordered_map<SelectorPath, std::vector<Entry>, SelectorPathHash> entriesCache;
    // What a single-valued getter found: every component of one path asks
    // the same, so the search runs once per (the path's cached rules, the
    // styles of the pass above it, attribute type, painting state).
    struct SingleKey {
        std::vector<Entry> const* entries;
        std::size_t inPass;
        int type;
        int state;
        bool operator==(SingleKey const&) const = default;
    };
    struct SingleKeyHash {
        std::size_t operator()(SingleKey const& k) const noexcept;
    };
    std::unordered_map<SingleKey, Attribute const*, SingleKeyHash> singles;
    // The same for the getters that add up lengths and those that gather a
    // brush per painting state: what the search found, before the caller's
    // default goes in.
    struct FoundCoordinate {
        double sum;
        std::optional<double> absolute;
    };
    std::unordered_map<SingleKey, FoundCoordinate, SingleKeyHash> coordinates;
    std::unordered_map<SingleKey, std::optional<KRLib::Ref<Brush>>, SingleKeyHash> foundBrushes;
    bool caching = true;
    // The sheets being read, outermost first, each by the file it names (two
    // spellings of one file are one sheet): an import of one of them closes
    // a cycle.
    std::vector<std::string> reading;
    // Sheets read into this context so far: a sheet imported twice is read
    // twice, so sheets that import each other's imports several times would
    // read without end.
    std::size_t sheetsRead = 0;
    static constexpr std::size_t MaxSheetsRead = 1000;

};

// The selector-path element of a component under its parent (or none).
SelectorPartT<prim_styletag> selectorPartOf(Component const* parent, Component const& child);
// The elements of the component's ancestors, outermost first; empty unless
// the component is in a frame's tree.
SelectorPath ancestorPath(Component const& c);

} // namespace KRUi
