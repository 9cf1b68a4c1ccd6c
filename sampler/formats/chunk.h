#pragma once
// The plug-in state a host keeps in its project: a flat little-endian
// container of tagged chunks holding the version, the instance id, every
// wave (as a reference to its file or with its audio), every wave matrix,
// program and performance as a document, the bank document and the editor's
// view state. A wave that its file (or SoundFont) can give again is only
// referred to; its audio is stored only when it cannot be read again or the
// settings ask for it. The documents are the state's form of them (without
// layout, leaving out what the reader starts each item from): the programs
// are the instance's own, edited or not, and come back as they were even
// when the files they came from change or import differently.
// Items refer to one another by "idx://#" + list position. A
// state is read into a fresh bank, which the caller installs only when the
// whole state was read. One object per store or load, on the caller's thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/chunk.h"
#include "foundation/stream.h"
#include "foundation/url.h"
#include "plugin/sounditem.h"
#include "sampler/bank.h"
#include "sampler/wavecontext.h"

namespace QX {

class Loader;
class Parser;

// What a state needs of the instance it belongs to.
struct ChunkEnvironment {
    std::uint32_t version = 0; // major * 10000 + minor * 100 + patch
    std::string productName = "Quillo";
    std::string instanceId;
    bool saveAllWavesInFXB = false;
    bool saveWavesInProject = false;
    bool ignoreWavefileLoopRepeats = false;
    std::deque<std::string> places;
    WaveContext* waveContext = nullptr;
    // The editor's view state, as bytes of its own layout.
    std::function<std::vector<std::uint8_t>()> storeView;
    std::function<void(std::vector<std::uint8_t>)> loadView;
};

class StateChunk {
public:
    enum Tags : KRLib::fourcc {
        vers = KRLib::make_fourcc("vers"), qxid = KRLib::make_fourcc("qxid"), wave = KRLib::make_fourcc("wave"),
        mtrx = KRLib::make_fourcc("mtrx"), prgm = KRLib::make_fourcc("prgm"), perf = KRLib::make_fourcc("perf"),
        bank = KRLib::make_fourcc("bank"), icon = KRLib::make_fourcc("icon"), uist = KRLib::make_fourcc("uist"),
        chck = KRLib::make_fourcc("chck"),
    };
    enum Finfo : KRLib::fourcc {
        file = KRLib::make_fourcc("file"), url = KRLib::make_fourcc("url ") & 0xFFFFFF00u, time = KRLib::make_fourcc("time"),
        size = KRLib::make_fourcc("size"), data = KRLib::make_fourcc("data"), path = KRLib::make_fourcc("path"),
        name = KRLib::make_fourcc("name"), bnds = KRLib::make_fourcc("bnds"), temp = KRLib::make_fourcc("temp"),
        loop = KRLib::make_fourcc("loop"), mode = KRLib::make_fourcc("mode"), scal = KRLib::make_fourcc("scal"),
        orig = KRLib::make_fourcc("orig"), root = KRLib::make_fourcc("root"), nolp = KRLib::make_fourcc("nolp"),
        xfad = KRLib::make_fourcc("xfad"), rept = KRLib::make_fourcc("rept"),
    };
    // Chunks of states written before version 3.0.
    enum Legacy : KRLib::fourcc {
        wfip = KRLib::make_fourcc("wfip"), riff = KRLib::make_fourcc("RIFF"), wref = KRLib::make_fourcc("wref"),
        winf = KRLib::make_fourcc("winf"), bwav = KRLib::make_fourcc("bwav"), bwvx = KRLib::make_fourcc("bwvx"),
        bimp = KRLib::make_fourcc("bimp"),
    };
    // The first version whose states have the current layout.
    static constexpr std::uint32_t current_layout = 30000;

    // The project folder is the project file's folder joined with the
    // product name; without a project path there is none.
    StateChunk(ChunkEnvironment environment, const std::string& projectPath);

    void save(KRLib::IO::OutStream& out, const Bank& bank, bool bankSave) const;
    // Reads a state into the target bank, which should be empty.
    void load(KRLib::IO::InStream& in, Bank& target, bool bankSave);

    // The instance id a loaded state carried, when it is the text of a UUID.
    const std::optional<std::string>& instanceId() const noexcept { return readId_; }
    const std::optional<std::string>& projectFolder() const noexcept { return projectFolder_; }
    const KRLib::FS::Paths& searchPaths() const noexcept { return paths_; }

    // An item that is not what its file holds (`changed`) is stored with
    // no time and size of its file, so that restored it reads as changed.
    static void save_file(KRLib::IO::EWriter<KRLib::IO::LE>& writer, const ZEZuvu::SoundItem& item, const KRLib::URL& url,
                          bool changed = false);
    static ZEZuvu::SoundItem read_file(KRLib::IO::Reader& reader);

private:
    // Gives what the chunk's reader finds of the wave before the chunk's
    // own markers and root (null: nothing known).
    const ZEZuvu::Wave::DataInfo* save_wave(KRLib::IO::EWriter<KRLib::IO::LE>& writer, const Wave& wave) const;
    KRLib::Ref<Wave> read_wave(Loader& loader, KRLib::IO::FourCCChunkMark<KRLib::IO::LE>& mark);
    void load_xml(KRLib::fourcc id, const ZEZuvu::SoundItem& item, KRLib::IO::InStream& in, Parser& parser,
                  Loader& loader);
    void read_icon(KRLib::IO::FourCCChunkMark<KRLib::IO::LE>& mark, Loader& loader);
    // The rest of the data chunk as the picture of the programs showing the
    // icon at url that have none yet.
    static void read_icon(KRLib::IO::FourCCChunkMark<KRLib::IO::LE>& data, Loader& loader, const KRLib::URL& url,
                          int scale);
    // Reads one chunk of the state; false once the rest is in an older layout.
    bool load_chunk(KRLib::IO::Reader& reader, KRLib::IO::InStream& in, Loader& loader, Parser& parser,
                    std::uint32_t& version);
    // The chunks after the "vers" of a state written before version 3.0.
    void load_legacy(KRLib::IO::Reader& reader, Loader& loader, Parser& parser, std::uint32_t version);
    void takeInstanceId(const std::string& text);
    std::optional<std::string> instanceFolder() const;

    ChunkEnvironment env_;
    std::optional<std::string> projectDir_;
    std::optional<std::string> projectFolder_;
    KRLib::FS::Paths paths_;
    std::optional<std::string> readId_;
};

} // namespace QX
