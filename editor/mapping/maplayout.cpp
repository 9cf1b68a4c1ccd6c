#include "editor/mapping/maplayout.h"

#include "sampler/automapper.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace QX::Ui {

namespace {

constexpr ZEZuvu::Midi::Bounds MapLayoutFullRange{0, 0, 127, 127};

// "C4", "f#2", "Bb3": a letter first, so that a velocity or round-robin
// number is not taken for a key.
int maplayout_note(std::string const& token, int octaveOffset) {
    if (token.empty() || !std::isalpha(static_cast<unsigned char>(token[0]))) return -1;
    return ZEZuvu::Midi::Key(std::string_view(token), octaveOffset).value();
}

// Runs of consecutive sources on the same low key, reversed, their
// velocity ranges dealt out again from the run's lowest in the new order,
// each keeping its width.
void maplayout_invert(QX::MapSources& placed) {
    for (std::size_t begin = 0; begin < placed.size();) {
        std::size_t end = begin + 1;
        while (end < placed.size() && placed[end].bounds.lowKey == placed[begin].bounds.lowKey) ++end;
        int next = placed[begin].bounds.lowVel;
        std::reverse(placed.begin() + std::ptrdiff_t(begin), placed.begin() + std::ptrdiff_t(end));
        for (std::size_t i = begin; i < end; ++i) {
            ZEZuvu::Midi::Bounds& b = placed[i].bounds;
            int const width = b.highVel - b.lowVel;
            b.lowVel = std::int8_t(std::clamp(next, 0, 127));
            b.highVel = std::int8_t(std::clamp(next + width, 0, 127));
            next = b.highVel + 1;
        }
        begin = end;
    }
}

} // namespace

int name_root(std::string_view name, int octaveOffset) {
    std::string_view stem = name;
    if (std::size_t const dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    std::vector<std::string> const tokens = QX::AutoMapperOptions().tokenize(stem);
    // The last note name counts: "Strings_A2_C3_loud" was recorded at C3.
    for (std::size_t k = tokens.size(); k-- > 0;)
        if (int const key = maplayout_note(tokens[k], octaveOffset); key >= 0) return key;
    return -1;
}

QX::MapSources place(QX::MapSources const& sources, std::optional<ZEZuvu::Midi::Bounds> range,
                     DropOptions const& options, int width, bool stretch) {
    QX::MapSources placed = options.fixed ? QX::fixed(sources, range.value_or(MapLayoutFullRange), width)
                                          : QX::layout(sources, range, range.has_value(), width, stretch);
    if (options.velocity) {
        // From each source on, what follows up to the next source on the
        // same key (all the rest when none is) stacks on its key.
        for (auto p = placed.begin(); p != placed.end();) {
            std::int8_t const key = p->bounds.lowKey;
            auto q = std::find_if(p + 1, placed.end(), [&](QX::MapSource const& s) { return s.bounds.lowKey == key; });
            if (q != p + 1) {
                QX::MapSources const run(p, q);
                QX::MapSources const layers = QX::velocity(run, ZEZuvu::Midi::Bounds{key, 0, key, 127});
                std::copy(layers.begin(), layers.end(), p);
            }
            p = q;
        }
    }
    if (options.inverse) maplayout_invert(placed);
    return placed;
}

} // namespace QX::Ui
