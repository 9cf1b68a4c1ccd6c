/*
 * Loads performances, programs, wave matrices and waves into a Bank, reusing what the load filter
 * already holds. Control runs from the load forms into load0, which asks the filter and otherwise
 * lets dispatch pick a reader by scheme, kind and file type. Documents and foreign instruments are
 * read through a sub-loader based on the file's folder, and their references come back in through
 * load. When reading throws, relocate searches for the path again, and failed then either puts a
 * placeholder into the bank or rethrows. Sub-loaders point at the top loader's bank and search
 * paths, so the top loader must outlive them.
 */
#include "sampler/formats/loader.h"

#include <stdexcept>

#include "foundation/log.h"
#include "sampler/formats/akai.h"
#include "sampler/formats/exs.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/parser.h"
#include "sampler/formats/resolvedurl.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/formats/sfz.h"
#include "sampler/formats/soundfont.h"

namespace QX {

namespace {

bool loader_path_is(const KRLib::URL& url, const FileType& row) {
    return row.matches(extension_of(url.path()));
}

KRLib::Logger& loader_log() {
    static KRLib::Logger log("Loader");
    return log;
}

// Importers read files by name; only "file" URLs name one.
std::string loader_import_file(const KRLib::URL& url) {
    if (url.scheme() != "file") throw std::runtime_error("No reader for " + url.str());
    return KRLib::FS::Filename(url).path();
}

} // namespace

// The paths move into a heap object owned here, and paths_ points at it. Bank, context, filter and
// finder are only borrowed and must outlive the loader.
Loader::Loader(std::optional<KRLib::URL> base, Bank& bank, KRLib::FS::Paths paths, WaveContext& context,
               LoadFilter& filter, FindMissing& finder, Options options)
    : base_(std::move(base)), bank_(&bank), ownPaths_(std::make_unique<KRLib::FS::Paths>(std::move(paths))),
      paths_(ownPaths_.get()), context_(&context), filter_(&filter), finder_(&finder), options_(options), top_(true) {}

// ownPaths_ stays empty, so a folder appended through any sub-loader lands in the top loader's
// list and serves its siblings too.
Loader::Loader(const KRLib::URL& url, Loader& parent)
    : base_(url), bank_(parent.bank_), paths_(parent.paths_), context_(parent.context_), filter_(parent.filter_),
      finder_(parent.finder_), options_(parent.options_), top_(false) {}

Loader::~Loader() {
    // As a destructor step this also runs when a load ends by an exception, so placeholders do not
    // outlast an aborted load.
    if (top_) bank_->prune();
}

LoadResult Loader::none(Bank::Item kind) {
    switch (kind) {
    case Bank::Item::Performance: return Performance::none();
    case Bank::Item::Program: return Program::none();
    case Bank::Item::WaveMatrix: return WaveMatrix::none();
    case Bank::Item::Wave: return Wave::none();
    }
    throw std::out_of_range("invalid index");
}

LoadResult Loader::loaded(Bank::Item kind, const KRLib::URL& url) {
    return filter_->loaded(kind, *bank_, url);
}

void Loader::dropped(Bank::Item kind, const std::string& reference, const std::string& reason) {
    static constexpr const char* kinds[] = {"performance", "program", "wave matrix", "wave"};
    // The table is indexed by the enumerator's number, so its order must follow Bank::Item. A
    // number above 3 is logged as "item".
    const auto k = std::size_t(kind);
    loader_log().warn("Left out the {} \"{}\" of {}: {}", k < 4 ? kinds[k] : "item", reference,
                      base_ ? base_->str() : std::string("the state"), reason);
    filter_->dropped(kind, base_, reference, reason);
}

KRLib::URL Loader::resolve(const std::string& reference) {
    return ResolvedURL(*this, reference);
}

LoadResult Loader::load(Bank::Item kind) {
    if (!base_) return {};
    // The sub-loader's base is the folder while this loader's base is the file itself, so the
    // loading below resolves against the folder.
    Loader sub(base_->parent(), *this);
    return sub.load(kind, *base_);
}

// One attempt without recovery: errors reach the caller, which decides between wrapping, searching
// and a placeholder. An empty result means no item and adds nothing to the bank.
LoadResult Loader::load0(Bank::Item kind, const KRLib::URL& url) {
    LoadResult result = filter_->loaded(kind, *bank_, url);
    if (!std::holds_alternative<std::monostate>(result)) {
        // Kept rather than loaded again, perhaps from the bank this load
        // replaces: what it plays comes along, so the bank lists all it
        // refers to. A wave plays nothing else, so one of the bank's own
        // entries is all there already.
        if (kind != Bank::Item::Wave || !filter_->givesOwnEntries(*bank_)) bank_->addAll(result);
        return result;
    }
    {
        // The scope closes before the item is added, so finish is called first, and also when
        // dispatch throws.
        ProcessScope scope(*filter_, url);
        result = dispatch(kind, url);
    }
    if (!std::holds_alternative<std::monostate>(result)) bank_->add(result);
    return result;
}

LoadResult Loader::dispatch(Bank::Item kind, const KRLib::URL& url) {
    if (url.scheme() == SFVFSItem::sf2_scheme) {
        // A reference of another kind (a preset where a wave is meant) gives
        // no item of the kind asked for, as one to the font itself does:
        // loaded anyway, it would stay in the bank with nothing using it.
        if (SFVFSItem::type(url) != kind) return {};
        return SFVFSItem::load(url, *bank_, *context_, *filter_);
    }
    // The whole font is merged into the bank even when it has no active current performance; only
    // the returned result depends on that.
    if (kind == Bank::Item::Performance && loader_path_is(url, Formats::SF2)) {
        SoundFont font(url);
        Bank all = font.loadAll(*context_, *filter_);
        *bank_ += all;
        if (all.current && all.current->active()) return all.current;
        return {};
    }
    if (kind == Bank::Item::Wave) {
        auto wave = KRLib::make_ref<Wave>(url, *context_);
        // Applies just to wave files read here. Waves taken from the filter or out of a SoundFont
        // have returned earlier and keep their repeat counts.
        if (options_.ignoreWavefileLoopRepeats)
            for (ZEZuvu::Wave::Loop& loop : wave->info().loops) loop.repeat = 0;
        return wave;
    }
    return loadDocument(kind, url);
}

LoadResult Loader::loadDocument(Bank::Item kind, const KRLib::URL& url) {
    Loader sub(url.parent(), *this);
    // The file type decides before the kind does: these three importers give a program, and kind
    // is passed on only to the document parser.
    if (loader_path_is(url, Formats::SFZ)) return sub.loadSFZ(url);
    if (loader_path_is(url, Formats::AKP)) return sub.loadAKP(url);
    if (loader_path_is(url, Formats::EXS)) return sub.loadEXS(url);
    Parser parser(sub);
    return parser.parse(kind, ZEZuvu::SoundItem(url));
}

LoadResult Loader::load(Bank::Item kind, const KRLib::URL& url) {
    try {
        return load0(kind, url);
    } catch (const AbortLoading&) {
        // This handler has to come before the catch-all, or an abort would be wrapped as a load
        // error or start a search for the file.
        throw;
    } catch (...) {
        if (url.exists()) std::throw_with_nested(std::runtime_error("Could not load " + url.str()));
    }
    // The first error is finished with by now. If the search fails as well, failed handles the
    // error raised inside relocate.
    return relocate(kind, url);
}

LoadResult Loader::relocate(Bank::Item kind, const KRLib::URL& url) {
    try {
        std::string path;
        // Each scheme keeps its file path differently: a file URL converts to a file name, an sf2
        // URL gives the path of the font file, and others are percent-decoded.
        if (url.scheme() == "file") path = KRLib::FS::Filename(url).path();
        else if (url.scheme() == SFVFSItem::sf2_scheme) path = sf2_file(url).path();
        else path = KRLib::URLDecoder::decode(url.path());
        const ResolvedURL found(base_, path, *paths_, *finder_);
        KRLib::URL::Parts parts = url.parts();
        const std::string foundPath(found.path());
        // Only the path is exchanged. Scheme and remaining parts stay, so a reference into a moved
        // SoundFont still names the same item in it.
        parts[KRLib::URL::Part::Path] = foundPath;
        // Calling load0 rather than load keeps this to one search: a second failure goes to failed
        // and not back into relocate.
        return load0(kind, KRLib::URL(parts));
    } catch (const AbortLoading&) {
        throw;
    } catch (...) {
        return failed(kind, url);
    }
}

LoadResult Loader::load(Bank::Item kind, const std::string& reference) {
    // A file outside the document's folder is named by its URL: when it has
    // moved, it is looked for, and the finder asked, as for a file name.
    std::optional<KRLib::URL> named;
    if (ResolvedURL::has_scheme(reference)) {
        try {
            // Text that has a scheme but is no valid URL leaves named empty and is then treated as
            // a file name below.
            named.emplace(reference);
        } catch (const std::invalid_argument&) {
        }
        // A state's "idx://#n" names an entry of its own lists, no file.
        if (named && named->path().empty()) named.reset();
    }
    if (named) {
        try {
            if (!base_) return load0(kind, *named);
            // A freshly read item reports process(base, item), then load0's process(item), then
            // two finish calls. One the filter supplies reports just the outer pair.
            ProcessScope scope(*filter_, *base_, *named);
            return load0(kind, *named);
        } catch (const AbortLoading&) {
            throw;
        } catch (...) {
            // The file is there, so searching would not help. failed must be called inside this
            // handler because it may rethrow the current error.
            if (named->exists()) return failed(kind, *named);
        }
        return relocate(kind, *named);
    }
    try {
        const ResolvedURL url(*this, reference);
        if (base_) {
            ProcessScope scope(*filter_, *base_, url);
            return load0(kind, url);
        }
        // Without a base the resolved URL becomes one, and load(kind) then descends to its folder,
        // so the item's own references resolve beside it.
        Loader sub(url, *this);
        return sub.load(kind);
    } catch (const AbortLoading&) {
        throw;
    } catch (...) {
        // The resolved URL is out of scope here, or was never made if resolving threw, so the
        // finder is asked about the reference text as a file name.
        return failed(kind, KRLib::URL(KRLib::FS::Filename(reference)));
    }
}

LoadResult Loader::failed(Bank::Item kind, const KRLib::URL& url) {
    // A bare throw with no exception in flight ends the program, hence the need to call this from
    // a catch block.
    if (!finder_->failIgnore(url)) throw;
    loader_log().warn("Ignoring {}, which failed to load", url.str());
    LoadResult placeholder = none(kind);
    // Straight into the list, so later items keep their positions; the top
    // loader removes it at the end.
    std::visit(
        [this](const auto& item) {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, PerformanceRef>) bank_->performances.push_back(item);
            else if constexpr (std::is_same_v<T, ProgramRef>) bank_->programs.push_back(item);
            else if constexpr (std::is_same_v<T, KRLib::Ref<WaveMatrix>>) bank_->matrices.push_back(item);
            else if constexpr (std::is_same_v<T, KRLib::Ref<Wave>>) bank_->waves.push_back(item);
        },
        placeholder);
    return placeholder;
}

void Loader::loadBank() {
    if (!base_) throw std::invalid_argument("Missing url");
    Loader sub(base_->parent(), *this);
    // Errors from opening or parsing the bank pass to the caller unchanged; the recovery in load
    // covers only the items it refers to.
    std::unique_ptr<KRLib::IO::InStream> in = base_->input();
    Parser parser(sub);
    parser.parseBank(ZEZuvu::SoundItem(*base_), *in);
}

// What an importer reaches of its loader: the search folders (default_path
// may add to them, and what it adds serves the rest of the load) and wave
// loading with this loader's reuse and missing-file policy.
struct Loader::ImportScope {
    explicit ImportScope(Loader& l) : loader(l) {
        for (const std::string& folder : loader.paths().folders()) sources.searchPaths.push_back(folder);
        // Marks where learned folders begin: with 3 folders copied in and one added by the
        // importer, known is 3 and the destructor appends only index 3.
        known = sources.searchPaths.size();
        // Both callbacks capture this, so the scope cannot be copied and must stay alive for as
        // long as the importer uses sources.
        sources.loadWave = [this](const std::string& file) -> KRLib::Ref<Wave> {
            const LoadResult r = loader.load(Bank::Item::Wave, KRLib::URL(KRLib::FS::Filename(file)));
            if (const auto* wave = std::get_if<KRLib::Ref<Wave>>(&r)) return *wave;
            return Wave::none();
        };
        sources.findMissing = [this](const std::string& reference) -> std::optional<std::string> {
            try {
                const ResolvedURL url(loader, reference);
                // A reference that resolves to another scheme has no file name to give the
                // importer, so it falls through and is reported as dropped, like one that was not
                // found.
                if (url.scheme().empty() || url.scheme() == "file") return KRLib::FS::Filename(url).path();
            } catch (const AbortLoading&) {
                throw;
            } catch (const std::exception&) {
            }
            loader.dropped(Bank::Item::Wave, reference, "not found");
            return std::nullopt;
        };
    }
    ~ImportScope() {
        // Runs after a failed import too, so folders learned up to then still help later items.
        for (std::size_t i = known; i < sources.searchPaths.size(); ++i) loader.paths().append(sources.searchPaths[i]);
    }
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

    Loader& loader;
    SFZSources sources;
    std::size_t known = 0;
};

ProgramRef Loader::loadSFZ(const KRLib::URL& url) {
    ImportScope scope(*this);
    // A URL that is not a file throws here before the importer starts.
    return importSFZ(loader_import_file(url), scope.sources);
}

ProgramRef Loader::loadEXS(const KRLib::URL& url) {
    ImportScope scope(*this);
    return importEXS(loader_import_file(url), scope.sources);
}

ProgramRef Loader::loadAKP(const KRLib::URL& url) {
    ImportScope scope(*this);
    return importAKP(loader_import_file(url), scope.sources);
}

// Uses the loader's base, folders and finder, the same sources relocate passes by hand, so both
// look in the same places.
ResolvedURL::ResolvedURL(Loader& loader, std::string_view text)
    : KRLib::URL(resolve(loader.base(), text, loader.paths(), loader.finder())) {}

} // namespace QX
