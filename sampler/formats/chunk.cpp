#include "sampler/formats/chunk.h"

#include <algorithm>
#include <cmath>

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/uuid.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/parser.h"
#include "sampler/formats/resolvedurl.h"
#include "sampler/formats/safename.h"
#include "sampler/model.h"

namespace QX {

namespace chunk_detail {

using Writer = KRLib::IO::EWriter<KRLib::IO::LE>;
using Mark = KRLib::IO::FourCCChunkMark<KRLib::IO::LE>;

constexpr std::uint64_t not_listed = 18446744073709551615ull;
constexpr float max_tempo = 300.0f;

KRLib::Logger& stateLog() {
    static KRLib::Logger logger("State");
    return logger;
}

std::string tag_text(KRLib::fourcc id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char((id >> shift) & 0xFF);
    return s;
}

// Whether the state was cut off (a project file written halfway) in the
// chunk at `at`, and if so, how much of it is missing.
std::optional<std::string> cut_short(KRLib::IO::Reader& reader, std::int64_t at, std::int64_t left) {
    const std::string where = " at byte " + std::to_string(at);
    if (left < Mark::HeaderSize) return "The state is cut short" + where;
    KRLib::fourcc id = 0;
    std::uint32_t size = 0;
    try {
        reader.seek(at, KRLib::IO::Seek::Set);
        id = reader.read<KRLib::fourcc, KRLib::IO::BE>();
        size = reader.read<std::uint32_t, KRLib::IO::LE>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (std::int64_t(size) <= left - Mark::HeaderSize) return std::nullopt;
    return "The state is cut short: its \"" + tag_text(id) + "\" chunk" + where + " holds " + std::to_string(size) +
           " bytes, of which " + std::to_string(left - Mark::HeaderSize) + " are there";
}

// An item's entry in the bank's list of its kind, the first when it is
// listed twice. A program refers to its waves by these texts, a state to
// thousands: each list's places are found once, on its first question.
template <class T>
class Places {
public:
    std::string path(const std::vector<KRLib::Ref<T>>& list, const T& item) const {
        const auto it = find(list, item);
        return "idx://#" + std::to_string(it == at_.end() ? not_listed : it->second);
    }
    bool lists(const std::vector<KRLib::Ref<T>>& list, const T& item) const { return find(list, item) != at_.end(); }

private:
    typename std::unordered_map<const T*, std::size_t>::const_iterator find(const std::vector<KRLib::Ref<T>>& list,
                                                                             const T& item) const {
        if (!made_) {
            at_.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) at_.try_emplace(list[i].get(), i);
            made_ = true;
        }
        return at_.find(&item);
    }
    mutable std::unordered_map<const T*, std::size_t> at_;
    mutable bool made_ = false;
};

// Within one save of a bank, which stays as it is throughout.
class ChunkPathInfo final : public PathInfo {
public:
    explicit ChunkPathInfo(const Bank& bank) : bank_(bank) {}
    std::string path_for(const WaveMatrix& m) const override { return matrices_.path(bank_.matrices, m); }
    std::string path_for(const Program& p) const override { return programs_.path(bank_.programs, p); }
    std::string path_for(const Performance& p) const override { return performances_.path(bank_.performances, p); }
    std::string path_for(const Wave& w) const override { return waves_.path(bank_.waves, w); }
    std::string path_for(const Icon& i) const override { return i.url.str(); }
    bool lists(const Program& p) const override { return programs_.lists(bank_.programs, p); }
    // The documents describe each wave over what its chunk's reader finds,
    // as the chunk itself does.
    const ZEZuvu::Wave::DataInfo* found_for(const Wave& w) const override {
        const auto it = found_.find(&w);
        return it == found_.end() ? PathInfo::found_for(w) : it->second;
    }
    void found(const Wave& w, const ZEZuvu::Wave::DataInfo* info) { found_.try_emplace(&w, info); }

private:
    const Bank& bank_;
    std::unordered_map<const Wave*, const ZEZuvu::Wave::DataInfo*> found_;
    Places<WaveMatrix> matrices_;
    Places<Program> programs_;
    Places<Performance> performances_;
    Places<Wave> waves_;
};

// "idx://#n" is entry n of the bank's list of the kind; every other URL is
// loaded as usual. Within a state only such references share items.
class BankFilter final : public LoadFilter {
public:
    explicit BankFilter(Bank& bank) : bank_(bank) {}
    Bank::Loaded loaded(Bank::Item kind, const KRLib::URL& url) const override {
        if (url.scheme() != "idx") return {};
        const std::string_view digits = url.ref();
        std::uint64_t n = 0;
        if (digits.empty() || digits.size() > 19) throw std::out_of_range("Invalid item index " + url.str());
        for (char c : digits) {
            if (c < '0' || c > '9') throw std::out_of_range("Invalid item index " + url.str());
            n = n * 10 + std::uint64_t(c - '0');
        }
        auto at = [&](const auto& list) -> Bank::Loaded {
            if (n >= list.size()) throw std::out_of_range("Invalid item index " + url.str());
            return list[std::size_t(n)];
        };
        switch (kind) {
        case Bank::Item::Performance: return at(bank_.performances);
        case Bank::Item::Program: return at(bank_.programs);
        case Bank::Item::WaveMatrix: return at(bank_.matrices);
        case Bank::Item::Wave: return at(bank_.waves);
        }
        return {};
    }
    Bank::Loaded loaded(Bank::Item kind, const Bank&, const KRLib::URL& url) const override { return loaded(kind, url); }
    bool givesOwnEntries(const Bank& bank) const override { return &bank == &bank_; }

private:
    Bank& bank_;
};

// A file the state refers to that cannot be read does not cost the user the
// rest of the project: it stands as a placeholder, and the log says so.
class StateFinder final : public FindMissing {
public:
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL&) override {
        return std::nullopt;
    }
    bool failIgnore(const KRLib::URL& url) override {
        stateLog().warn("The state refers to {}, which could not be loaded; it is left out", url.str());
        return true;
    }
};

// Keeps the thread's compatibility index of the load and gives the earlier
// value back when the load ends.
class CompatScope {
public:
    CompatScope() : saved_(DocumentLoader::loading_compat_index) {}
    ~CompatScope() { DocumentLoader::loading_compat_index = saved_; }
    CompatScope(const CompatScope&) = delete;
    CompatScope& operator=(const CompatScope&) = delete;

private:
    int saved_;
};

bool is_uuid_text(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string payload_text(KRLib::IO::Reader& reader, const Mark& mark) {
    std::string text(std::size_t(mark.left()), '\0');
    reader.readx(text.data(), text.size());
    return text;
}

std::uint64_t micros(const ZEZuvu::SoundItem& item) {
    return item.info ? std::uint64_t(item.info->time.time_since_epoch().count()) : 0;
}

template <class T>
void write_value(Writer& writer, KRLib::fourcc id, T value) {
    KRLib::IO::FourCCChunkWriter c(writer, id);
    writer.write(value);
    c.close();
}

// Whether the file a wave is read again from was written since the wave
// read it: its time or size are no longer those the wave keeps.
bool rewritten(const Wave& wave) {
    if (!wave.isFile()) return false;
    const std::optional<ZEZuvu::SoundItem::FileInfo>& kept = wave.ZEZuvu::SoundItem::info;
    return !kept || KRLib::FS::FileInfo(wave.file().path()) != *kept;
}

// What the reader of a wave's chunk finds of its markers and root before the
// chunk's own: the audio that travels carries the wave's own in its WAV; a
// file read again gives what it gave the wave, unless it was written since,
// when nothing of it is known (null) and the chunk carries them all.
const ZEZuvu::Wave::DataInfo* found_info(const Wave& wave, bool audio) {
    if (audio) return &wave.info();
    return rewritten(wave) ? nullptr : &wave.waveFile().info();
}

void write_wav(Writer& writer, const Wave& wave) {
    ZEZuvu::Wave::WavSink sink(writer);
    sink.put(static_cast<const ZEZuvu::Wave::Source&>(wave));
    sink.close();
}

} // namespace chunk_detail

using namespace chunk_detail;

StateChunk::StateChunk(ChunkEnvironment environment, const std::string& projectPath) : env_(std::move(environment)) {
    if (!projectPath.empty()) {
        projectDir_ = std::string(KRLib::FS::dir(projectPath));
        if (projectDir_->empty()) projectDir_ = ".";
        projectFolder_ = KRLib::FS::Path(*projectDir_).add(env_.productName).str();
    }
    for (const std::string& place : env_.places) paths_.append(place);
    if (projectFolder_) {
        paths_.append(*projectFolder_);
        paths_.append(*projectDir_);
    }
}

std::optional<std::string> StateChunk::instanceFolder() const {
    // Only the text of a UUID names a folder: anything else could reach
    // beyond the project folder.
    if (!projectFolder_ || !is_uuid_text(env_.instanceId)) return std::nullopt;
    return KRLib::FS::Path(*projectFolder_).add(env_.instanceId).str();
}

void StateChunk::save_file(Writer& writer, const ZEZuvu::SoundItem& item, const KRLib::URL& u, bool changed) {
    KRLib::IO::FourCCChunkWriter c(writer, file);
    KRLib::IO::write_riff_string(writer, url, u.str());
    write_value<std::uint64_t>(writer, time, changed ? 0 : micros(item));
    write_value<std::uint64_t>(writer, size, changed ? 0 : item.size());
    c.close();
}

const ZEZuvu::Wave::DataInfo* StateChunk::save_wave(Writer& writer, const Wave& wave) const {
    save_file(writer, wave, wave.url);
    const bool audio = !wave.can_reconstruct() || env_.saveAllWavesInFXB;
    const std::optional<std::string> folder = env_.saveWavesInProject ? instanceFolder() : std::nullopt;
    if (audio && folder) {
        KRLib::FS::mkdirs(*folder);
        const std::string target =
            KRLib::FS::Path(*folder).add(KRLib::UUID().str() + "-" + safe_file_name(wave.name) + ".wav").str();
        // Complete before it carries its name.
        KRLib::FS::TempFile temp(target + ".part");
        {
            KRLib::IO::FileOutStream out(temp.file());
            Writer w(out);
            write_wav(w, wave);
            out.flush();
        }
        temp.rename(target);
        KRLib::IO::write_riff_string(writer, path, target);
    } else if (audio) {
        KRLib::IO::FourCCChunkWriter c(writer, data);
        write_wav(writer, wave);
        c.close();
    }
    KRLib::IO::write_riff_string(writer, name, wave.name);
    const auto& info = wave.info();
    const ZEZuvu::Wave::DataInfo* found = found_info(wave, audio);
    if (info.start != 0 || info.end != info.frames || !found || info.start != found->start || info.end != found->end) {
        KRLib::IO::FourCCChunkWriter c(writer, bnds);
        writer.write(std::uint64_t(info.start)).write(std::uint64_t(info.end));
        c.close();
    }
    // Only a tempo the unsigned field can hold is written: a tempo that is
    // not a number, negative or beyond it has no stored form. No tempo is
    // written where the reader would find one.
    const double hundredths = double(info.tempo) * 100;
    if (std::isfinite(hundredths) && hundredths >= 0 && hundredths < 4294967296.0 &&
        (hundredths > 0 || !found || found->tempo != 0))
        write_value<std::uint32_t>(writer, temp, std::uint32_t(hundredths));
    // The documents' own root of a wave gives way to the chunk's edits of
    // it, so the chunk carries a root that is not the one the reader finds;
    // and always beside audio that travels, whose WAV keeps the fine tune of
    // a wave without a root key only to within a cent.
    if (audio || !found || info.root != found->root || info.fine != found->fine) {
        KRLib::IO::FourCCChunkWriter c(writer, root);
        writer.write(std::int32_t(info.root)).write(std::int32_t(info.fine));
        c.close();
    }
    for (const ZEZuvu::Wave::Loop& l : info.loops) {
        KRLib::IO::FourCCChunkWriter c(writer, loop);
        KRLib::IO::write_riff_string(writer, name, l.name);
        write_value<std::uint32_t>(writer, mode, std::uint32_t(l.mode));
        KRLib::IO::FourCCChunkWriter b(writer, bnds);
        writer.write(std::uint64_t(l.start)).write(std::uint64_t(l.end));
        b.close();
        // The crossfade and the repeat count shape what the loop plays; the
        // first "loop" replaces the loops the reader finds, theirs included.
        if (l.xfade != 0) write_value<std::uint32_t>(writer, xfad, l.xfade);
        if (l.repeat != 0) write_value<std::uint32_t>(writer, rept, l.repeat);
        c.close();
    }
    // The first "loop" clears the loops the reader finds; a wave without
    // any says so where the reader would find some.
    if (info.loops.empty() && (!found || !found->loops.empty())) {
        KRLib::IO::FourCCChunkWriter c(writer, nolp);
        c.close();
    }
    return found;
}

void StateChunk::save(KRLib::IO::OutStream& out, const Bank& source, bool bankSave) const {
    // Whether a SoundFont's sample can be read again is asked of its font:
    // one reader of each font serves the whole save.
    const SFVFSItem::Cache fonts;
    std::vector<std::string> stale;
    const std::optional<std::string> folder = env_.saveWavesInProject ? instanceFolder() : std::nullopt;
    if (folder && KRLib::FS::isDir(*folder))
        for (KRLib::FS::DirectoryIterator it(*folder), end; it != end; ++it)
            if (!it->isDir() && it->name.size() > 4 && it->name.ends_with(".wav"))
                stale.push_back(KRLib::FS::Path(*folder).add(it->name).str());

    ChunkPathInfo info(source);
    const Builder builder(info, Builder::Form::State);
    Writer writer(out);
    write_value<std::uint32_t>(writer, vers, env_.version);
    if (bankSave) KRLib::IO::write_riff_string(writer, qxid, env_.instanceId);
    for (const KRLib::Ref<Wave>& w : source.waves) {
        KRLib::IO::FourCCChunkWriter c(writer, wave);
        info.found(*w, save_wave(writer, *w));
        c.close();
    }
    auto document = [&](KRLib::fourcc id, const ZEZuvu::SoundItem& item, const FileType& row, auto&& store) {
        KRLib::URL u = item.url;
        if (u.empty()) u = KRLib::URL(KRLib::FS::Filename(safe_file_name(item.name) + "." + Formats::extension(row)));
        KRLib::IO::FourCCChunkWriter c(writer, id);
        // A document edited in the project and not saved to its file is the
        // project's own: were its file's time and size stored, it would read
        // as the file restored, and a save would point at the file instead
        // of writing the edit.
        save_file(writer, item, u, item.isFile() && item.modified());
        KRLib::IO::FourCCChunkWriter d(writer, data);
        store();
        d.close();
        c.close();
    };
    for (const auto& m : source.matrices)
        document(mtrx, *m, Formats::Matrix, [&] { builder.store(out, *m); });
    for (const auto& p : source.programs)
        document(prgm, *p, Formats::Prog, [&] { builder.store(out, *p); });
    for (const auto& p : source.performances)
        document(perf, *p, Formats::Perf, [&] { builder.store(out, *p); });
    if (bankSave) document(bank, source, Formats::Bank, [&] { builder.store(out, source); });
    std::unordered_set<const Icon*> icons;
    for (const auto& p : source.programs) {
        if (!p->icon || p->icon->preset() || !icons.insert(p->icon.get()).second) continue;
        const Icon& i = *p->icon;
        std::unique_ptr<KRLib::IO::InStream> in;
        try {
            in = i.url.input();
        } catch (const std::exception& e) {
            // A picture that came with the state goes on with it while its
            // file is gone; dropped here, no later state could bring it back.
            if (i.stored().empty()) {
                stateLog().warn("The icon {} could not be read: {}", i.url.str(), e.what());
                continue;
            }
        }
        KRLib::IO::FourCCChunkWriter c(writer, icon);
        KRLib::IO::write_riff_string(writer, url, i.url.str());
        write_value<std::int32_t>(writer, scal, in ? 1 : std::int32_t(i.storedScale()));
        KRLib::IO::FourCCChunkWriter d(writer, data);
        if (in) {
            char buffer[4096];
            for (std::uint64_t n; (n = in->read(buffer, sizeof buffer)) > 0;) writer.write(buffer, std::size_t(n));
        } else {
            writer.write(i.stored().data(), i.stored().size());
        }
        d.close();
        c.close();
    }
    {
        KRLib::IO::FourCCChunkWriter c(writer, uist);
        if (env_.storeView) {
            const std::vector<std::uint8_t> view = env_.storeView();
            if (!view.empty()) writer.write(view.data(), view.size());
        }
        c.close();
    }
    for (const std::string& f : stale) KRLib::FS::remove(f);
}

ZEZuvu::SoundItem StateChunk::read_file(KRLib::IO::Reader& reader) {
    Mark outer(reader, 2);
    if (outer.id() != file) throw std::invalid_argument("Invalid tag");
    std::string text;
    std::uint64_t stamp = 0, bytes = 0;
    int seen = 0;
    while (outer.left() > 0 && seen != 7) {
        Mark m(reader, 2);
        if (m.id() == size) {
            bytes = reader.read<std::uint64_t, KRLib::IO::LE>();
            seen |= 1;
        } else if (m.id() == time) {
            stamp = reader.read<std::uint64_t, KRLib::IO::LE>();
            seen |= 2;
        } else if (m.id() == url) {
            text = payload_text(reader, m);
            seen |= 4;
        } else {
            throw std::invalid_argument("Unrecognized chunk: " + tag_text(m.id()));
        }
        m.skip();
    }
    outer.skip();
    const KRLib::URL u = text.empty() ? KRLib::URL() : KRLib::URL(text);
    return ZEZuvu::SoundItem(u, KRLib::FS::Timestamp(std::chrono::microseconds(stamp)), bytes);
}

KRLib::Ref<Wave> StateChunk::read_wave(Loader& loader, Mark& outer) {
    KRLib::IO::Reader& reader = *outer.reader();
    const ZEZuvu::SoundItem item = read_file(reader);
    ProcessScope scope(loader.filter(), item.url);
    KRLib::Ref<Wave> wave;
    bool loopsCleared = false;
    // A wave whose file cannot be read stands as the placeholder and the
    // log says why: one bad file does not cost the rest of the project.
    auto orPlaceholder = [&](const std::string& where, auto&& make) -> KRLib::Ref<Wave> {
        try {
            return make();
        } catch (const AbortLoading&) {
            throw;
        } catch (const std::exception& e) {
            stateLog().warn("The wave {} of the state could not be read: {}", where, e.what());
            return std::get<KRLib::Ref<Wave>>(loader.failed(Bank::Item::Wave, item.url));
        }
    };
    auto ensure = [&]() -> Wave& {
        if (!wave) {
            auto& waves = loader.bank().waves;
            const std::size_t before = waves.size();
            wave = orPlaceholder(item.url.str(), [&] {
                return std::get<KRLib::Ref<Wave>>(loader.load(Bank::Item::Wave, item.url));
            });
            // A reader may hand back the wave an earlier chunk made of the
            // same sample (a SoundFont's waves are shared by its programs);
            // this chunk stands for a wave of its own, or every later
            // "idx://#" would name the wave after the one it meant.
            if (wave->active() && waves.size() == before) {
                auto own = KRLib::make_ref<Wave>(*wave);
                own->info() = own->waveFile().info();
                waves.push_back(own);
                wave = own;
            }
            // A placeholder is never given the stored attributes: it is the
            // one shared none wave.
            if (wave->active() && item.info) wave->update(*item.info);
        }
        return *wave;
    };
    auto restored = [&](KRLib::Ref<Wave> made) {
        static_cast<ZEZuvu::SoundItem&>(*made) = item;
        made->setEmbedded();
        loader.bank().add(made);
        wave = made;
    };
    while (outer.left() > 0) {
        Mark m(reader, 2);
        const KRLib::fourcc id = m.id();
        if (id == data && !wave) {
            // The mark has checked that the payload is there before anything
            // is allocated for it.
            const std::uint32_t bytes = m.size();
            if (bytes > loader.waveContext().buffer_size()) {
                KRLib::FS::TempFile temp(safe_file_name(item.name) + ".wav.");
                {
                    KRLib::IO::FileOutStream out(temp.file());
                    std::vector<char> buffer(64 * 1024);
                    for (std::uint64_t left = bytes; left > 0;) {
                        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
                        reader.readx(buffer.data(), n);
                        out.write(buffer.data(), n);
                        left -= n;
                    }
                }
                const KRLib::URL tempUrl(KRLib::FS::Filename(temp.path()));
                auto made = KRLib::make_ref<Wave>(tempUrl, loader.waveContext());
                // The copy lives as long as the wave that plays from it.
                made->ownFile(KRLib::FS::FileDeleter(temp.path()));
                temp.keep();
                restored(made);
            } else {
                std::vector<unsigned char> bytesIn(bytes);
                reader.readx(bytesIn.data(), bytes);
                KRLib::IO::ByteInStream in(bytesIn.data(), bytesIn.size());
                KRLib::IO::Reader r(in);
                restored(KRLib::make_ref<Wave>(item.url, ZEZuvu::Wave::File(r), loader.waveContext()));
            }
        } else if (id == path && !wave) {
            const std::string text = payload_text(reader, m);
            KRLib::Ref<Wave> made = orPlaceholder(text, [&] {
                const ResolvedURL found(loader, text);
                return KRLib::make_ref<Wave>(found, loader.waveContext());
            });
            if (made->active()) restored(made);
            else wave = made;
        } else if (id == name) {
            Wave& w = ensure();
            const std::string text = payload_text(reader, m);
            if (w.active()) w.name = text;
        } else if (id == orig) {
            Wave& w = ensure();
            const std::string text = payload_text(reader, m);
            if (w.active()) w.update(KRLib::FS::Filename(text), w.name);
        } else if (id == bnds) {
            Wave& w = ensure();
            const std::uint64_t s = reader.read<std::uint64_t, KRLib::IO::LE>();
            const std::uint64_t e = reader.read<std::uint64_t, KRLib::IO::LE>();
            if (w.active()) {
                w.info().start = std::uint32_t(s);
                w.info().end = std::uint32_t(e);
            }
        } else if (id == temp) {
            Wave& w = ensure();
            const float tempo = float(reader.read<std::uint32_t, KRLib::IO::LE>()) / 100.0f;
            if (w.active()) w.info().tempo = std::min(tempo, max_tempo);
        } else if (id == root) {
            Wave& w = ensure();
            const std::int32_t key = reader.read<std::int32_t, KRLib::IO::LE>();
            const std::int32_t fine = reader.read<std::int32_t, KRLib::IO::LE>();
            if (w.active()) {
                w.info().root = std::int8_t(std::clamp(key, -1, 127));
                w.info().fine = std::int8_t(std::clamp(fine, -50, 50));
            }
        } else if (id == loop) {
            Wave& w = ensure();
            ZEZuvu::Wave::Loop l;
            while (m.left() > 0) {
                Mark in(reader, 2);
                if (in.id() == bnds) {
                    l.start = std::uint32_t(reader.read<std::uint64_t, KRLib::IO::LE>());
                    l.end = std::uint32_t(reader.read<std::uint64_t, KRLib::IO::LE>());
                } else if (in.id() == mode) {
                    l.mode = ZEZuvu::Wave::LoopBase::checkMode(reader.read<std::uint32_t, KRLib::IO::LE>());
                } else if (in.id() == name) {
                    l.name = payload_text(reader, in);
                } else if (in.id() == xfad) {
                    l.xfade = reader.read<std::uint32_t, KRLib::IO::LE>();
                } else if (in.id() == rept) {
                    l.repeat = reader.read<std::uint32_t, KRLib::IO::LE>();
                }
                in.skip();
            }
            if (w.active()) {
                if (!loopsCleared) w.info().loops.clear();
                loopsCleared = true;
                w.info().loops.push_back(l);
            }
        } else if (id == nolp) {
            Wave& w = ensure();
            if (w.active()) w.info().loops.clear();
            loopsCleared = true;
        }
        m.skip();
    }
    ensure();
    if (wave->active()) wave->info().clampToFrames();
    return wave;
}

void StateChunk::load_xml(KRLib::fourcc id, const ZEZuvu::SoundItem& item, KRLib::IO::InStream& in, Parser& parser,
                          Loader& loader) {
    ProcessScope scope(loader.filter(), item.url);
    if (id == bank) {
        parser.parseBank(item, in);
        return;
    }
    Bank::Item kind;
    if (id == mtrx) kind = Bank::Item::WaveMatrix;
    else if (id == perf) kind = Bank::Item::Performance;
    else if (id == prgm) kind = Bank::Item::Program;
    else throw std::invalid_argument("Unrecognized chunk: " + tag_text(id));
    const LoadResult result = parser.parse(kind, item, in);
    if (!std::holds_alternative<std::monostate>(result)) loader.bank().add(result);
}

void StateChunk::load(KRLib::IO::InStream& in, Bank& target, bool) {
    CompatScope compat;
    StateFinder finder;
    BankFilter filter(target);
    std::optional<KRLib::URL> base;
    if (projectFolder_) base = KRLib::URL(KRLib::FS::Filename(*projectFolder_));
    if (!env_.waveContext) throw std::invalid_argument("No wave context");
    Loader loader(base, target, paths_, *env_.waveContext, filter, finder,
                  LoaderOptions{env_.ignoreWavefileLoopRepeats});
    Parser parser(loader);
    KRLib::IO::Reader reader(in);
    std::uint32_t version = env_.version ? env_.version : current_layout;
    while (reader.avail() > 0) {
        const std::int64_t at = reader.position(), left = reader.avail();
        try {
            if (!load_chunk(reader, in, loader, parser, version)) break;
        } catch (const AbortLoading&) {
            throw;
        } catch (...) {
            // A chunk that runs past the end explains whatever failed inside it.
            if (auto text = cut_short(reader, at, left)) std::throw_with_nested(std::runtime_error(*text));
            throw;
        }
    }
    if (version < current_layout) load_legacy(reader, loader, parser, version);
}

bool StateChunk::load_chunk(KRLib::IO::Reader& reader, KRLib::IO::InStream& in, Loader& loader, Parser& parser,
                            std::uint32_t& version) {
    Mark mark(reader, 2);
    const KRLib::fourcc id = mark.id();
    if (id == mtrx || id == prgm || id == perf || id == bank) {
        const ZEZuvu::SoundItem item = read_file(reader);
        Mark d(reader, 2);
        if (d.id() != data) throw std::invalid_argument("Malformed chunk. Missing data segment");
        KRLib::IO::SubInStream payload(in, d.left());
        load_xml(id, item, payload, parser, loader);
        d.skip();
    } else if (id == wave) {
        read_wave(loader, mark);
    } else if (id == qxid) {
        takeInstanceId(payload_text(reader, mark));
    } else if (id == icon) {
        read_icon(mark, loader);
    } else if (id == uist) {
        std::vector<std::uint8_t> view(std::size_t(mark.left()));
        reader.readx(view.data(), view.size());
        if (env_.loadView) env_.loadView(std::move(view));
    } else if (id == vers) {
        const std::uint32_t v = reader.read<std::uint32_t, KRLib::IO::LE>();
        DocumentLoader::loading_compat_index = int(v);
        version = v;
    } else if (id == chck) {
        std::uint64_t ignored = 0;
        reader.readx(&ignored, sizeof ignored);
    }
    mark.skip();
    return version >= current_layout;
}

void StateChunk::takeInstanceId(const std::string& text) {
    if (is_uuid_text(text)) readId_ = text;
    else stateLog().warn("The state's instance id is not a UUID; it is ignored");
}

void StateChunk::read_icon(Mark& outer, Loader& loader) {
    KRLib::IO::Reader& reader = *outer.reader();
    std::string text;
    std::int32_t scale = 1;
    for (int i = 0; i < 2; ++i) {
        Mark m(reader, 2);
        if (m.id() == url) text = payload_text(reader, m);
        else if (m.id() == scal) scale = reader.read<std::int32_t, KRLib::IO::LE>();
        else throw std::invalid_argument("Invalid tag: " + tag_text(m.id()));
        m.skip();
    }
    Mark d(reader, 2);
    read_icon(d, loader, text.empty() ? KRLib::URL() : KRLib::URL(text), scale);
    d.skip();
}

void StateChunk::read_icon(Mark& d, Loader& loader, const KRLib::URL& u, int scale) {
    // The picture travels with the state so that the project shows it even
    // when its file has gone; a program whose file is found shows its own.
    // Nothing is decoded until the picture is shown.
    std::vector<KRLib::Ref<Icon>> wanting;
    for (const ProgramRef& p : loader.bank().programs)
        if (p->icon && !p->icon->preset() && p->icon->url == u) wanting.push_back(p->icon);
    if (wanting.empty()) return;
    KRLib::IO::Reader& reader = *d.reader();
    std::vector<unsigned char> bytes(std::size_t(d.left()));
    reader.readx(bytes.data(), bytes.size());
    for (const KRLib::Ref<Icon>& i : wanting) i->keepStored(bytes, unsigned(scale > 0 ? scale : 1));
}

} // namespace QX
