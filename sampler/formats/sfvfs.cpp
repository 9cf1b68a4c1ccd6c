/*
 * Maps "sf2" URLs onto SoundFont files and their samples and presets, for browsing and for loading
 * into a bank. Everything goes through find_sf2, which hands out one counted reader per file path
 * from a process-wide map guarded by sf2_lock. Provider turns a URL into a folder, sample or
 * preset item holding such a reader, while SFVFSItem::load turns one into a wave or program. A
 * sample item streams only a short marker; WaveLoader recognises it and fetches the audio by URL
 * instead. During a load, a thread-local chain of Cache scopes keeps the readers alive until the
 * outermost scope ends.
 */
#include "sampler/formats/sfvfs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "foundation/file.h"
#include "foundation/stream.h"
#include "plugin/wave/wavesource.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"

namespace QX {

namespace sfvfs_detail {

// Recursive: a reader whose open failed halfway goes while the lock is held.
std::recursive_mutex sf2_lock;
// The readers alive, by path; a reader leaves as its last reference goes.
std::unordered_map<std::string, SoundFont*>& sf2_map() {
    // Built on first use. The pointers own nothing and do not count as references, and both users
    // of the map hold sf2_lock while they touch it.
    static std::unordered_map<std::string, SoundFont*> map;
    return map;
}
// The innermost Cache scope on this thread, null while no load is running here.
thread_local SFVFSItem::Cache* cached_sf2 = nullptr;
// Incremented before use, so the first load is number 1 and 0 is left to mean "outside any load".
std::atomic<std::uint64_t> loads{0};

// What a sample item's stream delivers in place of audio. SampleItem::input sends the whole array,
// but WaveLoader compares just the first four bytes, so the two must be changed together.
constexpr unsigned char sfsbytes[8] = {'S', 'F', '2', 'W', '!', 0, 0, 0};

// Builds a new URL from the user, password, host, port and path of the old one. The old query and
// fragment are dropped unless the caller passes new ones, which is how a preset's or sample's URL
// is reduced to its file.
KRLib::URL with_scheme(const KRLib::URL& url, std::string_view scheme, std::optional<std::string_view> query,
                       std::optional<std::string> fragment) {
    KRLib::URL::Parts parts;
    const KRLib::URL::Parts& from = url.parts();
    for (auto p : {KRLib::URL::Part::User, KRLib::URL::Part::Password, KRLib::URL::Part::Host, KRLib::URL::Part::Port,
                   KRLib::URL::Part::Path})
        if (from.contains(p)) parts[p] = from.at(p);
    parts[KRLib::URL::Part::Scheme] = scheme;
    if (query) parts[KRLib::URL::Part::Query] = *query;
    if (fragment) parts[KRLib::URL::Part::Fragment] = *fragment;
    return KRLib::URL(parts);
}

KRLib::URL file_url(const KRLib::URL& url) { return with_scheme(url, "file", std::nullopt, std::nullopt); }

// The file's path: the URL's path written "a+b" or "a%2Bb" names one font,
// "a b" another.
std::string path_key(const KRLib::URL& url) { return sf2_file(url).path(); }

// Reads the fragment as a decimal header index. No fragment gives nothing, so that callers can
// turn to the name, while a fragment with any other character than a digit is an error and not a
// name.
std::optional<std::uint16_t> fragment_index(const KRLib::URL& url) {
    const std::string_view f = url.ref();
    if (f.empty()) return std::nullopt;
    unsigned long v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') throw std::runtime_error("Could not resolve item: " + url.str());
        v = v * 10 + unsigned(c - '0');
        // Tested after each digit, so that a long fragment cannot wrap round to a valid index:
        // "70000" is refused at its fifth digit.
        if (v > 0xFFFF) throw std::out_of_range("Index out of range");
    }
    return std::uint16_t(v);
}

std::string name_param(const KRLib::URL& url) {
    const std::string_view raw = url.param("name");
    return raw.empty() ? std::string() : KRLib::URLDecoder::decode(raw);
}

class SampleItem;
class PresetItem;

// The folder inside a font that holds its samples. It shares the font's reader and keeps no list
// of its own; list() is defined further down, where SampleItem is complete.
class SamplesItem final : public SFVFSItem {
public:
    using SFVFSItem::SFVFSItem;
    std::string name() const override { return "<samples>"; }
    std::string path() const override { return SFVFSItem::path() + "/<samples>"; }
    KRLib::URL url() const override { return with_scheme(font_->url, SFVFSItem::sf2_scheme, sf2_samples_query, std::nullopt); }
    std::uint64_t size() const override { return 0; }
    KRLib::VFS::ItemRef parent() const override { return KRLib::make_ref<SFVFSItem>(font_); }
    std::vector<KRLib::VFS::ItemRef> list() const override;
};

// One sample as a file in the "<samples>" folder. It is identified by its header index, the same
// number that its URL carries, and not by its place in the listing.
class SampleItem final : public SFVFSItem {
public:
    SampleItem(SoundFontRef font, std::uint16_t index) : SFVFSItem(std::move(font)), index_(index) {}
    std::string name() const override { return font_->sample(index_).name; }
    // Skips SFVFSItem::path, which would give every sample the path of the font file.
    std::string path() const override { return KRLib::VFS::AbstractItem::path(); }
    KRLib::URL url() const override { return font_->sampleURL(index_); }
    std::uint64_t size() const override { return font_->sample(index_).size; }
    KRLib::VFS::Type type() const override { return KRLib::VFS::RegularFile; }
    KRLib::VFS::ItemRef parent() const override { return KRLib::make_ref<SamplesItem>(font_); }
    std::vector<KRLib::VFS::ItemRef> list() const override { return {}; }
    std::unique_ptr<KRLib::IO::InStream> input() const override {
        return std::make_unique<KRLib::IO::ByteInStream>(sfsbytes, sizeof sfsbytes);
    }
    bool operator<(const KRLib::VFS::Item& o) const override {
        if (auto s = dynamic_cast<const SampleItem*>(&o)) return index_ < s->index_;
        return KRLib::VFS::AbstractItem::operator<(o);
    }
    bool operator==(const KRLib::VFS::Item& o) const override {
        if (auto s = dynamic_cast<const SampleItem*>(&o)) return font_ == s->font_ && index_ == s->index_;
        return KRLib::VFS::AbstractItem::operator==(o);
    }

private:
    std::uint16_t index_;
};

// One preset as a file directly in the font's folder. It holds the position in the sorted preset
// list, whereas its URL carries the preset's header index; url() converts one to the other and
// preset_position() converts back.
class PresetItem final : public SFVFSItem {
public:
    PresetItem(SoundFontRef font, std::uint16_t position) : SFVFSItem(std::move(font)), position_(position) {}
    std::string name() const override { return font_->preset(position_).name; }
    std::string path() const override { return KRLib::VFS::AbstractItem::path(); }
    KRLib::URL url() const override { return font_->presetURL(font_->preset(position_).index); }
    std::uint64_t size() const override { return 0; }
    KRLib::VFS::Type type() const override { return KRLib::VFS::RegularFile; }
    KRLib::VFS::ItemRef parent() const override { return KRLib::make_ref<SFVFSItem>(font_); }
    std::vector<KRLib::VFS::ItemRef> list() const override { return {}; }
    bool operator<(const KRLib::VFS::Item& o) const override {
        if (auto p = dynamic_cast<const PresetItem*>(&o)) return position_ < p->position_;
        return KRLib::VFS::AbstractItem::operator<(o);
    }
    bool operator==(const KRLib::VFS::Item& o) const override {
        if (auto p = dynamic_cast<const PresetItem*>(&o)) return font_ == p->font_ && position_ == p->position_;
        return KRLib::VFS::AbstractItem::operator==(o);
    }

private:
    std::uint16_t position_;
};

std::vector<KRLib::VFS::ItemRef> SamplesItem::list() const {
    std::vector<KRLib::VFS::ItemRef> out;
    // A listed sample can have several header indices; the first one stands for it, as it does
    // when sample_index finds a sample by name.
    for (const SoundFont::Sample& s : font_->samples()) out.push_back(KRLib::make_ref<SampleItem>(font_, s.index[0]));
    return out;
}

class Provider final : public KRLib::VFS::Provider {
public:
    Provider() { KRLib::AutoRegistry<KRLib::VFS::Provider>::install(this); }
    ~Provider() override { KRLib::AutoRegistry<KRLib::VFS::Provider>::remove(this); }
    KRLib::VFS::ItemRef open(const KRLib::URL& url) const override {
        // Tested before find_sf2, so that URLs of other schemes never open a reader.
        if (url.scheme() != SFVFSItem::sf2_scheme) return nullptr;
        SoundFontRef font = find_sf2(url);
        if (url.query().empty()) return KRLib::make_ref<SFVFSItem>(font);
        if (url.query() == SFVFSItem::sf2_samples_query) {
            // The bare query is the folder of samples; with a fragment or a name it is one sample.
            // Presets have no such folder, so a "presets" URL with neither ends in
            // preset_position's exception.
            if (url.ref().empty() && url.param("name").empty()) return KRLib::make_ref<SamplesItem>(font);
            return KRLib::make_ref<SampleItem>(font, SFVFSItem::sample_index(*font, url));
        }
        if (url.query() == SFVFSItem::sf2_presets_query)
            return KRLib::make_ref<PresetItem>(font, SFVFSItem::preset_position(*font, url));
        return nullptr;
    }
};

// Context of the waves a saved "sf2" reference reloads through the
// parser registry: the source's own streaming decision, no buffers kept.
class ParserContext final : public WaveContext {
public:
    explicit ParserContext(ZEZuvu::Wave::File::file_source_type where) : where_(std::move(where)) {}
    std::uint32_t buffer_size() const override { return 4096; }
    // This context hands out no buffers, so there is none that could come back.
    void destroy(RangedWaveBuffer*) override { throw std::logic_error("should not reach"); }
    bool shouldLoadStreaming(const ZEZuvu::Wave::DataInfo& info) const override { return where_(info).has_value(); }

private:
    ZEZuvu::Wave::File::file_source_type where_;
};

// Turns the marker stream of a sample item back into the wave source it stands for, by loading the
// sample its URL names.
class WaveLoader final : public ZEZuvu::Wave::File::Parser {
public:
    std::uint32_t type() const override { return KRLib::make_fourcc("SF2W"); }
    bool is_stream_format() const override { return true; }
    std::shared_ptr<ZEZuvu::Wave::Source> parse(KRLib::IO::Reader& reader,
                                                const ZEZuvu::Wave::File::file_source_type& where) override {
        unsigned char magic[4];
        if (reader.stream().read(magic, 4) != 4 || std::memcmp(magic, sfsbytes, 4) != 0) return nullptr;
        const KRLib::URL url = where.url();
        if (url.empty()) return nullptr;
        // The load needs a bank to put the wave in. Bank and wave both go when this function
        // returns; the source lives on through its shared pointer.
        Bank scratch;
        ParserContext context(where);
        ProcessCallbacks quiet;
        const Bank::Loaded loaded = SFVFSItem::load(url, scratch, context, quiet);
        // The URL has to name a sample: for a preset the result holds a program and std::get
        // throws.
        return std::get<KRLib::Ref<Wave>>(loaded)->waveFile().source();
    }
};

// Constructing the object registers it for the life of the program, so it needs static storage.
const Provider provider;
WaveLoader waveLoader;

} // namespace sfvfs_detail

using namespace sfvfs_detail;

SoundFont* SharedReaderCount::use(SoundFont* font) noexcept {
    if (!font) return nullptr;
    std::atomic_ref<int> strong(font->_strong);
    int n = strong.load();
    // A failed exchange reloads n, so the sign is tested again on the current count. A count of
    // zero can still be taken; only a negative one refuses.
    while (n >= 0 && !strong.compare_exchange_weak(n, n + 1)) {
    }
    return n >= 0 ? font : nullptr;
}

void SharedReaderCount::drop(SoundFont* font) {
    std::atomic_ref<int> strong(font->_strong);
    int n = strong.load();
    // The last reference moves the count from 1 straight to DestroyingCount in one step. If it
    // passed through zero, use() could revive a reader that is about to be destroyed.
    while (!strong.compare_exchange_weak(n, n == 1 ? KRLib::DestroyingCount : n - 1)) {
    }
    // After the successful exchange n still holds the previous count, so exactly one thread sees 1
    // and goes on to destroy the reader.
    if (n != 1) return;
    {
        std::lock_guard<std::recursive_mutex> hold(sf2_lock);
        auto& map = sf2_map();
        auto it = map.find(path_key(font->url));
        // Before the lock was taken, find_sf2 may have met the dying entry and put a new reader
        // under the same path. That entry belongs to the new reader and must stay.
        if (it != map.end() && it->second == font) map.erase(it);
    }
    font->destroy();
}

SoundFontRef find_sf2(const KRLib::URL& url) {
    const std::string key = path_key(url);
    // Held while the file is opened as well, so two threads asking for the same new path end up
    // with one reader.
    std::lock_guard<std::recursive_mutex> hold(sf2_lock);
    auto& map = sf2_map();
    if (auto it = map.find(key); it != map.end()) {
        // The reference comes out empty when the last holder has just let go but has not yet
        // removed the entry. The entry is then erased and the file opened again.
        if (SoundFontRef font{it->second}) {
            if (cached_sf2) cached_sf2->keep(font);
            return font;
        }
        map.erase(it);
    }
    SoundFontRef font{new SoundFont(file_url(url))};
    // Entered only after the reader is constructed, so a file that fails to open leaves no entry
    // behind.
    map.emplace(key, font.get());
    if (cached_sf2) cached_sf2->keep(font);
    return font;
}

KRLib::FS::Filename sf2_file(const KRLib::URL& url) { return KRLib::FS::Filename(file_url(url)); }

// A nested scope takes over the number of the scope around it; only an outermost one draws a new
// number. Scopes must end in the reverse order of their creation, since each restores its
// predecessor.
SFVFSItem::Cache::Cache() : previous_(cached_sf2), load_(previous_ ? previous_->load_ : ++loads) { cached_sf2 = this; }

SFVFSItem::Cache::~Cache() {
    cached_sf2 = previous_;
    // Only the end of the outermost scope ends the load. The body runs before fonts_ is destroyed,
    // so each reader is still alive when told to forget what belongs to this load.
    if (!previous_)
        for (const SoundFontRef& font : fonts_) font->forget(load_);
}

// Out of line: the reader type is complete only here.
void SFVFSItem::Cache::keep(SoundFontRef font) {
    // Readers are kept by the outermost scope, because a nested one would release them before the
    // load is over.
    Cache* outermost = this;
    while (outermost->previous_) outermost = outermost->previous_;
    if (std::find(outermost->fonts_.begin(), outermost->fonts_.end(), font) == outermost->fonts_.end())
        outermost->fonts_.push_back(std::move(font));
}

SFVFSItem::Cache* SFVFSItem::Cache::current() noexcept { return cached_sf2; }
std::uint64_t SFVFSItem::Cache::load() noexcept { return cached_sf2 ? cached_sf2->load_ : 0; }

SFVFSItem::SFVFSItem(const KRLib::URL& url) : font_(find_sf2(url)) {}
SFVFSItem::SFVFSItem(SoundFontRef font) : font_(std::move(font)) {}
SFVFSItem::~SFVFSItem() = default;

std::optional<Bank::Item> SFVFSItem::type(const KRLib::URL& url) {
    if (url.scheme() != sf2_scheme) return std::nullopt;
    if (url.query() == sf2_presets_query) return Bank::Item::Program;
    if (url.query() == sf2_samples_query) return Bank::Item::Wave;
    return std::nullopt;
}

std::uint16_t SFVFSItem::sample_index(const SoundFont& font, const KRLib::URL& url) {
    // A fragment wins over a name and is returned as it stands. A name is searched for in list
    // order, so of two samples with the same name the first is taken.
    if (std::optional<std::uint16_t> i = fragment_index(url)) return *i;
    const std::string name = name_param(url);
    if (!name.empty())
        for (const SoundFont::Sample& s : font.samples())
            if (s.name == name) return s.index[0];
    throw std::runtime_error("Could not resolve item: " + url.str());
}

std::uint16_t SFVFSItem::preset_position(const SoundFont& font, const KRLib::URL& url) {
    // The fragment is the preset's header index, as every saved reference
    // has it.
    if (std::optional<std::uint16_t> i = fragment_index(url)) return font.presetPosition(*i);
    const std::string name = name_param(url);
    if (!name.empty())
        for (std::size_t p = 0; p < font.presets().size(); ++p)
            if (font.presets()[p].name == name) return std::uint16_t(p);
    throw std::runtime_error("Could not resolve item: " + url.str());
}

Bank::Loaded SFVFSItem::load(const KRLib::URL& url, Bank& bank, WaveContext& context, ProcessCallbacks& callbacks) {
    const std::optional<Bank::Item> kind = type(url);
    // A URL that names neither a preset nor a sample is turned away before any file is opened.
    if (!kind) return {};
    SoundFontRef font = find_sf2(url);
    if (*kind == Bank::Item::Program) {
        const ProgramRef program = font->load(font->preset(preset_position(*font, url)), context, callbacks);
        bank.addAll(program);
        return program;
    }
    const KRLib::Ref<Wave> wave = font->load(font->sample(sample_index(*font, url)), context, callbacks);
    bank.add(wave);
    return wave;
}

std::string SFVFSItem::path() const { return sf2_file(font_->url).path(); }
KRLib::URL SFVFSItem::url() const { return with_scheme(font_->url, sf2_scheme, std::nullopt, std::nullopt); }
// Calls this class's path explicitly. Sample and preset items override path(), and a virtual call
// would ask for the time of a file that does not exist on disk.
KRLib::VFS::Timestamp SFVFSItem::timestamp() const { return KRLib::FS::FileInfo(SFVFSItem::path()).time; }
std::uint64_t SFVFSItem::size() const { return KRLib::FS::FileInfo(SFVFSItem::path()).size; }
KRLib::VFS::ItemRef SFVFSItem::resolve() const { return KRLib::VFS::open(file_url(font_->url)); }

KRLib::VFS::ItemRef SFVFSItem::parent() const {
    return KRLib::VFS::open(file_url(font_->url).parent());
}

std::vector<KRLib::VFS::ItemRef> SFVFSItem::list() const {
    std::vector<KRLib::VFS::ItemRef> out{KRLib::make_ref<SamplesItem>(font_)};
    for (std::size_t p = 0; p < font_->presets().size(); ++p)
        out.push_back(KRLib::make_ref<PresetItem>(font_, std::uint16_t(p)));
    return out;
}

} // namespace QX
