#include "sampler/settingsfile.h"

#include "foundation/ustring.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace QX {

namespace {

using Curve = ZEZuvu::Modulation::Curve::VelMapping;
namespace CurveShapes = ZEZuvu::Modulation::Curve;

constexpr char kGlobal[] = "Global";
constexpr char kControllers[] = "External Controllers";
constexpr char kAutomation[] = "Assignable Automation Parameters";
constexpr char kSettings[] = "Settings";
constexpr char kOutputs[] = "Outputs";
constexpr int kFirstCompatWithOffsets = 20101;

// An integer in the foundation's text form: "0x" hexadecimal, a leading "0"
// octal, else decimal; what follows the number is ignored.
long long settingsInteger(std::string const& text) { return KRLib::lexical_cast<long long>(text); }

std::int8_t lowSigned(long long v) { return std::int8_t(std::uint8_t(std::uint64_t(v) & 0xFF)); }
std::uint8_t lowUnsigned(long long v) { return std::uint8_t(std::uint64_t(v) & 0xFF); }

bool settingsBool(std::string const& text) { return KRLib::lexical_cast<bool>(text); }

std::string boolText(bool b) { return b ? "true" : "false"; }

// How one key of "Settings" reads and writes its field.
struct SettingsKey {
    const char* key;
    std::function<void(SettingsBase&, std::string const&)> read;
    std::function<std::string(SettingsBase const&)> write;
};

template <class F>
SettingsKey flagKey(const char* key, F SettingsBase::*field) {
    return {key, [field](SettingsBase& s, std::string const& t) { s.*field = settingsBool(t); },
            [field](SettingsBase const& s) { return boolText((s.*field).value()); }};
}

template <class E>
SettingsKey enumKey(const char* key, E SettingsBase::*field) {
    return {key, [field](SettingsBase& s, std::string const& t) { (s.*field).value(int(settingsInteger(t))); },
            [field](SettingsBase const& s) { return std::to_string((s.*field).value()); }};
}

// Integers whose read value is limited to the field's range.
template <class P>
SettingsKey limitedKey(const char* key, P SettingsBase::*field) {
    using T = typename P::value_type;
    return {key,
            [field](SettingsBase& s, std::string const& t) {
                const long long v = settingsInteger(t);
                s.*field = T(std::clamp<long long>(v, P::bounds::min, P::bounds::max));
            },
            [field](SettingsBase const& s) { return std::to_string(int((s.*field).value())); }};
}

// The low 8 bits as a signed number; a negative one becomes 0.
template <class P>
SettingsKey keyKey(const char* key, P SettingsBase::*field) {
    return {key,
            [field](SettingsBase& s, std::string const& t) {
                const std::int8_t v = lowSigned(settingsInteger(t));
                s.*field = std::int8_t(v < 0 ? 0 : v);
            },
            [field](SettingsBase const& s) { return std::to_string(int((s.*field).value())); }};
}

SettingsKey textKey(const char* key, std::string SettingsBase::*field) {
    return {key, [field](SettingsBase& s, std::string const& t) { s.*field = t; },
            [field](SettingsBase const& s) { return s.*field; }};
}

std::vector<SettingsKey> const& settingsKeys() {
    using S = SettingsBase;
    static const std::vector<SettingsKey> keys = {
        flagKey("SaveAllWavesInFXB", &S::saveAllWavesInFXB),
        flagKey("SaveWavesInProject", &S::saveWavesInProject),
        flagKey("UseLoadStoreProgress", &S::useLoadStoreProgress),
        flagKey("PreviewWaves", &S::previewWaves),
        flagKey("AutoplayWaves", &S::autoplayWaves),
        flagKey("AutoplayWavesInBrowser", &S::autoplayWavesInBrowser),
        flagKey("PreviewPrograms", &S::previewPrograms),
        flagKey("BankSaveCopyContent", &S::bankSaveCopyContent),
        flagKey("PerformanceSaveCopyContent", &S::performanceSaveCopyContent),
        flagKey("ProgramSaveCopyContent", &S::programSaveCopyContent),
        flagKey("MatrixSaveCopyContent", &S::matrixSaveCopyContent),
        flagKey("UsePlaces", &S::usePlaces),
        flagKey("AutoCreateSoundItems", &S::autoCreateSoundItems),
        enumKey("LoadExistingWaves", &S::loadExistingWaves),
        enumKey("LoadExistingPrograms", &S::loadExistingPrograms),
        enumKey("LoadExistingPerformances", &S::loadExistingPerformances),
        enumKey("LoadExistingWaveMatrices", &S::loadExistingWaveMatrices),
        enumKey("DragReplaceWaveToSampleList", &S::dragReplaceWaveToSampleList),
        enumKey("CopyLoopsWhenReplacingWave", &S::copyLoopsWhenReplacingWave),
        enumKey("UiSize", &S::uiSize),
        flagKey("EnableTooltips", &S::enableTooltips),
        limitedKey("UndoQueueSize", &S::undoQueueSize),
        keyKey("FixedKeyRange", &S::fixedKeyRange),
        flagKey("ForceFixedKeyMapping", &S::forceFixedKeyMapping),
        flagKey("EnableLayerPartitions", &S::enableLayerPartitions),
        flagKey("UseMIDINoteNames", &S::useMIDINoteNames),
        {"KnobMode",
         [](S& s, std::string const& t) {
             const std::int8_t v = lowSigned(settingsInteger(t));
             if (v < 0 || v > 2) throw std::out_of_range("Invalid knob mode " + t);
             s.knobMode = ZEZuvu::KnobMode(v);
         },
         [](S const& s) { return std::to_string(int(s.knobMode)); }},
        enumKey("MidiEditMode", &S::midiEditMode),
        enumKey("SampleFolder", &S::sampleFolder),
        keyKey("AutoMapLowKey", &S::autoMapLowKey),
        keyKey("AutoMapHighKey", &S::autoMapHighKey),
        enumKey("ProgramChangeMode", &S::programChangeMode),
        flagKey("UseBankSelect", &S::useBankSelect),
        flagKey("ShowProgramNumbers", &S::showProgramNumbers),
        enumKey("Quality", &S::quality),
        enumKey("RenderQuality", &S::renderQuality),
        enumKey("LoadOutputs", &S::loadOutputs),
        limitedKey("OctaveOffset", &S::octaveOffset),
        flagKey("MidiKeysAsNumbers", &S::midiKeysAsNumbers),
        flagKey("ShowNotifications", &S::showNotifications),
        textKey("Skin", &S::skin),
        flagKey("UseHardwareAcceleratedUI", &S::useHardwareAcceleratedUI),
        textKey("PeaksFolder", &S::peaksFolder),
        enumKey("PeaksInFolder", &S::peaksInFolder),
        enumKey("SampleFormat", &S::sampleFormat),
        flagKey("ShowKeymapperGrid", &S::showKeymapperGrid),
        {"RexDLLFailed", [](S& s, std::string const& t) { s.rexDLLFailed = KRLib::lexical_cast<std::uint32_t>(t); },
         [](S const& s) { return std::to_string(s.rexDLLFailed); }},
        {"SamplerMidiCC",
         [](S& s, std::string const& t) {
             const std::uint8_t v = lowUnsigned(settingsInteger(t));
             if (v > 127) throw std::out_of_range("Invalid controller " + t);
             s.samplerMidiCC = v;
         },
         [](S const& s) { return std::to_string(int(s.samplerMidiCC)); }},
        keyKey("SamplerMidiKey", &S::samplerMidiKey),
        {"SamplerMidiChannel",
         [](S& s, std::string const& t) {
             const std::uint8_t v = lowUnsigned(settingsInteger(t));
             if (v > 16) throw std::out_of_range("Invalid channel " + t);
             s.samplerMidiChannel = v;
         },
         [](S const& s) { return std::to_string(int(s.samplerMidiChannel)); }},
        limitedKey("PreviewVolume", &S::previewVolume),
        flagKey("AutoRemapOnDrop", &S::autoRemapOnDrop),
        {"DfdBufferSize", [](S& s, std::string const& t) { s.dfdBufferSize = KRLib::lexical_cast<std::uint64_t>(t); },
         [](S const& s) { return std::to_string(s.dfdBufferSize); }},
        flagKey("SkinFileVerified", &S::skinFileVerified),
        flagKey("AutoMapUseRoot", &S::autoMapUseRoot),
        flagKey("IgnoreWavefileLoopRepeats", &S::ignoreWavefileLoopRepeats),
    };
    return keys;
}

// Exactly one of the fifteen shape names.
int parseShape(std::string const& text) {
    for (int i = 0; i < CurveShapes::ShapeCount; ++i) {
        std::ostringstream name;
        name << CurveShapes::Shape(i);
        if (name.str() == text) return i;
    }
    throw std::invalid_argument("Could not match input: " + text);
}

std::string shapeName(int shape) {
    std::ostringstream name;
    name << CurveShapes::Shape(shape);
    return name.str();
}

// Integers separated by commas and/or blanks, each in the integer text form.
std::vector<signed char> parseSteps(std::string const& text) {
    std::vector<signed char> steps;
    std::size_t i = 0;
    auto separator = [&](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        if (i == text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        steps.push_back(signed(lowSigned(settingsInteger(text.substr(i, end - i)))));
        i = end;
    }
    return steps;
}

} // namespace

Settings::Impl::Impl(KRLib::FS::Filename f) : file(std::move(f)) {
    // A user without a writable home still gets an instance: the settings
    // then live in memory, and the log says where they could not go.
    if (!bind()) logger.error("Settings are kept in memory only: {}", failure);
}

bool Settings::Impl::bind() {
    try {
        ini = KRLib::IniFile(file);
        failure.clear();
        return true;
    } catch (std::exception const& e) {
        failure = "could not create " + file.path() + ": " + e.what();
        return false;
    }
}

void Settings::Impl::save(Settings const& s) {
    if (!ini.file() && !bind()) {
        logger.error("Could not save settings: {}", failure);
        throw std::runtime_error("Could not save settings: " + failure);
    }
    ini.clear();
    ini.put(kGlobal, "Compat", std::to_string(current_compat_index));
    for (std::size_t n = 0; n < s.places.size(); ++n) {
        Place const& p = *s.places[n];
        ini.put(kGlobal, {"URL", n}, p.url().str());
        if (!p.alias.empty()) ini.put(kGlobal, {"Alias", n}, p.alias);
    }
    ini.put(kGlobal, "NumPaths", std::to_string(s.places.size()));
    for (std::size_t n = 0; n < kExternalControls; ++n) {
        auto const& c = s.externalControls[n];
        if (c.ctrl == 128) continue;
        ini.put(kControllers, {"XCtrl", n}, std::to_string(int(c.ctrl)));
        ini.put(kControllers, {"XCtrlOffset", n}, std::to_string(int(std::int8_t(c.offset))));
    }
    // Offsets are stored in percent, the scale the reader has always used.
    for (std::size_t n = 0; n < kAutomationOffsets; ++n) {
        const float v = s.automationOffsets[n].value();
        if (v != 0) ini.put(kAutomation, {"AutoParam", n}, ZEZuvu::text::general(double(v) * 100, 6));
    }
    for (auto const& k : settingsKeys()) ini.put(kSettings, k.key, k.write(s));
    for (std::size_t n = 0; n < s.outputModes.size(); ++n)
        ini.put(kOutputs, {"Output", n}, std::to_string(ZEZuvu::AudioPlugin::num_pins(s.outputModes[n])));
    Curve const* curve = s.velocityCurve ? s.velocityCurve.get() : Curve::linear();
    ini.put(kGlobal, "Velocity Curve", shapeName(curve->shape));
    if (curve->shape == CurveShapes::User) {
        std::string list;
        for (signed char v : curve->steps()) list += std::to_string(int(v)) + ",";
        ini.put(kGlobal, "Velocity Curve Steps", list);
    }
    try {
        ini.flush();
    } catch (std::exception const& e) {
        failure = e.what();
        logger.error("Could not save settings: {}", failure);
        throw;
    }
    failure.clear();
}

void Settings::Impl::load(Settings& s) {
    // Each entry reads on its own: one that does not read is skipped, so a
    // damaged file can never keep the instance from opening.
    auto guarded = [this](std::string const& section, std::string const& key, auto&& apply) {
        auto text = ini.get(section, key);
        if (!text) return false;
        try {
            apply(*text);
            return true;
        } catch (KRLib::bad_lexical_cast const&) {
            logger.warn("Skipped {} {}: cannot read \"{}\"", section, key, *text);
        } catch (std::exception const& e) {
            logger.warn("Skipped {} {}: {}", section, key, e.what());
        }
        return false;
    };

    s.places.clear();
    std::optional<long long> compat;
    guarded(kGlobal, "Compat", [&](std::string const& t) { compat = settingsInteger(t); });
    unsigned long long numPaths = 0;
    guarded(kGlobal, "NumPaths", [&](std::string const& t) { numPaths = KRLib::lexical_cast<unsigned>(t); });
    while (s.places.size() < numPaths) {
        const std::size_t n = s.places.size();
        auto url = ini.get(kGlobal, {"URL", n});
        auto path = ini.get(kGlobal, {"Path", n});
        auto alias = ini.get(kGlobal, {"Alias", n});
        if (!url && !path) break;
        try {
            auto item = url ? KRLib::VFS::open(KRLib::URL(*url)) : KRLib::VFS::open(std::string_view(*path));
            s.places.push_back(KRLib::make_ref<Place>(std::move(item), alias ? *alias : std::string()));
        } catch (std::exception const& e) {
            logger.warn("Stopped reading places at {}: {}", n, e.what());
            break;
        }
    }

    for (std::size_t n = 0; n < kExternalControls; ++n) {
        auto& c = s.externalControls[n];
        c = {};
        guarded(kControllers, KRLib::IniFile::Key("XCtrl", n).text(),
                [&](std::string const& t) { c.ctrl = lowUnsigned(KRLib::lexical_cast<unsigned long long>(t)); });
        guarded(kControllers, KRLib::IniFile::Key("XCtrlOffset", n).text(),
                [&](std::string const& t) { c.offset = lowUnsigned(settingsInteger(t)); });
    }

    if (!compat || *compat >= kFirstCompatWithOffsets) {
        for (std::size_t n = 0; n < kAutomationOffsets; ++n) {
            auto& offset = s.automationOffsets[n];
            offset = 0;
            guarded(kAutomation, KRLib::IniFile::Key("AutoParam", n).text(), [&](std::string const& t) {
                const float v = KRLib::lexical_cast<float>(t) / 100;
                if (!std::isfinite(v)) throw std::invalid_argument("not a number");
                offset = v;
            });
        }
    }

    guarded(kSettings, "Interpolation", [&](std::string const& t) { s.quality.value(int(settingsInteger(t))); });
    guarded(kSettings, "RenderInterpolation",
            [&](std::string const& t) { s.renderQuality.value(int(settingsInteger(t))); });
    for (auto const& k : settingsKeys()) guarded(kSettings, k.key, [&](std::string const& t) { k.read(s, t); });
    guarded(kSettings, "LoadExistingWaveMatrixes",
            [&](std::string const& t) { s.loadExistingWaveMatrices.value(int(settingsInteger(t))); });

    int shape = CurveShapes::Linear;
    guarded(kGlobal, "Velocity Curve", [&](std::string const& t) { shape = parseShape(t); });
    auto curve = KRLib::make_ref<Curve>(shape);
    if (shape == CurveShapes::User)
        guarded(kGlobal, "Velocity Curve Steps", [&](std::string const& t) {
            auto steps = parseSteps(t);
            if (!steps.empty()) curve->load_steps(steps);
        });
    s.velocityCurve = curve;

    for (std::size_t n = 0; n < s.outputModes.size(); ++n)
        guarded(kOutputs, KRLib::IniFile::Key("Output", n).text(), [&](std::string const& t) {
            const std::uint8_t count = lowUnsigned(KRLib::lexical_cast<unsigned long long>(t));
            if (count != 0) s.outputModes[n] = ZEZuvu::AudioPlugin::make_busmode(count);
        });
}

} // namespace QX
