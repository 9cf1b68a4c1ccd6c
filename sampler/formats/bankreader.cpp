// The bank document reader: settings, external controllers, automation
// offsets and outputs go into the loader's bank; every listed item is
// loaded through the loader, which adds it to that bank.
#include "sampler/formats/enumtext.h"
#include "sampler/formats/readers.h"

namespace QX {

namespace bankreader_detail {

// Documents before this version counted automation parameters from 64.
constexpr int ShiftedAutomation = 20101;

// Attribute handlers only collect values in the members; the handler for an element's end applies
// them to the loader's bank and clears what it used. An element may therefore give its attributes
// in any order, and one left out takes its default instead of the previous element's value.
class BankReader final : public Parser::Base {
public:
    BankReader() {
        mapNamespaces(Kind::bank, {"1.0", "2.0", "3.0"});
        KRLib::XML::HandlerImpl& h = *handlers_;
        // Either name sets the quality; if a root carries both, the one handled last wins.
        h.attribute("/qx:bank/@qx:interpolation|/qx:bank/@qx:quality",
                    [this](const std::string& t) { quality_ = read_quality(t); });
        h.attribute("/qx:bank/qx:xctrl/@qx:ctrl", [this](const std::string& t) { xctrl_.ctrl = std::uint8_t(read_ctrl(t)); });
        h.attribute("/qx:bank/qx:xctrl/@qx:offset", [this](const std::string& t) {
            // Clamped before narrowing: 200 becomes 127, where the bare cast would wrap it to -56.
            xctrl_.offset = std::int8_t(std::clamp(read_number<int>(t), -128, 127));
        });
        h.endElement("/qx:bank/qx:xctrl", [this] {
            Bank& bank = loader().bank();
            // Controllers are matched by position: the n-th element fills the n-th slot. The
            // bank's list is not grown here, so elements beyond its size are counted and dropped.
            if (xctrlCount_ < bank.xctrl.size()) bank.xctrl[xctrlCount_] = xctrl_;
            ++xctrlCount_;
            xctrl_ = XControl();
        });
        h.attribute("/qx:bank/qx:midi/@qx:program-change-mode", [this](const std::string& t) {
            params_.programChangeMode = read_enum_as<ProgChangeMode>(prog_change_mode_table(), t);
        });
        h.attribute("/qx:bank/qx:midi/@qx:use-bank-select",
                    [this](const std::string& t) { params_.useBankSelect = read<Forms::Flag>(t); });
        h.attribute("/qx:bank/qx:automation/@qx:param", [this](const std::string& t) { automationParam_ = t; });
        h.attribute("/qx:bank/qx:automation/@qx:offset",
                    [this](const std::string& t) { automationOffset_ = read<Forms::Unit>(t); });
        h.endElement("/qx:bank/qx:automation", [this] { applyAutomation(); });
        h.attribute("/qx:bank/qx:output/@qx:name", [this](const std::string& t) { output_ = read<Forms::Bus>(t); });
        h.attribute("/qx:bank/qx:output/@qx:stereo", [this](const std::string& t) { stereo_ = read<Forms::Flag>(t); });
        h.endElement("/qx:bank/qx:output", [this] { applyOutput(); });
        // One handler serves the paths of all four item kinds; the text waits in path_ until the
        // item's end handler takes it.
        h.attribute("*/@qx:path", [this](const std::string& t) { path_ = t; });
        h.attribute("*/@qx:active", [this](const std::string& t) { active_ = read<Forms::Flag>(t); });
        h.endElement("/qx:bank/qx:wave", [this] { load<Wave>(Bank::Item::Wave, take(), Wave::none()); });
        h.endElement("/qx:bank/qx:wavematrix",
                     [this] { load<WaveMatrix>(Bank::Item::WaveMatrix, take(), WaveMatrix::none()); });
        h.endElement("/qx:bank/qx:program", [this] { load<Program>(Bank::Item::Program, take(), Program::none()); });
        h.endElement("/qx:bank/qx:performance", [this] {
            const PerformanceRef p = load<Performance>(Bank::Item::Performance, take(), Performance::none());
            // A performance that failed to load leaves the current one alone.
            if (active_ && p->active()) loader().bank().current = p;
            active_ = false;
        });
        h.endElement("/qx:bank", [this] { finish(); });
        reset();
    }

    // Fills the loader's bank in place, so the result is empty. The reset before the run matters
    // as well as the cleanup after it: a run that throws does not get as far as that cleanup.
    LoadResult parse(Parser& parser, ZEZuvu::SoundItem item, KRLib::IO::InStream& in) override {
        // A bank is known by its file's name, as the saver names it.
        if (item.isFile()) item.name = std::string(item.file().name());
        static_cast<ZEZuvu::SoundItem&>(parser.loader().bank()) = item;
        reset();
        run(parser, in);
        cleanup();
        return LoadResult();
    }

    void cleanup() override {
        Parser::Base::cleanup();
        reset();
    }

private:
    // Nothing carries over from one bank document to the next.
    void reset() {
        quality_ = Quality::Default;
        params_ = BankParams();
        xctrl_ = XControl();
        xctrlCount_ = 0;
        automationParam_.clear();
        automationOffset_ = 0;
        output_ = -1;
        stereo_ = false;
        path_.clear();
        active_ = false;
    }

    // Empties path_ as it hands the text over, so an item without a path cannot load the previous
    // item's file again.
    std::string take() { return std::exchange(path_, std::string()); }

    // Written as a source name ("Param 05"); older banks wrote the plain
    // position, which reads the same.
    void applyAutomation() {
        // Text made only of digits is the position itself and is never shifted. Any other text is
        // read as a source and counted from Param0: the source five after it gives 5, or 69 in a
        // document older than version 20101. The check for empty text is needed because a search
        // for a non-digit finds none there either.
        const std::string text = std::exchange(automationParam_, std::string());
        int position = 0;
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
            position = read_number<int>(text);
        } else {
            const int source = int(read_source(text));
            const int first = int(Modulation::Source::Param0);
            // Sources outside the parameter range, such as one that comes before Param0, are
            // refused.
            if (source < first || source >= first + Modulation::ParamCount) throw std::invalid_argument(text);
            position = source - first + (version() < ShiftedAutomation ? 64 : 0);
        }
        // The shift can carry a position past the end, and a plain number is not checked before
        // this; at() throws std::out_of_range for both.
        loader().bank().automationOffsets.at(std::size_t(position)) = std::exchange(automationOffset_, 0.f);
    }

    void applyOutput() {
        std::vector<ZEZuvu::BusMode>& outputs = loader().bank().outputs;
        const int position = std::exchange(output_, -1);
        if (position < 0) return;
        // Outputs may come in any order or with gaps: output 3 on an empty list makes four
        // entries, the first three mono. The list never shrinks here.
        if (outputs.size() <= std::size_t(position)) outputs.resize(std::size_t(position) + 1, ZEZuvu::BusMode::Mono);
        outputs[std::size_t(position)] = std::exchange(stereo_, false) ? ZEZuvu::BusMode::Stereo : ZEZuvu::BusMode::Mono;
    }

    // Runs at the root's end, when the items have been loaded. Quality and program-change settings
    // reach the bank only here, so a document that fails earlier leaves the bank's own in place,
    // while controllers, automation offsets and outputs already read stay applied.
    void finish() {
        Bank& bank = loader().bank();
        if (!bank.current || !bank.current->active()) {
            // Without an active current performance the first listed one is taken, even if it is a
            // placeholder; with none listed, current stays as it was.
            if (!bank.performances.empty()) bank.current = bank.performances.front();
        }
        bank.quality = quality_;
        bank.programChangeMode = params_.programChangeMode;
        bank.useBankSelect = params_.useBankSelect;
    }

    Quality quality_ = Quality::Default;
    BankParams params_;
    XControl xctrl_;
    std::size_t xctrlCount_ = 0;
    std::string automationParam_;
    float automationOffset_ = 0;
    // -1 means that the element named no output, and applyOutput() then leaves the list alone.
    int output_ = -1;
    bool stereo_ = false;
    std::string path_;
    bool active_ = false;
};

} // namespace bankreader_detail

std::unique_ptr<Parser::Base> make_bank_reader() { return std::make_unique<bankreader_detail::BankReader>(); }

} // namespace QX
