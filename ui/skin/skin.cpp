/*
 * Reads style sheets into a shared context and walks component trees to style them. A constructor
 * given a URL opens it and hands the text to load, which strips comments, has importSheets read
 * the imported sheets and then appends the sheet's own rules. Imported sheets are read by further
 * Skin objects on the same context, so their rules stand before the importer's. Styling goes
 * through process, whose factory makes the style of each component; apply passes one that makes
 * plain StyleImpl objects.
 */
#include "ui/skin/skin.h"

#include "foundation/env.h"
#include "foundation/log.h"
#include "foundation/resourceid.h"
#include "foundation/stream.h"
#include "foundation/utext.h"
#include "ui/frame.h"
#include "ui/skin/attribute.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/sheetscanner.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleimpl.h"
#include "ui/timewatch.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace KRUi {

namespace skin_impl {

KRLib::Logger& logger() { return Skin::logger(); }

// Identities run from 1 to INT32_MAX and start over at 1, so 2147483647 is followed by 1 and
// neither 0 nor a negative number is handed out. Counting unsigned keeps the step past the top
// well defined.
std::int32_t nextIdentity() {
    static std::uint32_t counter = 0;
    ++counter;
    if (counter == 0 || counter > std::uint32_t(INT32_MAX)) counter = 1;
    return std::int32_t(counter);
}

// Marks a sheet as being read while its constructor reads it.
class ReadingScope {
public:
    ReadingScope(Skin::Context& context, std::string url) : context_(context) {
        context_.reading.push_back(std::move(url));
    }
    // Runs when the constructor throws as well, so a sheet that fails to read leaves the stack as
    // it found it and back() names the importer again.
    ~ReadingScope() { context_.reading.pop_back(); }

private:
    Skin::Context& context_;
};

bool attachedToFrame(Component const& c) { return c.flags() & Component::Attached; }

// What tells sheets apart: the file a file URL names, with links, "." and
// ".." resolved, so that "./a.skin" and "a.skin" are one sheet; other URLs
// as written.
std::string sheetKey(KRLib::URL const& url) {
    if (url.scheme() == "file") {
        // A file name that cannot be resolved falls through to the URL as written.
        try {
            return "file:" + KRLib::FS::Filename(url).absolutePath();
        } catch (std::exception const&) {
        }
    }
    return url.str();
}

} // namespace skin_impl

KRLib::Logger& Skin::logger() {
    static KRLib::Logger log("Skin");
    return log;
}

// The folder of this first sheet becomes the base of the whole context. Sheets it imports share
// that context, so relative paths inside them start from this folder too, not from their own.
Skin::Skin(KRLib::URL const& url) : Skin(url, std::make_shared<Context>(url.parent())) {}

Skin::Skin(KRLib::URL const& url, std::shared_ptr<Context> context)
    : context_(std::move(context)), identity_(skin_impl::nextIdentity()) {
    // The key must be on the stack before load runs, or a sheet importing itself would not be
    // noticed. The count goes up before the stream is opened, so a sheet that fails counts as
    // well.
    skin_impl::ReadingScope reading(*context_, skin_impl::sheetKey(url));
    ++context_->sheetsRead;
    std::unique_ptr<KRLib::IO::InStream> stream = url.input();
    KRLib::IO::ucinstream text(*stream);
    // A read error throws instead of passing for the end of a shorter sheet.
    text.exceptions(std::ios::badbit);
    load(text);
}

Skin::Skin(KRLib::Ref<Skin> const& parent) : context_(parent->context_), identity_(skin_impl::nextIdentity()) {}

Skin::Skin() : context_(std::make_shared<Context>(KRLib::URL())), identity_(skin_impl::nextIdentity()) {}

Skin::~Skin() = default;

// Leaves importsEnd behind the last import found, or untouched when there is none. An import
// written after a rule is found too and moves importsEnd past that rule, which is what load checks
// for. The offset in at follows the path in hand, so an error raised while importing is reported
// at that import.
void Skin::importSheets(std::string_view text, std::size_t& importsEnd, std::size_t& at) {
    for (auto m = SheetScanner::findImport(text, 0); m; m = SheetScanner::findImport(text, m->end)) {
        importsEnd = m->end;
        at = std::size_t(m->path.data() - text.data());
        if (m->path == "@default") {
            // Once: a second copy of the built-in rules behind the first
            // changes no answer and only repeats every match.
            KRLib::Ref<Skin> builtIn = LookAndFeel::get().skin();
            auto& imports = context_->imports;
            if (std::none_of(imports.begin(), imports.end(), [&](auto const& s) { return s.get() == builtIn.get(); }))
                imports.push_back(std::move(builtIn));
            continue;
        }
        if (m->path.empty()) continue;
        KRLib::URL const url = context_->resolve(m->path);
        auto const& reading = context_->reading;
        if (std::find(reading.begin(), reading.end(), skin_impl::sheetKey(url)) != reading.end()) {
            skin_impl::logger().error("Import cycle: {} imports {} again; import skipped",
                                      reading.empty() ? std::string() : reading.back(), url.str());
            continue;
        }
        if (context_->sheetsRead >= Context::MaxSheetsRead) {
            skin_impl::logger().error("Too many style sheets: {} sheets read; import of {} skipped",
                                      context_->sheetsRead, url.str());
            continue;
        }
        // The constructor does the work: it reads the sheet, and the sheets that one imports, into
        // the shared context. The object itself is dropped at the end of this turn and its rules
        // stay.
        KRLib::Ref<Skin> const imported = KRLib::make_ref<Skin>(url, context_);
    }
}

void Skin::load(std::istream& in) {
    TimeWatch timing(Skin::logger(), "Skin::init : " + context_->base.str(), true, KRLib::Logger::DEBUG);
    std::vector<SheetScanner::LineMark> lines;
    std::size_t at = 0; // where the work in progress lies, for the error report
    try {
        std::string const text = SheetScanner::stripComments(in, &lines);
        // The scanners answer views into text, so the difference of two data pointers is an
        // offset. The handler below runs after text is gone and therefore uses only at and lines,
        // which are declared outside the try block.
        std::string_view const all(text);
        std::size_t importsEnd = 0;
        importSheets(all, importsEnd, at);
        if (importsEnd > 0) {
            // Looks for a complete rule ahead of the end of the last import. In 'a{x:1;}@import
            // "b";' importsEnd is 19 and the rule ends at 7, so the sheet is refused; by then the
            // import has already been read.
            if (auto early = SheetScanner::findRule(all.substr(0, importsEnd), 0)) {
                at = std::size_t(early->selectors.data() - all.data());
                throw std::runtime_error("Syntax error: @include statements must preceed all other directives");
            }
        }
        // Starts behind the imports because a selector list takes in everything up to the next
        // brace and would swallow their text.
        for (auto r = SheetScanner::findRule(all, importsEnd); r; r = SheetScanner::findRule(all, r->end)) {
            at = std::size_t(r->selectors.data() - all.data());
            auto directive = std::make_unique<Directive>();
            for (auto selector : SheetScanner::splitList(r->selectors)) directive->addSelector(selector);
            SheetScanner::DeclarationScanner declarations(r->block);
            while (auto d = declarations.next()) {
                at = std::size_t(d->name.data() - all.data());
                directive->addAttributes(*context_, std::string(d->name), SheetScanner::valueTokens(d->value));
            }
            // Handed over only when every declaration has been read, so a rule that throws leaves
            // nothing of itself in the context, while the rules before it stay.
            context_->directives.push_back(std::move(directive));
        }
    } catch (std::exception const& e) {
        // The stack is empty when load is called directly on a stream. An error in an imported
        // sheet is logged there, thrown on and logged again by each importer with the line of its
        // import.
        std::string const sheet = context_->reading.empty() ? std::string("style sheet") : context_->reading.back();
        skin_impl::logger().error("{}, line {}: {}", sheet, SheetScanner::lineOf(lines, at), e.what());
        throw;
    }
}

void Skin::put(std::string const& name, KRLib::Ref<Background> background) {
    context_->backgrounds[name] = std::move(background);
}

namespace {

// Parents come before children, and path ends with x whenever make is called: the part is pushed
// first and popped after the subtree. The style has to live until the children are done, since
// they receive a plain pointer to it.
void styleVisit(Skin const& skin, Component& x, Component const* parent, Skin::StyleImpl const* parentStyle,
                SelectorPath& path, Skin::StyleFactory const& make) {
    path.push_back(selectorPartOf(parent, x));
    std::unique_ptr<Skin::StyleImpl> const style = make(parentStyle, path, &x);
    if (style->matchedInChain()) x.applyStyle(*style);
    // Stamped even when applyStyle was skipped.
    x.styleStamp(skin.identity());
    // A size measured before the look came (a tab laid out while its panel
    // held the styling) is measured again: only the pass's first component
    // tells its parents, which measure once rather than once a part.
    x.forceRecompute();
    // The list is taken after applyStyle and held separately, so the loop keeps to it even if
    // styling a child changes the children of x.
    Component::Children const children = x.children();
    for (auto const& child : children) styleVisit(skin, *child, &x, style.get(), path, make);
    path.pop_back();
}

} // namespace

// Gathers from the nearest ancestor outwards and reverses at the end. The component itself is left
// out, as styleVisit adds it. For a button in a dialog with root R, whose frame is owned by O
// inside panel P, the path is P, O, R.
SelectorPath ancestorPath(Component const& c) {
    SelectorPath path;
    path.reserve(40);
    if (skin_impl::attachedToFrame(c)) {
        // Past the root of a pop-up or dialog the path goes on with the
        // component that owns its frame.
        for (Component const* a = c.parent(); a;) {
            path.push_back(selectorPartOf(a->parent(), *a));
            if (a->parent()) {
                a = a->parent();
            } else {
                Frame const* f = a->frame();
                a = f ? f->owner() : nullptr;
            }
            if (path.size() > 4096) break; // owners that own each other
        }
        std::reverse(path.begin(), path.end());
    }
    return path;
}

void Skin::process(Component& c, StyleFactory const& make) const {
    SelectorPath path = ancestorPath(c);
    styleVisit(*this, c, c.parent(), nullptr, path, make);
    c.recomputeSize(false);
    c.invalid();
}

void Skin::apply(Component& c) const {
    TimeWatch timing(Skin::logger(), "Skin::apply", true, KRLib::Logger::DEBUG);
    process(c, [this](StyleImpl const* parent, SelectorPath const& path, Component* component) {
        return std::make_unique<StyleImpl>(parent, path, context_, component);
    });
}

Skin::Directive::Directive() = default;
Skin::Directive::~Directive() = default;

void Skin::Directive::addSelector(std::string_view text) {
    // Where a stable sort of the appended selector would put it.
    Selector selector(text);
    // The search needs selectors_ to be sorted already, which holds because nothing else inserts
    // into it.
    auto const at = std::upper_bound(selectors_.begin(), selectors_.end(), selector);
    selectors_.insert(at, std::move(selector));
}

void Skin::Directive::addAttributes(Context& context, std::string const& name, std::vector<std::string> const& tokens) {
    Attribute::parse(context, name, tokens, attributes_);
}

} // namespace KRUi
