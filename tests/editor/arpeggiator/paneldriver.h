#pragma once
// What a user does to an editor panel in a window of the built-in look,
// through the headless driver: finds a control by its style name, clicks,
// drags, types a value and chooses a menu entry; and the undo steps the
// panel's gestures pushed. The slot panels' fixtures share it.
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"
#include "ui/undo.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace paneldriver {

using KRUi::Point;
using KRUi::Rect;

inline Point middle(KRUi::Component const& c) {
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Every descendant of a type with the style id (or class), depth first.
template <class W = KRUi::Component>
std::vector<W*> styled(KRUi::Component& root, std::string const& name) {
    std::vector<W*> found;
    root.enumerate([&](KRUi::Component& c) {
        auto* w = dynamic_cast<W*>(&c);
        if (!w) return;
        auto const classes = c.styleclass();
        if (c.styleid() == name || std::find(classes.begin(), classes.end(), name) != classes.end())
            found.push_back(w);
    });
    return found;
}

class PanelDriver {
public:
    // The panel shown in the window; the queue whose new steps count.
    void drive(WidgetWindow& window, KRUi::Component& panel, KRUi::Undo::Queue& queue) {
        window_ = &window;
        panel_ = &panel;
        pushes_ = queue.listeners().add([this](KRUi::Undo::QueueEvent const& e) {
            if (e.code == KRUi::Undo::Queue::Added) ++added_;
        });
    }

    // Undo steps pushed since the panel was shown.
    std::size_t steps() const { return added_; }

    template <class W = KRUi::Component>
    W& control(std::string const& name, std::size_t index = 0) const {
        auto found = styled<W>(*panel_, name);
        if (found.size() <= index) throw std::runtime_error("no control " + name);
        return *found[index];
    }

    // The idle tick, which polls the models of the editor and the panels.
    void idle() {
        KRUi::IdleUpdater::shared().tick();
        window_->run();
    }
    void click(KRUi::Component const& c, appkit::Driver::Button b = appkit::Driver::Left, NSUInteger mods = 0) {
        window_->click(middle(c), mods, b);
        window_->run();
    }
    // Presses, moves up by dy pixels in steps and lets go.
    void dragUp(KRUi::Component const& c, double dy) {
        Point const at = middle(c);
        window_->press(at);
        for (int i = 1; i <= 4; ++i) window_->drag(Point(at.x, at.y - dy * i / 4));
        window_->release(Point(at.x, at.y - dy));
        window_->run();
    }
    // Types a value into a text slider (a double click starts typing) or a
    // text field and commits it with Return.
    void type(KRUi::Component const& field, std::string const& text, bool slider = true) {
        window_->click(middle(field), 0, appkit::Driver::Left, 1);
        if (slider) window_->click(middle(field), 0, appkit::Driver::Left, 2);
        window_->run();
        window_->key(u'a', 0, NSEventModifierFlagCommand);
        window_->driver.type(window_->window, text);
        window_->key(13, 36);
        window_->run();
    }
    // Opens a menu with a click and chooses the entry along the path.
    void choose(KRUi::Component const& menu, std::vector<std::string> path,
                appkit::Driver::Button b = appkit::Driver::Left) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        click(menu, b);
    }
    // The title of the menu a secondary click on the control opens: the
    // mapping menu names the control's target.
    std::string mappingTitle(KRUi::Component const& c) {
        std::string title;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { title = m.items.at(0)->title; }});
        click(c, appkit::Driver::Right);
        std::size_t const left = qxpanels::pending();
        qxpanels::clearScript();
        return left ? std::string() : title;
    }

private:
    WidgetWindow* window_ = nullptr;
    KRUi::Component* panel_ = nullptr;
    std::size_t added_ = 0;
    KRLib::notification_registration pushes_;
};

// Whether a title ends with a name.
inline bool ends_with(std::string const& title, std::string const& name) {
    return title.size() >= name.size() && title.compare(title.size() - name.size(), name.size(), name) == 0;
}

} // namespace paneldriver
