#include "sampler/formats/saver.h"

#include <stdexcept>

#include "foundation/file.h"
#include "foundation/stream.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/safename.h"
#include "sampler/model.h"

namespace QX {

namespace saver_detail {

class AlwaysWrite final : public SaveFilter {
public:
    Answer overwrite(const std::string&, What) const override { return {}; }
};

// Writes a file next to its target and moves it over the target only once
// complete, so a failing write leaves the old file as it was.
template <class Write>
void write_atomically(const KRLib::FS::Filename& file, Write&& write) {
    const std::string folder(file.dir());
    if (!folder.empty()) KRLib::FS::mkdirs(folder);
    KRLib::FS::TempFile temp(file.path() + ".part");
    {
        KRLib::IO::FileOutStream out(temp.file());
        write(out);
        out.flush();
        // A document writer whose text stream met a failed write wrote
        // nothing after it, though the writes since may have succeeded.
        if (out.failed()) throw std::runtime_error("Could not write " + file.path());
    }
    temp.rename(file.path());
}

} // namespace saver_detail

using namespace saver_detail;

const SaveFilter& SaveFilter::always() {
    static const AlwaysWrite filter;
    return filter;
}

// The text under which the document being written names another item.
class Saver::PathInfo final : public QX::PathInfo {
public:
    explicit PathInfo(const Saver& saver) : saver_(saver) {}
    std::string path_for(const WaveMatrix& m) const override { return saver_.relative(m.url); }
    std::string path_for(const Program& p) const override { return saver_.relative(p.url); }
    std::string path_for(const Performance& p) const override { return saver_.relative(p.url); }
    std::string path_for(const Wave& w) const override { return saver_.relative(w.url); }
    std::string path_for(const Icon& i) const override { return saver_.relative(i.url); }

private:
    const Saver& saver_;
};

Saver::Saver(Bank& bank, const SaveFilter& filter, bool copyContent, SaverSettings settings)
    : bank_(bank), filter_(filter), copyContent_(copyContent), settings_(std::move(settings)) {}

Saver::~Saver() = default;

std::string Saver::relative(const KRLib::URL& url) const {
    if (url.scheme() != "file") return url.str();
    const std::string path = KRLib::FS::Filename(url).path();
    // A path the document cannot carry is named by its URL, whose escapes
    // keep every byte.
    if (!document_text(path)) return url.str();
    KRLib::FS::Paths here;
    here.append(folder_);
    if (auto rest = here.match(path)) return std::string(*rest);
    if (settings_.usePlaces) {
        KRLib::FS::Paths places;
        for (const std::string& p : settings_.places) places.append(p);
        if (auto rest = places.match(path)) return std::string(*rest);
    }
    return url.str();
}

bool Saver::needsSaving(const Wave& wave) const {
    if (saved_.contains(&wave)) return false;
    return !wave.can_reconstruct() || copyContent_;
}

bool Saver::needsSaving(const ZEZuvu::SoundItem& item) const {
    if (saved_.contains(&item)) return false;
    return !KRLib::FS::isFile(item.file().path()) || item.modified() || copyContent_;
}

bool Saver::check(const ZEZuvu::SoundItem& item, std::string& target) const {
    if (!KRLib::FS::isFile(target)) return true;
    const bool own = item.isFile() && item.file().path() == target;
    if (own && item.timestamp() >= KRLib::FS::FileInfo(target).time) return true;
    const SaveFilter::Answer answer =
        filter_.overwrite(target, own ? SaveFilter::What::ModifiedOnDisk : SaveFilter::What::Exists);
    if (answer.write && !answer.replacement.empty()) target = answer.replacement;
    return answer.write;
}

// A name this save has not written yet: " 2", " 3", ... before the
// extension. Two items of one name (a SoundFont may hold two samples
// called alike) never share one file, and a file the save wrote itself is
// never mistaken for one that was there before. An item that never had a
// file also passes over files already on disk: they belong to another
// document, which a new item's default name must not replace.
std::string Saver::freeName(const std::string& target, bool passExisting) const {
    const auto taken = [&](const std::string& path) {
        return claimed_.contains(path) || (passExisting && KRLib::FS::exists(path));
    };
    if (!taken(target)) return target;
    const std::size_t slash = target.find_last_of('/');
    const std::size_t dot = target.rfind('.');
    const std::size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : target.size();
    for (int n = 2;; ++n) {
        std::string name = target.substr(0, cut) + ' ' + std::to_string(n) + target.substr(cut);
        if (!taken(name)) return name;
    }
}

void Saver::markParentsModified(const Wave& wave) {
    for (const ProgramRef& p : bank_.programs) {
        if (skipped(p.get())) continue;
        for (const GroupRef& g : p->groups)
            for (const RegionRef& r : g->regions)
                if (r->type() == Mapping::WaveType && r->wave().get() == &wave) {
                    g->touch();
                    break;
                }
    }
    for (const auto& m : bank_.matrices) {
        if (skipped(m.get())) continue;
        for (int c = 0; c < m->columns(); ++c)
            for (int r = 0; r < m->rows(); ++r)
                if (m->cell(c, r).type() == Mapping::WaveType && m->cell(c, r).wave().get() == &wave) m->touch();
    }
}

void Saver::markParentsModified(const Program& program) {
    for (const PerformanceRef& p : bank_.performances) {
        if (skipped(p.get())) continue;
        for (const ProgramSlotRef& s : p->slots)
            if (s->program.get() == &program) {
                s->touch();
                break;
            }
    }
}

void Saver::markParentsModified(const WaveMatrix& matrix) {
    for (const ProgramRef& p : bank_.programs) {
        if (skipped(p.get())) continue;
        for (const GroupRef& g : p->groups)
            for (const RegionRef& r : g->regions)
                if (r->type() == Mapping::MatrixType && r->matrix().get() == &matrix) {
                    g->touch();
                    break;
                }
    }
}

void Saver::recordWaves(Program& program) {
    for (const GroupRef& g : program.groups)
        for (const RegionRef& r : g->regions)
            if (r->type() == Mapping::WaveType && r->wave()->active()) r->wave()->mapped_to(program);
}

void Saver::recordWaves(WaveMatrix& matrix) {
    for (int c = 0; c < matrix.columns(); ++c)
        for (int r = 0; r < matrix.rows(); ++r)
            if (matrix.cell(c, r).type() == Mapping::WaveType && matrix.cell(c, r).wave()->active())
                matrix.cell(c, r).wave()->mapped_to(matrix);
}

void Saver::markParentsModified(const Performance&) {
    bank_.touch();
}

void Saver::write(Wave& wave, const KRLib::FS::Filename& file) {
    write_atomically(file, [&](KRLib::IO::OutStream& out) {
        ZEZuvu::Wave::WavSink sink{KRLib::IO::EWriter<KRLib::IO::LE>(out)};
        sink.put(static_cast<const ZEZuvu::Wave::Source&>(wave));
        sink.close();
    });
    if (settings_.replaceSource) settings_.replaceSource(wave, file);
    else wave.reset(ZEZuvu::Wave::File(file));
}

void Saver::resetSaved(Bank& bank) const {
    bank.ZEZuvu::SoundItem::reset();
    const auto reset = [this](const auto& list) {
        for (const auto& item : list)
            if (!refused_.contains(item.get()) || saved_.contains(item.get())) item->reset();
    };
    reset(bank.performances);
    reset(bank.programs);
    reset(bank.waves);
    reset(bank.matrices);
}

template <class T>
void Saver::writeDocument(T& item, const KRLib::FS::Filename& file) {
    const std::string kept = item.name;
    item.name = std::string(file.name());
    try {
        PathInfo info(*this);
        const Builder builder(info);
        write_atomically(file, [&](KRLib::IO::OutStream& out) { builder.store(out, item); });
    } catch (...) {
        item.name = kept;
        throw;
    }
}

template <class T>
void Saver::saveItem(T& item, const KRLib::FS::Filename& file) {
    Bank deps;
    if constexpr (std::is_same_v<T, Bank>) deps.add(item);
    else if constexpr (!std::is_same_v<T, Wave>) deps.addAll(&item);
    const std::string outerFolder = std::move(folder_), outerName = std::move(itemName_);
    folder_ = std::string(file.dir());
    itemName_ = std::string(file.name());
    claimed_.emplace(file.path(), &item);
    // Written below after its dependencies: never a parent to mark.
    const bool added = writing_.insert(&item).second;
    try {
        for (const auto& p : deps.performances)
            if (static_cast<const void*>(p.get()) != &item) saveDependency(*p, "." + Formats::extension(Formats::Perf));
        for (const auto& p : deps.programs)
            if (static_cast<const void*>(p.get()) != &item) saveDependency(*p, "." + Formats::extension(Formats::Prog));
        for (const auto& m : deps.matrices)
            if (static_cast<const void*>(m.get()) != &item) saveDependency(*m, "." + Formats::extension(Formats::Matrix));
        for (const auto& w : deps.waves)
            if (static_cast<const void*>(w.get()) != &item) saveDependency(*w, "." + Formats::extension(Formats::Wave));
        if (item.file().path() != file.path()) markParentsModified(item);
        {
            // The filter hears of every file as it is written: a save that
            // lasts shows its progress there. Reporting changes no filter
            // that does not listen (the default one does nothing).
            ProcessScope reported(const_cast<SaveFilter&>(filter_), KRLib::URL(file));
            if constexpr (std::is_same_v<T, Wave>) write(item, file);
            else writeDocument(item, file);
        }
        // What the document now says of its waves is what they are
        // compared with, as when it is read.
        if constexpr (std::is_same_v<T, Program> || std::is_same_v<T, WaveMatrix>) recordWaves(item);
        // A wave is known by its file's name, a document by the name it was written under.
        if constexpr (std::is_same_v<T, Wave>) item.ZEZuvu::SoundItem::update(file);
        else item.ZEZuvu::SoundItem::update(file, item.name);
        if constexpr (std::is_same_v<T, Bank>) resetSaved(item);
        else item.reset();
        saved_.insert(&item);
    } catch (...) {
        if (added) writing_.erase(&item);
        folder_ = outerFolder;
        itemName_ = outerName;
        throw;
    }
    if (added) writing_.erase(&item);
    folder_ = outerFolder;
    itemName_ = outerName;
}

template <class T>
void Saver::saveDependency(T& item, const std::string& extension) {
    const bool ownKind = item.isFile() && KRLib::FS::compare(item.file().ext(), 0, item.file().ext().size(),
                                                             extension, 0, extension.size()) == 0;
    // A file holds one document: a duplicated program keeps the file of
    // the one it was copied from until it is saved, and is then written
    // as a document of its own, edited or not, beside the one that keeps
    // the file.
    bool shared = false;
    if constexpr (!std::is_same_v<T, Wave>) {
        if (item.isFile()) {
            const auto [at, first] = claimed_.emplace(item.file().path(), &item);
            shared = !first && at->second != &item;
        }
    }
    // A document read from a file of another kind (an SFZ program, a
    // SoundFont's performance) is written as a document of its own.
    if (!needsSaving(item) && (ownKind || std::is_same_v<T, Wave>) && !shared) {
        // A wave its file rebuilds is written as the description its
        // parents' documents give: those are marked, and the wave holds
        // nothing more to save.
        if constexpr (std::is_same_v<T, Wave>) {
            markParentsModified(item);
            item.reset();
        }
        return;
    }
    // A wave saved in place writes over its file: never while another wave
    // of the bank (the same file loaded again) still plays from it.
    if constexpr (std::is_same_v<T, Wave>) {
        if (item.isFile()) {
            const std::string own = item.file().path();
            for (const auto& w : bank_.waves)
                if (w.get() != &item && w->isFile() && w->file().path() == own) {
                    shared = true;
                    break;
                }
        }
    }
    std::string target;
    const bool keep = ownKind && !copyContent_ && !shared;
    bool wavFile = true;
    if constexpr (std::is_same_v<T, Wave>) wavFile = item.info().type == ZEZuvu::Wave::Wav::Type;
    if (keep && wavFile) {
        target = item.file().path();
    } else if constexpr (std::is_same_v<T, Wave>) {
        KRLib::FS::Path path(folder_);
        if (settings_.sampleFolder == 1) path.add("Samples");
        else if (settings_.sampleFolder == 2) path.add(safe_file_name(itemName_ + "_Samples"));
        // A wave is named after its file, extension included: written as
        // a WAV file it keeps its name without that extension ("Kick.aif"
        // becomes "Kick.wav"), and saved again it gains no second one.
        std::string name = item.name;
        const std::size_t own = extension_of(name).size() + 1;
        if (name.size() > own && Formats::Waves.find(name)) name.resize(name.size() - own);
        target = path.add(safe_file_name(name) + extension).str();
    } else {
        target = KRLib::FS::Path(folder_).add(safe_file_name(item.name) + extension).str();
    }
    if (!keep || !wavFile) target = freeName(target, item.url.str().empty());
    if (!check(item, target)) {
        refused_.insert(&item);
        return;
    }
    saveItem(item, KRLib::FS::Filename(target));
}

void Saver::save(Bank& bank, const KRLib::FS::Filename& file) { saveItem(bank, file); }
void Saver::save(Performance& performance, const KRLib::FS::Filename& file) { saveItem(performance, file); }
void Saver::save(Program& program, const KRLib::FS::Filename& file) { saveItem(program, file); }
void Saver::save(WaveMatrix& matrix, const KRLib::FS::Filename& file) { saveItem(matrix, file); }
void Saver::save(Wave& wave, const KRLib::FS::Filename& file) { saveItem(wave, file); }

} // namespace QX
