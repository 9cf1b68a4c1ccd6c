#pragma once
// The node of every toolkit view tree: its rectangle in the parent's
// coordinates, its children, key handling, and the view state (open panels,
// scroll positions) that an editor keeps between openings.
//
// View state is a stream of little-endian four-character chunks. A saveable
// component with a non-zero tag writes a chunk whose id is its tag, holding a
// "DATA" chunk with its own bytes followed by the chunks of its children;
// every other component passes its children's chunks through at its own
// level. Restoring hands each "DATA" chunk to the component of that tag and
// skips chunks that no component claims.
#include "foundation/ref.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "ui/geometry.h"
#include "ui/keycode.h"

#include <cstdint>
#include <vector>

namespace KRUi {

// The integer tag of a control; for parameter controls, the automation index.
using Tag = std::int32_t;

class Component : public KRLib::RefCountedT<int, int> {
public:
    using Children = std::vector<KRLib::Ref<Component>>;

    explicit Component(Tag tag = 0) : tag_(tag) {}
    ~Component() override;

    // Sets the rectangle in the parent's coordinates, then, when asked,
    // repaints and lays out the children (which may throw).
    void area(Rect const& r, bool invalidate, bool relayout);
    Rect const& area() const noexcept { return area_; }
    virtual Point minimalSize() const { return {}; }

    Tag tag() const noexcept { return tag_; }
    void tag(Tag t) noexcept { tag_ = t; }

    // Takes the child from its former parent.
    void add(KRLib::Ref<Component> child);
    void remove(Component* child);
    Children const& children() const noexcept { return children_; }
    Component* parent() const noexcept { return parent_; }

    // Offered to the children in order until one handles it.
    virtual bool onKeyDown(KeyCode const& key);
    virtual bool onKeyUp(KeyCode const& key);

    void save(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;
    void restore(KRLib::IO::Reader& in);

    // Repaints requested since the counter was last read; there is no screen.
    int invalidations() const noexcept { return invalidations_; }

protected:
    virtual void onLayout() {}
    // Components with view state of their own override all three.
    virtual bool saveable() const { return false; }
    virtual void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;
    virtual void restoreState(KRLib::IO::Reader& in);

private:
    bool keeps() const { return saveable() && tag_ != 0; }
    void saveChildren(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;
    // The component of `id` among this one's children, looking through
    // those that keep no state of their own.
    Component* claimant(KRLib::fourcc id) const;
    void restoreChunks(KRLib::IO::Reader& in, bool own);

    Rect area_;
    Tag tag_;
    Component* parent_ = nullptr;
    Children children_;
    int invalidations_ = 0;
};

} // namespace KRUi
