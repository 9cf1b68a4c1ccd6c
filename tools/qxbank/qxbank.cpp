// qxbank info FILE                 what loading the file (a state qxbank wrote, a folder
//                                  of waves) gives
// qxbank state FILE... [--slot CHANNEL:BANK:PROGRAM[:DB]]... -o OUT
//                                  the instance state a host stores, for the files;
//                                  waves (or folders of waves) become a new slot whose
//                                  program maps them as a drop on the slot column does;
//                                  --slot plays a SoundFont preset on a channel (1-16),
//                                  at a volume in decibels
// qxbank save FILE -o OUT.qxbank   the file saved with what it refers to
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/uuid.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "sampler/automapper.h"
#include "sampler/droplayout.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/saver.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "sampler/formats/quillostate.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/qxbank/info.h"
#include "tools/qxbank/wavedrop.h"

namespace {

KRLib::URL urlOf(const std::string& arg) {
    if (arg.find("://") != std::string::npos) return KRLib::URL(arg);
    return KRLib::URL(KRLib::FS::Filename(std::filesystem::absolute(arg).lexically_normal().string()));
}

// Files named on the command line exist; URLs are the loader's to check.
void checkLocal(const std::string& arg) {
    if (arg.find("://") == std::string::npos) QXCli::checkInput(arg);
}

bool isStateFile(const std::string& arg) {
    const std::string ext = std::filesystem::path(arg).extension().string();
    return ext == ".aupreset" || ext == ".plist";
}

bool isSoundFont(const KRLib::URL& url) { return url.path().ends_with(".sf2") || url.path().ends_with(".SF2"); }

// Files that the loaded file names but that cannot be loaded: they stand as
// placeholders and are listed with the innermost cause of their failure,
// while a failure of the file itself ends the command with its message.
class MissingFiles : public QX::FindMissing {
public:
    explicit MissingFiles(KRLib::URL top) : top_(std::move(top)) {}
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL&) override { return {}; }
    // Asked while the failure is being handled, so the cause can be read.
    bool failIgnore(const KRLib::URL& url) override {
        if (url == top_) return false;
        std::string cause;
        try {
            throw;
        } catch (const std::exception& e) {
            cause = innermost(e);
        } catch (...) {
        }
        files.push_back({url, std::move(cause)});
        return true;
    }
    struct File {
        KRLib::URL url;
        std::string cause;
    };
    std::vector<File> files;

private:
    static std::string innermost(const std::exception& e) {
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            return innermost(inner);
        } catch (...) {
        }
        return e.what();
    }
    KRLib::URL top_;
};

// Loads a file into the bank as the editor's load command would: bank
// documents replace the lists, every other kind is added.
void loadInto(QX::Bank& bank, QX::WaveContext& context, const KRLib::URL& url,
              QX::LoadFilter& filter = QX::LoadFilter::none(),
              QX::FindMissing& finder = QX::FindMissing::none()) {
    QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, filter, finder);
    if (QX::URLFilter::is_bank(url)) {
        QX::Loader top(url, bank, KRLib::FS::Paths(), context, filter, finder);
        top.loadBank();
        return;
    }
    const std::optional<QX::Bank::Item> kind = QX::URLFilter::is_loadable(url);
    if (!kind) throw std::runtime_error("Not a file the sampler loads: " + url.str());
    const QX::LoadResult result = loader.load(*kind, url);
    if (const auto* p = std::get_if<QX::PerformanceRef>(&result)) bank.current = *p;
}

// What the load left out: references that gave no item, samples not found.
struct LeftOut final : QX::LoadFilter {
    QX::Bank::Loaded loaded(QX::Bank::Item, const KRLib::URL&) const override { return {}; }
    void dropped(QX::Bank::Item kind, const std::optional<KRLib::URL>&, const std::string& reference,
                 const std::string& reason) override {
        static constexpr const char* kinds[] = {"performance", "program", "wave matrix", "wave"};
        lines += "left out " + std::string(kinds[std::size_t(kind) & 3]) + " \"" + reference + "\": " + reason + "\n";
    }
    std::string lines;
};

std::uint32_t code(const char* four) {
    return std::uint32_t(static_cast<unsigned char>(four[0])) << 24 | std::uint32_t(static_cast<unsigned char>(four[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(four[2])) << 8 | std::uint32_t(static_cast<unsigned char>(four[3]));
}

void addNumber(CFMutableDictionaryRef d, const char* key, std::int32_t value) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionaryAddValue(d, k, v);
    CFRelease(k);
    CFRelease(v);
}

// The class-info dictionary a host keeps for an instance holding the bank.
void writeState(const QX::Bank& bank, const std::string& name, const std::string& out) {
    const KRLib::ProductInfo& product = QX::quillo_product();
    QX::DeferredWaveContext context;
    QX::ChunkEnvironment env;
    env.version = std::uint32_t(product.major * 10000 + product.minor * 100 + product.patch);
    env.productName = product.name;
    env.instanceId = KRLib::UUID().str();
    env.waveContext = &context;
    KRLib::IO::ByteStream data;
    QX::StateChunk(env, {}).save(data, bank, true);
    data.flush();

    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    addNumber(dict, "version", std::int32_t(product.major << 16 | product.minor << 8 | product.patch));
    addNumber(dict, "type", std::int32_t(code(QXBANK_TYPE)));
    addNumber(dict, "subtype", std::int32_t(code(QXBANK_SUBTYPE)));
    addNumber(dict, "manufacturer", std::int32_t(code(QXBANK_MANUFACTURER)));
    CFStringRef nameKey = CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8);
    CFStringRef nameValue = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    CFDictionaryAddValue(dict, nameKey, nameValue);
    CFStringRef dataKey = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    CFDataRef dataValue = CFDataCreate(nullptr, data.data().data(), CFIndex(data.data().size()));
    CFDictionaryAddValue(dict, dataKey, dataValue);
    CFErrorRef error = nullptr;
    CFDataRef bytes = CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, &error);
    for (CFTypeRef r : {CFTypeRef(nameKey), CFTypeRef(nameValue), CFTypeRef(dataKey), CFTypeRef(dataValue), CFTypeRef(dict)})
        CFRelease(r);
    if (error) CFRelease(error);
    if (!bytes) throw std::runtime_error("Cannot write the state as a property list");
    const std::vector<std::uint8_t> file(CFDataGetBytePtr(bytes), CFDataGetBytePtr(bytes) + CFDataGetLength(bytes));
    CFRelease(bytes);
    QXCli::writeFile(out, file);
}

// A state written by qxbank or a host: the bank its data holds.
void readState(QX::Bank& bank, QX::WaveContext& context, const std::string& path) {
    const std::vector<std::uint8_t> file = QXCli::readFile(path);
    CFDataRef data = CFDataCreate(nullptr, file.data(), CFIndex(file.size()));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        if (plist) CFRelease(plist);
        throw std::runtime_error("Not an instance state: " + path);
    }
    CFStringRef key = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), key);
    CFRelease(key);
    if (!value || CFGetTypeID(value) != CFDataGetTypeID()) {
        CFRelease(plist);
        throw std::runtime_error("The state holds no data: " + path);
    }
    const auto* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(value));
    const std::vector<std::uint8_t> chunk(bytes, bytes + CFDataGetLength(static_cast<CFDataRef>(value)));
    CFRelease(plist);
    const KRLib::ProductInfo& product = QX::quillo_product();
    QX::ChunkEnvironment env;
    env.version = std::uint32_t(product.major * 10000 + product.minor * 100 + product.patch);
    env.productName = product.name;
    env.waveContext = &context;
    KRLib::IO::ByteInStream stream(chunk.data(), chunk.size());
    QX::StateChunk(env, {}).load(stream, bank, true);
}

struct SlotSpec {
    int channel = 0; // from 0
    std::uint16_t bank = 0, program = 0;
    float volume = 1; // gain factor
};

// "CHANNEL:BANK:PROGRAM[:DB]": the slot's volume in decibels, 0 when not given.
SlotSpec slotSpec(const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    const char* const range =
        " (CHANNEL:BANK:PROGRAM[:DB], channel 1 to 16, bank 0 to 16383, program 0 to 127, volume -96 to 6 dB)";
    if (parts.size() != 3 && parts.size() != 4) throw QXCli::UsageError("Bad value for --slot: '" + text + "'" + range);
    SlotSpec s;
    try {
        s.channel = int(QXCli::whole("--slot", parts[0], 1, 16)) - 1;
        s.bank = std::uint16_t(QXCli::whole("--slot", parts[1], 0, 16383));
        s.program = std::uint16_t(QXCli::whole("--slot", parts[2], 0, 127));
        if (parts.size() == 4) s.volume = float(std::pow(10.0, QXCli::number("--slot", parts[3], -96, 6) / 20));
    } catch (const QXCli::UsageError&) {
        throw QXCli::UsageError("Bad value for --slot: '" + text + "'" + range);
    }
    return s;
}

// A font's presets that no slot plays, and the performance its import
// made, are left out of the state: a host stores it with every project and
// reads it back at every restore, and program changes never reach for
// them. Items of the other files stay.
void keepPlayed(QX::Bank& bank, const QX::Bank& fromFonts, const QX::Performance& performance) {
    QX::Bank played;
    played.addAll(&performance);
    auto drop = [](auto& list, auto const& loaded, auto const& kept) {
        auto set = [](auto const& items) {
            std::unordered_set<const void*> s;
            for (auto const& item : items) s.insert(item.get());
            return s;
        };
        const auto from = set(loaded), keep = set(kept);
        std::erase_if(list, [&](auto const& item) { return from.contains(item.get()) && !keep.contains(item.get()); });
    };
    drop(bank.programs, fromFonts.programs, played.programs);
    drop(bank.waves, fromFonts.waves, played.waves);
    drop(bank.matrices, fromFonts.matrices, played.matrices);
    drop(bank.performances, fromFonts.performances, played.performances);
}

// The engine leaves program changes alone, so a General MIDI song plays
// through a performance whose slots hold the presets its channels use.
QX::PerformanceRef soundFontPerformance(const QX::Bank& bank, const std::vector<std::string>& files,
                                        const std::vector<SlotSpec>& specs) {
    auto performance = KRLib::make_ref<QX::Performance>();
    performance->name = "General MIDI";
    for (const SlotSpec& spec : specs) {
        QX::ProgramRef program;
        for (const std::string& f : files) {
            const KRLib::URL url = urlOf(f);
            if (!isSoundFont(url)) continue;
            const QX::SoundFont font(url);
            for (const QX::SoundFont::Preset& p : font.presets())
                if (p.bank == spec.bank && p.number == spec.program && !program)
                    program = bank.find<QX::Program>(font.presetURL(p.index));
            if (program) break;
        }
        if (!program)
            throw QXCli::UsageError("No SoundFont preset " + std::to_string(spec.bank) + ":" +
                                        std::to_string(spec.program) + " among the files");
        auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(spec.channel), program, 0);
        slot->volume = spec.volume;
        performance->slots.push_back(slot);
    }
    return performance;
}

// The files a folder named on the command line stands for: its waves, by name.
std::vector<std::string> expand(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        checkLocal(arg);
        if (arg.find("://") != std::string::npos || !std::filesystem::is_directory(arg)) {
            files.push_back(arg);
            continue;
        }
        std::vector<std::string> waves;
        for (const auto& entry : std::filesystem::directory_iterator(arg))
            if (entry.is_regular_file() && QX::URLFilter::is_loadable(urlOf(entry.path().string())) == QX::Bank::Item::Wave)
                waves.push_back(entry.path().string());
        if (waves.empty()) throw std::runtime_error("The folder " + arg + " holds no wave files");
        std::sort(waves.begin(), waves.end());
        files.insert(files.end(), waves.begin(), waves.end());
    }
    return files;
}

// An SFZ file that loads as a program with nothing to play is refused,
// not written as an empty program. `before` is the program count before it.
void checkPlayable(const QX::Bank& bank, std::size_t before, const std::string& file) {
    const std::string ext = std::filesystem::path(file).extension().string();
    if (ext != ".sfz" && ext != ".SFZ") return;
    for (std::size_t i = before; i < bank.programs.size(); ++i)
        for (const QX::GroupRef& g : bank.programs[i]->groups)
            if (!g->regions.empty()) return;
    throw std::runtime_error("Could not load " + file + ": the instrument has no region with a sample");
}

std::string displayName(const std::vector<std::string>& args) {
    if (args.empty()) return "Init";
    std::filesystem::path p = std::filesystem::absolute(args.front()).lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    return std::filesystem::is_directory(p) ? p.filename().string() : p.stem().string();
}

// The bank the files make, as the editor's loads and drops would make it:
// waves (named alone or by their folder) become a slot of their own beside
// what the other files play.
QX::Bank gather(const std::vector<std::string>& args, const std::vector<SlotSpec>& slots, QX::WaveContext& context) {
    const std::vector<std::string> files = expand(args);
    QX::Bank bank;
    std::vector<KRLib::Ref<QX::Wave>> dropped;
    // What the SoundFonts brought, which the slots may leave unplayed.
    QX::Bank fromFonts;
    for (const std::string& f : files) {
        const KRLib::URL url = urlOf(f);
        const std::size_t waves = bank.waves.size(), programs = bank.programs.size();
        const std::size_t matrices = bank.matrices.size(), performances = bank.performances.size();
        const bool wave = QX::URLFilter::is_loadable(url) == QX::Bank::Item::Wave;
        loadInto(bank, context, url);
        checkPlayable(bank, programs, f);
        if (wave) dropped.insert(dropped.end(), bank.waves.begin() + std::ptrdiff_t(std::min(waves, bank.waves.size())),
                                 bank.waves.end());
        if (isSoundFont(url)) {
            auto since = [](auto const& list, std::size_t from) {
                return std::vector(list.begin() + std::ptrdiff_t(std::min(from, list.size())), list.end());
            };
            fromFonts.add(since(bank.programs, programs)).add(since(bank.waves, waves));
            fromFonts.add(since(bank.matrices, matrices)).add(since(bank.performances, performances));
        }
    }
    if (!slots.empty()) {
        const QX::PerformanceRef performance = soundFontPerformance(bank, files, slots);
        bank.add(performance);
        bank.current = performance;
        keepPlayed(bank, fromFonts, *performance);
    }
    if (!bank.current && !bank.performances.empty()) bank.current = bank.performances.front();
    if (!dropped.empty()) QXBank::dropWaves(bank, dropped, displayName(args));
    return bank;
}

int state(const std::vector<std::string>& args, const std::vector<SlotSpec>& slots, const std::string& out) {
    QXCli::outputPath(out);
    QX::DeferredWaveContext context;
    writeState(gather(args, slots, context), displayName(args), out);
    return 0;
}

int info(const std::string& file) {
    checkLocal(file);
    QX::Bank bank;
    QX::DeferredWaveContext context;
    if (isStateFile(file)) {
        readState(bank, context, file);
        QXBank::print(std::cout, bank);
        return 0;
    }
    if (file.find("://") == std::string::npos && std::filesystem::is_directory(file)) {
        QXBank::print(std::cout, gather({file}, {}, context));
        return 0;
    }
    const KRLib::URL url = urlOf(file);
    MissingFiles missing(url);
    LeftOut leftOut;
    loadInto(bank, context, url, leftOut, missing);
    QXBank::print(std::cout, bank);
    std::cout << leftOut.lines;
    if (isSoundFont(url)) QXBank::printSoundFont(std::cout, url);
    for (const MissingFiles::File& m : missing.files) {
        std::cout << "missing \"" << (m.url.scheme() == "file" ? KRLib::FS::Filename(m.url).path() : m.url.str())
                  << "\"";
        if (!m.cause.empty()) std::cout << ": " << m.cause;
        std::cout << "\n";
    }
    // A load that left something out is not the whole instrument.
    return missing.files.empty() && leftOut.lines.empty() ? 0 : 1;
}

// The files' items saved as one bank document, with what they refer to.
int save(const std::vector<std::string>& files, const std::string& out) {
    const std::string target = QXCli::outputPath(out);
    for (const std::string& f : files) checkLocal(f);
    QX::Bank bank;
    QX::DeferredWaveContext context;
    for (const std::string& f : files) loadInto(bank, context, urlOf(f));
    QX::Saver saver(bank, QX::SaveFilter::always(), false);
    saver.save(bank, KRLib::FS::Filename(target));
    return 0;
}

const char* const Usage =
    "usage: qxbank info FILE\n"
    "       qxbank state FILE... [--slot CHANNEL:BANK:PROGRAM[:DB]]... -o OUT.aupreset\n"
    "       qxbank save FILE... -o OUT.qxbank\n"
    "  info: what loading FILE gives (FILE may be a state qxbank wrote, or a\n"
    "    folder of waves, listed as state makes it)\n"
    "  state: the instance state a host stores for the files (programs,\n"
    "    performances, banks, SoundFonts, SFZ, EXS and Akai programs, waves);\n"
    "    wave files, or folders of them, become a new slot whose program maps\n"
    "    them by their root keys or the note names in their names, else side\n"
    "    by side from middle C; --slot plays a SoundFont preset on a MIDI\n"
    "    channel (1 to 16), at a volume of DB decibels (-96 to 6, default 0)\n"
    "  save: the files' items as one bank document with what they refer to\n";

int body(const std::vector<std::string>& args) {
    QX::DocumentSchemas::source([](const std::string& resource) {
        std::ifstream in(std::string(QX_BUNDLE_DIR) + "/Contents/Resources/" + resource, std::ios::binary);
        if (!in) throw std::invalid_argument("Could not locate resource: " + resource);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
    if (args.empty()) throw QXCli::UsageError("A command is needed");
    const std::string& command = args[0];
    if (command != "info" && command != "state" && command != "save")
        throw QXCli::UsageError("Unknown command " + command);
    std::vector<std::string> files;
    std::vector<SlotSpec> slots;
    std::string out;
    QXCli::Args a(std::vector<std::string>(args.begin() + 1, args.end()));
    while (a.next()) {
        if (a.word()) files.push_back(a.current());
        else if (command != "info" && a.is("-o")) {
            if (!out.empty()) throw QXCli::UsageError("Option -o is given twice");
            out = a.value();
        } else if (command == "state" && a.is("--slot")) slots.push_back(slotSpec(a.value()));
        else a.unknown();
    }
    if (files.empty()) throw QXCli::UsageError(command + " needs a FILE");
    if (command == "info") {
        if (files.size() != 1) throw QXCli::UsageError("info takes one FILE");
        return info(files.front());
    }
    if (out.empty()) throw QXCli::UsageError(command + " needs -o OUT");
    std::vector<QXCli::NamedFile> inputs;
    for (const std::string& f : files) inputs.push_back({"FILE", f});
    QXCli::checkDistinct({{"-o", out}}, inputs);
    if (command == "state") return state(files, slots, out);
    return save(files, out);
}

} // namespace

int main(int argc, char** argv) { return QXCli::run(argc, argv, "qxbank", Usage, body); }
