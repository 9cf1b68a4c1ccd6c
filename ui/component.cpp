#include "ui/component.h"

#include "foundation/chunk.h"

#include <algorithm>

namespace KRUi {

namespace {
constexpr KRLib::fourcc DataId = KRLib::make_fourcc("DATA");
constexpr std::int64_t ChunkHeader = KRLib::IO::FourCCChunkMark<KRLib::IO::LE>::HeaderSize;
} // namespace

Component::~Component() {
    for (auto& c : children_) c->parent_ = nullptr;
}

void Component::area(Rect const& r, bool invalidate, bool relayout) {
    area_ = r;
    if (invalidate) ++invalidations_;
    if (relayout) onLayout();
}

void Component::add(KRLib::Ref<Component> child) {
    if (!child || child.get() == this) return;
    if (child->parent_) child->parent_->remove(child.get());
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void Component::remove(Component* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    (*it)->parent_ = nullptr;
    children_.erase(it);
}

bool Component::onKeyDown(KeyCode const& key) {
    // A copy: a handler may change the tree.
    Children const kids = children_;
    for (auto const& c : kids)
        if (c->onKeyDown(key)) return true;
    return false;
}

bool Component::onKeyUp(KeyCode const& key) {
    Children const kids = children_;
    for (auto const& c : kids)
        if (c->onKeyUp(key)) return true;
    return false;
}

void Component::saveState(KRLib::IO::EWriter<KRLib::IO::LE>&) const {}

void Component::restoreState(KRLib::IO::Reader&) {}

void Component::save(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    if (!keeps()) {
        saveChildren(out);
        return;
    }
    KRLib::IO::FourCCChunkWriter own(out, KRLib::fourcc(tag_));
    {
        KRLib::IO::FourCCChunkWriter data(out, DataId);
        saveState(out);
        data.close();
    }
    saveChildren(out);
    own.close();
}

void Component::saveChildren(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    for (auto const& c : children_) c->save(out);
}

Component* Component::claimant(KRLib::fourcc id) const {
    for (auto const& c : children_) {
        if (c->keeps()) {
            if (KRLib::fourcc(c->tag_) == id) return c.get();
        } else if (Component* found = c->claimant(id)) {
            return found;
        }
    }
    return nullptr;
}

void Component::restore(KRLib::IO::Reader& in) {
    if (!keeps()) {
        restoreChunks(in, false);
        return;
    }
    // The top of the tree owns the chunks of its own tag.
    while (in.avail() >= ChunkHeader) {
        KRLib::IO::FourCCChunkMark<KRLib::IO::LE> mark(in);
        if (mark.id() == KRLib::fourcc(tag_)) {
            KRLib::IO::Reader inner = mark.chunk();
            restoreChunks(inner, true);
        }
        mark.skip();
    }
}

void Component::restoreChunks(KRLib::IO::Reader& in, bool own) {
    // Fewer bytes than a header cannot start a chunk: they are left alone.
    while (in.avail() >= ChunkHeader) {
        KRLib::IO::FourCCChunkMark<KRLib::IO::LE> mark(in);
        if (own && mark.id() == DataId) {
            KRLib::IO::Reader data = mark.chunk();
            restoreState(data);
        } else if (Component* c = claimant(mark.id())) {
            KRLib::IO::Reader inner = mark.chunk();
            c->restoreChunks(inner, true);
        }
        mark.skip();
    }
}

} // namespace KRUi
