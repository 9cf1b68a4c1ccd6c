#pragma once
// The SoundFont virtual folder: "sf2" URLs address a SoundFont file (a
// folder), its list of samples, one sample or one preset. Readers are shared
// by every item and load of one path and live while anything holds them;
// a load keeps the readers it used for as long as it lives.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/filename.h"
#include "foundation/ref.h"
#include "foundation/url.h"
#include "foundation/vfs.h"
#include "sampler/bank.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/wavecontext.h"

namespace QX {

class SoundFont;

// References to a SoundFont reader. One reader serves every item and load of
// its file on every thread (the file browser lists a SoundFont's folder on a
// worker thread while the main thread holds items of the same file), so they
// count atomically. A reader whose count has fallen to zero is on its way
// out: taking it again gives an empty reference.
struct SharedReaderCount {
    static SoundFont* use(SoundFont* font) noexcept;
    static void drop(SoundFont* font);
};
using SoundFontRef = KRLib::Ref<SoundFont, SharedReaderCount>;

// The reader of the file at the URL's path, shared while it lives.
SoundFontRef find_sf2(const KRLib::URL& url);

// The file an "sf2" URL's path names, read as the path of a "file" URL is:
// a "+" is a plus, as other programs leave it in file names, not a space.
KRLib::FS::Filename sf2_file(const KRLib::URL& url);

class SFVFSItem : public KRLib::VFS::AbstractItem {
public:
    static constexpr std::string_view sf2_scheme = "sf2";
    static constexpr std::string_view sf2_samples_query = "samples";
    static constexpr std::string_view sf2_presets_query = "presets";

    class Samples;
    class Sample;
    class Preset;

    // Keeps the readers used on this thread while its outermost scope
    // lives; scopes nest. The outermost scope is one load: the programs it
    // loads share a sample's wave, and no other load (another instance's
    // restore, say) is handed those waves.
    class Cache {
    public:
        Cache();
        ~Cache();
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;
        void keep(SoundFontRef font);
        static Cache* current() noexcept;
        // The number of the thread's running load, 0 outside any.
        static std::uint64_t load() noexcept;

    private:
        std::vector<SoundFontRef> fonts_;
        Cache* previous_;
        std::uint64_t load_;
    };

    explicit SFVFSItem(const KRLib::URL& url);
    explicit SFVFSItem(SoundFontRef font);
    ~SFVFSItem() override;

    // Program for the query "presets", wave for "samples", else nothing (the
    // file itself is a folder, not an item).
    static std::optional<Bank::Item> type(const KRLib::URL& url);
    // A preset or a sample of the URL into the bank; nothing for any other URL.
    static Bank::Loaded load(const KRLib::URL& url, Bank& bank, WaveContext& context, ProcessCallbacks& callbacks);
    // The header index a sample URL names (by fragment, or by the "name"
    // parameter); std::runtime_error "Could not resolve item: " + URL.
    static std::uint16_t sample_index(const SoundFont& font, const KRLib::URL& url);
    // The position in the sorted list of the preset a URL names.
    static std::uint16_t preset_position(const SoundFont& font, const KRLib::URL& url);

    std::string path() const override;
    KRLib::URL url() const override;
    KRLib::VFS::Timestamp timestamp() const override;
    std::uint64_t size() const override;
    KRLib::VFS::Type type() const override { return KRLib::VFS::Folder; }
    KRLib::VFS::ItemRef resolve() const override;
    KRLib::VFS::ItemRef parent() const override;
    std::vector<KRLib::VFS::ItemRef> list() const override;

    const SoundFontRef& font() const noexcept { return font_; }

protected:
    SoundFontRef font_;
};

} // namespace QX
