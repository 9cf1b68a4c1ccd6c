#pragma once
// Audition of what the user browses. A wave plays through the instance's
// previewer; with preview loading on, a browsed program is also placed for
// a while into the active program slot, and a wave or wave matrix into the
// anchor region (or a wave into the anchor cell) of the active slot
// editor, so that it sounds through the instrument when played. Every
// placement is taken back before any edit other than a structural one
// begins, and whenever the selection, the target or the destination moves,
// so that undo snapshots never hold it. Opening the file loads it for good,
// reusing what the preview has loaded. Main thread only.
#include "editor/core/editor.h"
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "foundation/vfs.h"
#include "plugin/pollsource.h"
#include "sampler/settings.h"
#include "ui/geometry.h"
#include "ui/line.h"

#include <memory>

namespace KRLib {
class URL;
}

namespace QX::Ui {

class Preview {
public:
    enum class Target { None = 0, Slot = 1, Regions = 2, Cells = 3 };

    static constexpr Editor::Code Began = KRUi::Event::code("PRELBEGI");
    static constexpr Editor::Code Ended = KRUi::Event::code("PRELEND ");
    static constexpr Editor::Code Moved = KRUi::Event::code("PRELSTAT");

    struct Event {
        Preview const* sender = nullptr;
        Editor::Code code = 0;
    };
    using Events = KRLib::Notifications<Event const&>;

    // Follows the editor's events and its active slot editor; `autoplay`
    // is the setting that plays a browsed wave as soon as it is loaded.
    Preview(Editor& editor, QX::Settings::Flag& autoplay);
    ~Preview();
    Preview(Preview const&) = delete;
    Preview& operator=(Preview const&) = delete;

    Events& events() const;

    void play(unsigned long start);
    void stop();
    bool playing() const;

    // True when the preview keeps, or has started, a background load of
    // the item.
    bool select(KRLib::VFS::ItemRef item);

    bool preload() const;
    void preload(bool on);

    void reset(Target target);
    // The target while preview loading is on, else None.
    Target target() const;
    // Whether something is placed into the target now.
    bool placed() const;
    // Takes back what is placed: a load that follows (a drop of files)
    // finds the bank as it is without the audition.
    void withdraw() const;

    // Models bound here are polled after every play and stop.
    operator ZEZuvu::PollSource&() const;

    // Loads a file for good into the bank and the destination.
    void load(KRLib::URL const& url) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace QX::Ui

namespace KRUi {
class Component;
class Graphics;
class Style;
} // namespace KRUi

namespace QX::Ui {

// Outlines a preview target in the views that show it: dashed lime while
// nothing is placed there, solid orange while something is, unless the
// style sheet's "preview" class says otherwise.
class PreviewPainter {
public:
    explicit PreviewPainter(Preview const& preview);
    PreviewPainter(PreviewPainter const&);
    PreviewPainter& operator=(PreviewPainter const&) = delete;
    ~PreviewPainter();

    void applyStyle(KRUi::Style const& style);
    // The outline drawn inside the rectangle.
    void paint(KRUi::Graphics& g, KRUi::Rect const& rect) const;
    // A rectangle of an inner component, painted from an outer one.
    void paint(KRUi::Graphics& g, KRUi::Component const& outer, KRUi::Component const& inner,
               KRUi::Rect const& rect) const;
    // The inner component's rectangle in the space of the outer one's
    // bounds, clipped to every component on the way.
    KRUi::Rect transform(KRUi::Component const& outer, KRUi::Component const& inner, KRUi::Rect const& rect) const;

private:
    Preview const& preview_;
    std::unique_ptr<KRUi::LineAttributes> normal_, active_;
};

} // namespace QX::Ui
