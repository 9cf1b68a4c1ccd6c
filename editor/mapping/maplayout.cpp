#include "editor/mapping/maplayout.h"

#include "editor/transfer/globaltransferhandler.h"
#include "sampler/automapper.h"
#include "sampler/model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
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
    std::vector<std::string> const tokens = QX::AutoMapperOptions().tokenize_sample(name);
    // The last note name counts: "Strings_A2_C3_loud" was recorded at C3.
    for (std::size_t k = tokens.size(); k-- > 0;)
        if (int const key = maplayout_note(tokens[k], octaveOffset); key >= 0) return key;
    return -1;
}

void name_roots(KRUi::TransferSupport const& d, QX::MapSources& sources, int octaveOffset) {
    std::optional<std::vector<KRLib::URL>> urls;
    for (QX::MapSource& s : sources) {
        if (s.root.root >= 0) continue;
        if (auto const* wave = std::get_if<QX::Wave const*>(&s.source)) {
            s.root.root = std::int8_t(name_root((*wave)->name, octaveOffset));
        } else if (auto const* index = std::get_if<std::uint64_t>(&s.source)) {
            // A file still to be loaded: its name is all there is yet.
            if (!urls && d.transferable) urls = transfer_urls(*d.transferable);
            if (urls && *index < urls->size())
                s.root.root = std::int8_t(
                    name_root(std::filesystem::path(std::string((*urls)[*index].path())).filename().string(), octaveOffset));
        }
    }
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
