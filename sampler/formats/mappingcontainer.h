#pragma once
// What the program and wave-matrix readers share: a scratch item of the
// kind, the "wave" elements that list the document's waves with its edits
// of their markers and loops, and the mapping attributes of each region or
// cell.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sampler/formats/enumtext.h"
#include "sampler/formats/parser.h"

namespace QX {

template <class T>
class TBase : public Parser::Base {
public:
    LoadResult parse(Parser& parser, ZEZuvu::SoundItem item, KRLib::IO::InStream& in) override {
        item_ = T(item);
        run(parser, in);
        KRLib::Ref<T> made = KRLib::make_ref<T>(std::move(item_));
        item_ = T();
        cleanup();
        return made;
    }
    // The compatibility index stays at the document's number: the state
    // being restored reads it after the document.
    void cleanup() override { item_ = T(); }

protected:
    T item_;
};

template <class T, class M>
class MappingContainer : public TBase<T> {
protected:
    // One "wave" element (or wave-matrix reference) being read.
    struct Winfo {
        std::string id;
        std::string path;
        std::optional<std::int8_t> root;
        std::optional<std::int8_t> fine;
        std::optional<std::uint32_t> start;
        std::optional<std::uint32_t> end;
        std::optional<float> tempo;
        ZEZuvu::Wave::Loop loop;
        std::vector<ZEZuvu::Wave::Loop> loops;
        // The wave has none of its file's loops.
        bool noLoops = false;
    };

    // CONTAINER and ELEMENT as qualified names: "qx:program", "qx:region".
    MappingContainer(const std::string& container, const std::string& element) {
        KRLib::XML::HandlerImpl& h = *this->handlers_;
        h.attribute("*/qx:wave/@qx:id|*/qx:wavematrix/@qx:id", [this](const std::string& t) { wave_.id = t; });
        h.attribute("*/qx:wave/@qx:path|*/qx:wavematrix/@qx:path", [this](const std::string& t) { wave_.path = t; });
        h.attribute("*/qx:wave/@qx:start", [this](const std::string& t) { wave_.start = read<Forms::Frame>(t); });
        h.attribute("*/qx:wave/@qx:end", [this](const std::string& t) { wave_.end = read<Forms::Frame>(t); });
        h.attribute("*/qx:wave/@qx:tempo", [this](const std::string& t) { wave_.tempo = read<Forms::Tempo>(t); });
        h.attribute("*/qx:wave/@qx:root", [this](const std::string& t) { wave_.root = read<Forms::RootKey>(t); });
        h.attribute("*/qx:wave/@qx:fine", [this](const std::string& t) { wave_.fine = read<Forms::Fine>(t); });
        h.attribute("*/qx:wave/@qx:no-loops", [this](const std::string& t) { wave_.noLoops = read<Forms::Flag>(t); });
        h.attribute("*/qx:loop/@qx:start", [this](const std::string& t) { wave_.loop.start = read<Forms::Frame>(t); });
        h.attribute("*/qx:loop/@qx:end", [this](const std::string& t) { wave_.loop.end = read<Forms::Frame>(t); });
        h.attribute("*/qx:loop/@qx:name", [this](const std::string& t) { wave_.loop.name = t; });
        h.attribute("*/qx:loop/@qx:xfade", [this](const std::string& t) { wave_.loop.xfade = read<Forms::Frame>(t); });
        h.attribute("*/qx:loop/@qx:repeat", [this](const std::string& t) { wave_.loop.repeat = read<Forms::Frame>(t); });
        h.attribute("*/qx:loop/@qx:mode", [this](const std::string& t) {
            wave_.loop.mode = ZEZuvu::Wave::LoopBase::checkMode(read_enum(loop_mode_table(), t));
        });
        h.endElement("qx:loop", [this] {
            wave_.loops.push_back(wave_.loop);
            wave_.loop = ZEZuvu::Wave::Loop();
        });
        h.endElement("qx:wave", [this] { endWave(); });
        h.endElement("/" + container + "/qx:wavematrix", [this] { endMatrix(); });

        h.attribute("*/@qx:wave", [this](const std::string& t) { mapping_.wave(lookup(waves_, t)); });
        h.attribute("*/@qx:matrix", [this](const std::string& t) { mapping_.matrix(lookup(matrices_, t)); });
        h.attribute("*/@qx:loop", [this](const std::string& t) { mapping_.loop(std::size_t(read_number<long long>(t))); });
        h.attribute("*/" + element + "/@qx:release",
                    [this](const std::string& t) { mapping_.release(std::size_t(read_number<long long>(t))); });
        h.attribute("*/" + element + "/@qx:root", [this](const std::string& t) { mapping_.root(read<Forms::RootKey>(t)); });
        h.attribute("*/" + element + "/@qx:fine", [this](const std::string& t) { mapping_.fine(read<Forms::Fine>(t)); });
        h.attribute("*/" + element + "/@qx:shift", [this](const std::string& t) { mapping_.shift = read<Forms::Semitones>(t); });
        h.attribute("*/" + element + "/@qx:tune", [this](const std::string& t) { mapping_.tune = read<Forms::Fine>(t); });
        h.attribute("*/@qx:attenuation", [this](const std::string& t) { mapping_.attenuation = read<Forms::Attenuation>(t); });
        h.attribute("*/" + element + "/@qx:pan", [this](const std::string& t) { mapping_.pan = read<Forms::Bipolar>(t); });
        h.attribute("*/" + element + "/@qx:mode",
                    [this](const std::string& t) { pendingMode_ = read_enum_as<Mapping::Mode>(Mapping::mode_table(), t); });
        h.endElement(element, [this] { endMapping(); });
        resetTables();
    }

    virtual void add_mapping(M mapping) = 0;

    void cleanup() override {
        TBase<T>::cleanup();
        wave_ = Winfo();
        mapping_ = M();
        pendingMode_ = Mapping::Mode::Auto;
        resetTables();
    }

    void endMapping() {
        mapping_.storedMode(pendingMode_);
        pendingMode_ = Mapping::Mode::Auto;
        mapping_.normalize(this->older());
        M done = mapping_;
        mapping_ = M();
        add_mapping(std::move(done));
    }

    M mapping_;
    Mapping::Mode pendingMode_ = Mapping::Mode::Auto;

private:
    template <class I>
    static KRLib::Ref<I> lookup(const std::unordered_map<std::string, KRLib::Ref<I>>& table, const std::string& id) {
        try {
            return table.at(id);
        } catch (...) {
            if constexpr (std::is_same_v<I, Wave>)
                std::throw_with_nested(std::runtime_error("No such wave: " + id));
            else
                throw;
        }
    }

    void resetTables() {
        waves_ = {{"<none>", Wave::none()}, {"", Wave::none()}};
        matrices_ = {{"<none>", WaveMatrix::none()}, {"", WaveMatrix::none()}};
    }

    // The document's edits apply to a wave nobody has edited yet; the item
    // then keeps its own view of the wave's markers and loops. A wave that
    // already holds what the document says of it (an instance's state keeps
    // the wave's own description beside the document) is mapped as it is,
    // so the item does not count as changed through it.
    void endWave() {
        KRLib::Ref<Wave> wave = this->template load<Wave>(Bank::Item::Wave, wave_.path, Wave::none());
        if (wave->active()) {
            ZEZuvu::Wave::DataInfo& info = wave->info();
            const ZEZuvu::Wave::Info& file = wave->waveFile().info();
            // A description written for a longer take of the wave (one cut
            // since, or a file that changed) keeps to the frames the wave
            // has, as a state's does: a loop past its end would play outside
            // the data, and the next save would drop it unasked.
            auto describe = [this](ZEZuvu::Wave::DataInfo& described) {
                if (wave_.start) described.start = *wave_.start;
                if (wave_.end) described.end = *wave_.end;
                if (wave_.root) described.root = *wave_.root;
                if (wave_.fine) described.fine = *wave_.fine;
                if (wave_.tempo) described.tempo = *wave_.tempo;
                if (!wave_.loops.empty()) described.loops = wave_.loops;
                else if (wave_.noLoops) described.loops.clear();
                described.clampToFrames();
            };
            ZEZuvu::Wave::DataInfo described = info;
            static_cast<ZEZuvu::Wave::Info&>(described) = file;
            describe(described);
            if (info == file) {
                // The engine reads the loops of a wave it plays as it renders.
                this->loader().alter([&] { describe(info); });
                if (info != file) reloadEarlierUsers(*wave);
            }
            if (info == described && info != file) wave->mapped_to(this->item_);
        }
        waves_[wave_.id] = wave;
        wave_ = Winfo();
    }

    // A document read before this one in the same load may play the wave as
    // its file has it: its regions and cells loaded their heads from the
    // file's start, and would play from there while the wave starts where
    // this document has it (and a restored state plays them from there).
    void reloadEarlierUsers(const Wave& wave) {
        const Bank& bank = this->loader().bank();
        auto plays = [&wave](const Mapping& m) { return m.type() == Mapping::WaveType && m.wave().get() == &wave; };
        for (const ProgramRef& program : bank.programs)
            for (const GroupRef& group : program->groups)
                for (const RegionRef& region : group->regions)
                    if (plays(*region)) region->initBuffer();
        for (const auto& matrix : bank.matrices)
            if (std::any_of(matrix->cells().begin(), matrix->cells().end(), plays)) matrix->initializeBuffers();
    }

    void endMatrix() {
        matrices_[wave_.id] = this->template load<WaveMatrix>(Bank::Item::WaveMatrix, wave_.path, WaveMatrix::none());
        wave_ = Winfo();
    }

    Winfo wave_;
    std::unordered_map<std::string, KRLib::Ref<Wave>> waves_;
    std::unordered_map<std::string, KRLib::Ref<WaveMatrix>> matrices_;
};

} // namespace QX
