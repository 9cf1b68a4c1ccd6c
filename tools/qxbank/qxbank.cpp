// qxbank info FILE                 what loading the file gives
// qxbank state FILE... [--slot CHANNEL:BANK:PROGRAM]... -o OUT
//                                  the instance state a host stores, for the files;
//                                  --slot plays a SoundFont preset on a channel (1-16)
// qxbank save FILE -o OUT.qxbank   the file saved with what it refers to
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/uuid.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/saver.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "sampler/formats/quillostate.h"
#include "tools/qxbank/info.h"

namespace {

void printError(std::ostream& out, const std::exception& e, int depth = 0) {
    out << std::string(std::size_t(depth) * 2, ' ') << e.what() << "\n";
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        printError(out, inner, depth + 1);
    } catch (...) {
    }
}

KRLib::URL urlOf(const std::string& arg) {
    if (arg.find("://") != std::string::npos) return KRLib::URL(arg);
    return KRLib::URL(KRLib::FS::Filename(KRLib::FS::Filename(arg).absolutePath()));
}

// Loads a file into the bank as the editor's load command would: bank
// documents replace the lists, every other kind is added.
void loadInto(QX::Bank& bank, QX::WaveContext& context, const KRLib::URL& url,
              QX::LoadFilter& filter = QX::LoadFilter::none()) {
    QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, filter);
    if (QX::URLFilter::is_bank(url)) {
        QX::Loader top(url, bank, KRLib::FS::Paths(), context, filter);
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

int info(const std::string& file) {
    QX::Bank bank;
    QX::DeferredWaveContext context;
    const KRLib::URL url = urlOf(file);
    LeftOut leftOut;
    loadInto(bank, context, url, leftOut);
    QXBank::print(std::cout, bank);
    std::cout << leftOut.lines;
    if (url.path().ends_with(".sf2") || url.path().ends_with(".SF2")) QXBank::printSoundFont(std::cout, url);
    return 0;
}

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
    const std::string temp = out + ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)), CFDataGetLength(bytes));
        if (!file.flush()) {
            CFRelease(bytes);
            std::remove(temp.c_str());
            throw std::runtime_error("Cannot write " + out);
        }
    }
    CFRelease(bytes);
    if (std::rename(temp.c_str(), out.c_str()) != 0) throw std::runtime_error("Cannot write " + out);
}

struct SlotSpec {
    int channel = 0; // from 0
    std::uint16_t bank = 0, program = 0;
};

SlotSpec slotSpec(const std::string& text) {
    SlotSpec s;
    int channel = 0, bank = 0, program = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &channel, &bank, &program, &tail) != 3 || channel < 1 ||
        channel > 16 || bank < 0 || bank > 16383 || program < 0 || program > 127)
        throw std::invalid_argument("A slot is CHANNEL:BANK:PROGRAM, channel 1-16, program 0-127: " + text);
    s.channel = channel - 1;
    s.bank = std::uint16_t(bank);
    s.program = std::uint16_t(program);
    return s;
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
            if (!(url.path().ends_with(".sf2") || url.path().ends_with(".SF2"))) continue;
            const QX::SoundFont font(url);
            for (const QX::SoundFont::Preset& p : font.presets())
                if (p.bank == spec.bank && p.number == spec.program && !program)
                    program = bank.find<QX::Program>(font.presetURL(p.index));
            if (program) break;
        }
        if (!program)
            throw std::invalid_argument("No SoundFont preset " + std::to_string(spec.bank) + ":" +
                                        std::to_string(spec.program) + " among the files");
        performance->slots.push_back(
            KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(spec.channel), program, 0));
    }
    return performance;
}

int state(const std::vector<std::string>& files, const std::vector<SlotSpec>& slots, const std::string& out) {
    QX::Bank bank;
    QX::DeferredWaveContext context;
    for (const std::string& f : files) loadInto(bank, context, urlOf(f));
    if (!slots.empty()) {
        const QX::PerformanceRef performance = soundFontPerformance(bank, files, slots);
        bank.add(performance);
        bank.current = performance;
    }
    if (!bank.current && !bank.performances.empty()) bank.current = bank.performances.front();
    writeState(bank, files.empty() ? std::string("Init") : std::string(KRLib::FS::name(files.front())), out);
    return 0;
}

// The files' items saved as one bank document, with what they refer to.
int save(const std::vector<std::string>& files, const std::string& out) {
    QX::Bank bank;
    QX::DeferredWaveContext context;
    for (const std::string& f : files) loadInto(bank, context, urlOf(f));
    QX::Saver saver(bank, QX::SaveFilter::always(), false);
    saver.save(bank, KRLib::FS::Filename(KRLib::FS::Filename(out).absolutePath()));
    return 0;
}

int usage() {
    std::cerr << "usage: qxbank info FILE\n       qxbank state FILE... -o OUT.aupreset\n"
                 "       qxbank save FILE -o OUT.qxbank\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    QX::DocumentSchemas::source([](const std::string& resource) {
        std::ifstream in(std::string(QX_BUNDLE_DIR) + "/Contents/Resources/" + resource, std::ios::binary);
        if (!in) throw std::invalid_argument("Could not locate resource: " + resource);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
    try {
        if (args.size() == 2 && args[0] == "info") return info(args[1]);
        if (args.size() >= 2 && (args[0] == "state" || args[0] == "save")) {
            std::vector<std::string> files;
            std::vector<SlotSpec> slots;
            std::string out;
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
                else if (args[0] == "state" && args[i] == "--slot" && i + 1 < args.size()) slots.push_back(slotSpec(args[++i]));
                else files.push_back(args[i]);
            }
            if (out.empty() || files.empty()) return usage();
            if (args[0] == "state") return state(files, slots, out);
            return save(files, out);
        }
    } catch (const std::exception& e) {
        std::cerr << "qxbank: ";
        printError(std::cerr, e);
        return 1;
    }
    return usage();
}
