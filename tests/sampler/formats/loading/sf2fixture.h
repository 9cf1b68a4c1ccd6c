/*
 * Turns plain C++ descriptions of a font into the bytes of a RIFF file held in memory. build()
 * fills one Bytes buffer per record table, wraps each as a chunk, nests those in three LIST chunks
 * and puts them all under one RIFF header. Records point at each other by running index, so the
 * order of samples, instruments and zones in a FontSpec is the numbering that generators refer to.
 * No index is checked, which lets a test write a font with bad references.
 */
#pragma once
// Small SoundFont 2 files written by the tests: samples of int16 frames,
// instruments and presets as generator lists, in the published layout.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sf2fixture {

struct Gen {
    std::uint16_t oper;
    std::uint16_t amount;
};
// Packs both ends into one amount, low end in the low byte: range(43, 60, 72) gives 60 + 72 * 256
// = 18492. Both ends must fit in 0 to 255.
inline Gen range(std::uint16_t oper, int lo, int hi) { return Gen{oper, std::uint16_t(lo | (hi << 8))}; }

struct SampleSpec {
    std::string name;
    std::vector<std::int16_t> frames;
    std::uint32_t rate = 44100;
    std::uint8_t pitch = 60;
    std::int8_t correction = 0;
    std::uint32_t loopStart = 0, loopEnd = 0; // relative to the sample's start
    std::uint16_t type = 1;
    std::uint16_t link = 0;
};
struct Zone {
    std::vector<Gen> gens;
};
struct InstrumentSpec {
    std::string name;
    std::vector<Zone> zones;
};
struct PresetSpec {
    std::string name;
    std::uint16_t number = 0, bank = 0;
    std::vector<Zone> zones;
};
struct FontSpec {
    std::vector<SampleSpec> samples;
    std::vector<InstrumentSpec> instruments;
    std::vector<PresetSpec> presets;
    std::uint16_t major = 2;
};

class Bytes {
public:
    void u8(std::uint8_t v) { data.push_back(char(v)); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)), u8(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16)); }
    void id(const char* four) { data.append(four, 4); }
    // A name field is exactly 20 bytes: longer names are cut, shorter ones filled with zeros. A
    // name of 20 or more characters therefore has no terminating zero.
    void name(const std::string& n) {
        std::string f = n.substr(0, 20);
        f.resize(20, '\0');
        data += f;
    }
    // The size field counts the payload without the pad byte; the pad only keeps the next chunk on
    // an even offset.
    void chunk(const char* four, const std::string& payload) {
        id(four);
        u32(std::uint32_t(payload.size()));
        data += payload;
        if (payload.size() & 1) u8(0);
    }
    void list(const char* type, const std::string& body) { chunk("LIST", std::string(type, 4) + body); }
    std::string data;
};

// The file's bytes; sample headers get start and end in one shared data
// chunk, each followed by 46 zero frames as the standard asks.
inline std::string build(const FontSpec& spec) {
    Bytes smpl, shdr, phdr, pbag, pgen, inst, ibag, igen, pmod, imod;
    // Counts frames, not bytes. After a first sample of 2000 frames the next one starts at 2046.
    std::uint32_t at = 0;
    for (const SampleSpec& s : spec.samples) {
        for (std::int16_t v : s.frames) smpl.u16(std::uint16_t(v));
        for (int i = 0; i < 46; ++i) smpl.u16(0);
        shdr.name(s.name);
        shdr.u32(at);
        shdr.u32(at + std::uint32_t(s.frames.size()));
        shdr.u32(at + s.loopStart);
        shdr.u32(at + s.loopEnd);
        shdr.u32(s.rate);
        shdr.u8(s.pitch);
        shdr.u8(std::uint8_t(s.correction));
        shdr.u16(s.link);
        shdr.u16(s.type);
        at += std::uint32_t(s.frames.size()) + 46;
    }
    shdr.name("EOS");
    for (int i = 0; i < 26; ++i) shdr.u8(0);

    std::uint16_t bag = 0, gen = 0;
    for (const InstrumentSpec& in : spec.instruments) {
        inst.name(in.name);
        inst.u16(bag);
        for (const Zone& z : in.zones) {
            // The generator index is stored before the zone's own generators are counted, so a
            // zone ends where the next record begins.
            ibag.u16(gen), ibag.u16(0), ++bag;
            for (const Gen& g : z.gens) igen.u16(g.oper), igen.u16(g.amount), ++gen;
        }
    }
    // The closing records carry the final counts; without them the last instrument and the last
    // zone would have no end.
    inst.name("EOI"), inst.u16(bag);
    ibag.u16(gen), ibag.u16(0);
    igen.u32(0);
    // Presets index their own pbag and pgen tables, so both counters start again at zero.
    bag = gen = 0;
    for (const PresetSpec& p : spec.presets) {
        phdr.name(p.name);
        phdr.u16(p.number), phdr.u16(p.bank), phdr.u16(bag);
        phdr.u32(0), phdr.u32(0), phdr.u32(0);
        for (const Zone& z : p.zones) {
            pbag.u16(gen), pbag.u16(0), ++bag;
            for (const Gen& g : z.gens) pgen.u16(g.oper), pgen.u16(g.amount), ++gen;
        }
    }
    phdr.name("EOP"), phdr.u16(0), phdr.u16(0), phdr.u16(bag), phdr.u32(0), phdr.u32(0), phdr.u32(0);
    pbag.u16(gen), pbag.u16(0);
    pgen.u32(0);
    for (int i = 0; i < 10; ++i) pmod.u8(0), imod.u8(0);

    Bytes info;
    Bytes ifil;
    ifil.u16(spec.major), ifil.u16(1);
    info.chunk("ifil", ifil.data);
    info.chunk("INAM", std::string("Test\0", 6));
    Bytes sdta;
    sdta.chunk("smpl", smpl.data);
    Bytes pdta;
    pdta.chunk("phdr", phdr.data);
    pdta.chunk("pbag", pbag.data);
    pdta.chunk("pmod", pmod.data);
    pdta.chunk("pgen", pgen.data);
    pdta.chunk("inst", inst.data);
    pdta.chunk("ibag", ibag.data);
    pdta.chunk("imod", imod.data);
    pdta.chunk("igen", igen.data);
    pdta.chunk("shdr", shdr.data);
    Bytes body;
    body.list("INFO", info.data);
    body.list("sdta", sdta.data);
    body.list("pdta", pdta.data);
    Bytes file;
    file.chunk("RIFF", std::string("sfbk", 4) + body.data);
    return file.data;
}

// The cycle is a length in frames, not a frequency: sine(800, 40.0) peaks at frame 10 with 16000.
// Amplitudes above 32767 would not fit the cast.
inline std::vector<std::int16_t> sine(std::size_t frames, double cycle, double amplitude = 16000.0) {
    std::vector<std::int16_t> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = std::int16_t(amplitude * __builtin_sin(6.283185307179586 * double(i) / cycle));
    return v;
}

} // namespace sf2fixture
