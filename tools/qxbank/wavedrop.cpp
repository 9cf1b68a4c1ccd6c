#include "tools/qxbank/wavedrop.h"

#include <cctype>
#include <filesystem>

#include "sampler/automapper.h"
#include "sampler/droplayout.h"

namespace QXBank {

namespace {

constexpr int MiddleC = 60;

// "C4", "f#2", "Bb3": a note name with its octave, not a bare number.
bool noteName(const std::string& token, int octaveOffset) {
    if (token.empty() || !std::isalpha(static_cast<unsigned char>(token[0]))) return false;
    return ZEZuvu::Midi::Key(std::string_view(token), octaveOffset).value() >= 0;
}

} // namespace

int nameRoot(const QX::Wave& wave, int octaveOffset) {
    using Action = QX::AutoMapperOptions::TokenAction;
    // The mapper reads the name without its file's extension ("Piano_C4",
    // not "Piano_C4.wav"), so a wave named so stands in for the wave.
    auto named = KRLib::make_ref<QX::Wave>(wave);
    named->name = std::filesystem::path(wave.name).stem().string();
    QX::AutoMapperOptions options;
    options.useRoot = true;
    const std::vector<std::string> tokens = options.tokenize(named->name);
    // The last note name counts: "Strings_A2_C3_loud" was recorded at C3.
    for (std::size_t k = tokens.size(); k-- > 0;) {
        if (!noteName(tokens[k], octaveOffset)) continue;
        options.actions.assign(k, Action::Ignore);
        options.actions.push_back(Action::SetRootKey);
        break;
    }
    if (options.actions.empty()) return -1;
    const QX::MapSource source(named.get());
    const QX::RegionRef region = KRLib::make_ref<QX::Region>(source, QX::Mapping::Mode::Auto);
    const QX::AutoMapper::Result mapped = QX::AutoMapper(options, octaveOffset).remap({region});
    return mapped.first.empty() ? -1 : mapped.first.front()->root();
}

QX::ProgramSlotRef dropWaves(QX::Bank& bank, const std::vector<KRLib::Ref<QX::Wave>>& waves, const std::string& name,
                             const DropSettings& settings) {
    QX::MapSources sources;
    int sideBySide = MiddleC;
    for (const KRLib::Ref<QX::Wave>& wave : waves) {
        QX::MapSource source(wave.get());
        if (source.root.root < 0) source.root.root = std::int8_t(nameRoot(*wave, settings.octaveOffset));
        if (source.root.root < 0) source.root.root = std::int8_t(std::min(sideBySide++, 127));
        sources.push_back(source);
    }
    const QX::MapSources placed = QX::layout(sources, std::nullopt, false, settings.fixedKeyRange, false);

    auto program = KRLib::make_ref<QX::Program>();
    program->name = name;
    auto sound = KRLib::make_ref<QX::SoundParams>(std::string());
    auto group = KRLib::make_ref<QX::Group>(sound);
    for (const QX::MapSource& s : placed) group->regions.push_back(KRLib::make_ref<QX::Region>(s, QX::Mapping::Mode::Auto));
    program->sounds.push_back(sound);
    program->groups.push_back(group);
    for (const KRLib::Ref<QX::Wave>& wave : waves) wave->mapped_to(*program);
    bank.add(program);

    if (!bank.current || !bank.current->active()) {
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->name = name;
        bank.add(performance);
        bank.current = performance;
    }
    const auto& slots = bank.current->slots;
    const int channel = slots.empty() ? 0 : (int(slots.back()->channel) + 1) % 16;
    auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(channel), program, 0);
    bank.current->slots.push_back(slot);
    return slot;
}

} // namespace QXBank
