#include "ui/skin/framemap.h"

#include <algorithm>

namespace KRUi {

FrameMap::FrameMap(KRLib::Ref<Background> inner, std::initializer_list<PsuedoClass> states) : inner_(std::move(inner)) {
    std::vector<PsuedoClass> ordered;
    for (PsuedoClass s : {PsuedoNone, PsuedoOver, PsuedoActive})
        if (std::find(states.begin(), states.end(), s) != states.end()) ordered.push_back(s);
    int const perState = ordered.empty() ? 0 : inner_->length() / int(ordered.size());
    for (std::size_t k = 0; k < ordered.size(); ++k) offsets_.insert({ordered[k], int(k) * perState});
    count_ = ordered.size();
}

int FrameMap::frameFor(int frame, PsuedoClass pc) const {
    return PsuedoClassIndex::contains(pc) && offsets_.contains(pc) ? frame + offsets_.at(pc) : frame;
}

void FrameMap::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    inner_->paint(g, r, frameFor(frame, pc), pc);
}

void FrameMap::paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const {
    inner_->paintShape(g, area, frameFor(frame, pc), pc);
}

} // namespace KRUi
