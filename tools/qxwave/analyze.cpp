#include "tools/qxwave/analyze.h"

#include "plugin/wave/analysis.h"
#include "plugin/wave/loopdetect.h"

namespace QXWave {

namespace {
// Windows the pitch estimate averages over.
constexpr unsigned PitchWindows = 8;
} // namespace

int analyze(const std::string& path, std::ostream& out) {
    using namespace ZEZuvu::Wave;
    KRLib::FS::Filename name(path);
    File file(name);
    const Source& source = *file.source();
    Analysis analysis(source);
    const RootInfo root = analysis.pitch_detect(PitchWindows);
    out << "root: " << int(root.root) << "\n"
        << "fine: " << int(root.fine) << "\n";
    const Analysis::Onsets onsets(analysis);
    out << "tempo:";
    for (float t : analysis.detect_tempo(onsets)) out << " " << t;
    out << "\nonsets:";
    for (const Analysis::Onset& o : onsets.onsets) out << " " << analysis.range().start + o.offset;
    out << "\n";
    LoopDetect detect;
    detect.wanted = 1;
    // A click track or a long silence is flat nearly everywhere; the
    // default keeps half of such a candidate set and pairs it in quadratic
    // time, so the tool caps it.
    detect.max_candidates = LoopDetect::CandidateCap;
    const std::vector<Loop> loops = detect(source);
    if (loops.size() > source.info().loops.size()) {
        const Loop& l = loops.back();
        out << "loop: " << l.start << " " << l.end << " " << l.name << "\n";
    } else {
        out << "loop: none\n";
    }
    return 0;
}

} // namespace QXWave
