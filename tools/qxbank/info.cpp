/*
 * Writes plain-text listings to a stream, one for a bank and one for a SoundFont that
 * printSoundFont opens itself from its URL. For a bank, print goes through performances, programs,
 * wave matrices and waves in that order, each section led by its count, and hands programs and
 * waves to printProgram and printWave. Deeper indentation marks what belongs to the line above.
 */
#include "tools/qxbank/info.h"

#include "sampler/formats/soundfont.h"
#include "sampler/model.h"

namespace QXBank {

namespace {

void printWave(std::ostream& out, const QX::Wave& wave) {
    const auto& info = wave.info();
    out << "  wave \"" << wave.name << "\" rate " << info.rate << " frames " << info.frames << " channels "
        << int(info.channels) << " root " << int(info.root);
    // The mode is used directly as an index into ModeNames, so each mode a loop can hold needs an
    // entry there.
    for (const auto& loop : info.loops)
        out << " loop " << loop.start << "-" << loop.end << " " << ZEZuvu::Wave::LoopBase::ModeNames[loop.mode];
    out << "\n";
}

void printProgram(std::ostream& out, const QX::Program& program) {
    out << "  program \"" << program.name << "\" groups " << program.groups.size() << " sounds "
        << program.sounds.size() << "\n";
    for (const QX::SoundParamsRef& sound : program.sounds)
        out << "    sound \"" << sound->name << "\" release " << sound->aeg.times[3].value() << " ms\n";
    for (const QX::GroupRef& g : program.groups) {
        out << "    group \"" << g->name << "\" regions " << g->regions.size() << "\n";
        for (const QX::RegionRef& r : g->regions) {
            out << "      region keys " << int(r->bounds.lowKey) << "-" << int(r->bounds.highKey) << " velocities "
                << int(r->bounds.lowVel) << "-" << int(r->bounds.highVel) << " root " << r->root();
            // The wave is tested for null before active() is asked; a region without an active
            // wave still gets its line, ended without a wave name.
            if (r->wave() && r->wave()->active()) out << " wave \"" << r->wave()->name << "\"";
            out << "\n";
        }
    }
}

} // namespace

void print(std::ostream& out, const QX::Bank& bank) {
    out << "performances " << bank.performances.size() << "\n";
    for (const QX::PerformanceRef& p : bank.performances) {
        out << "  performance \"" << p->name << "\"" << (p == bank.current ? " (current)" : "") << "\n";
        // Omni is tested first because it prints as a word; other channels are stored from zero
        // and shown from one, so 0 prints as 1 and 15 as 16. A slot may have no program.
        for (const QX::ProgramSlotRef& s : p->slots)
            out << "    slot channel "
                << (s->channel == ZEZuvu::Midi::Omni ? std::string("omni") : std::to_string(int(s->channel) + 1))
                << " program \""
                << (s->program ? s->program->name : std::string("<none>")) << "\"\n";
    }
    out << "programs " << bank.programs.size() << "\n";
    for (const QX::ProgramRef& p : bank.programs) printProgram(out, *p);
    out << "wave matrices " << bank.matrices.size() << "\n";
    for (const auto& m : bank.matrices)
        out << "  matrix \"" << m->name << "\" " << m->columns() << "x" << m->rows() << "\n";
    out << "waves " << bank.waves.size() << "\n";
    for (const auto& w : bank.waves) printWave(out, *w);
}

void printSoundFont(std::ostream& out, const KRLib::URL& url) {
    const QX::SoundFont font(url);
    out << "presets " << font.presets().size() << "\n";
    for (const auto& p : font.presets()) out << "  preset " << p.bank << " " << p.number << " \"" << p.name << "\"\n";
    const auto instruments = font.instruments();
    out << "instruments " << instruments.size() << "\n";
    for (const auto& i : instruments) out << "  instrument \"" << i.name << "\"\n";
    const auto headers = font.headers();
    out << "samples " << headers.size() << "\n";
    // Loop points and length are printed relative to the sample's start: start 1000, loopStart
    // 1200, loopEnd 1900 and end 2000 give "loop 200-900 frames 1000".
    for (const auto& h : headers)
        out << "  sample \"" << h.name << "\" rate " << h.rate << " loop " << h.loopStart - h.start << "-"
            << h.loopEnd - h.start << " frames " << h.end - h.start << "\n";
}

} // namespace QXBank
