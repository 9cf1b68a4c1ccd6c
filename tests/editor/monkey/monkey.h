#pragma once
// A user who does random but plausible things to the editor's windows:
// clicks, double clicks and secondary clicks on what is visible, drags,
// the wheel, keys and typed text, files dropped from another program, and
// every menu, alert and chooser answered at random, also inside the modal
// dialogs the gestures open. Every choice comes from one seeded generator
// and the windows' component trees in their own order, so a seed plays the
// same steps again; each step is written to the log as it is done.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/timer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace KRUi {
class Dropdown;
}

namespace monkey {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // In [0, n); 0 when n is 0.
    std::size_t below(std::size_t n);
    double between(double low, double high);
    bool chance(double p);
    template <class T>
    T const& pick(std::vector<T> const& v) {
        return v[below(v.size())];
    }

private:
    std::mt19937_64 engine_;
};

// What the user may pick in open panels and where they may save.
struct Files {
    std::vector<std::string> open;  // files and folders offered to open panels and drops
    std::string saveFolder;         // where save panels write
};

// A window of the toolkit on screen.
struct Window {
    id window = nullptr;
    KRUi::Frame* frame = nullptr;
};

// The toolkit frame shown in a window, or none.
KRUi::Frame* frameOf(id window);
// Whether the window is still among those on screen.
bool stillShown(id window);
// The windows on screen that show a toolkit frame, frontmost first.
std::vector<Window> shownWindows();

class Monkey {
public:
    // Gestures on which nothing of the step is done: a fault known and
    // being mended elsewhere, whose path the run must not take yet. The
    // text names the gesture in the log.
    struct Refusal {
        std::string why;
        std::function<bool(std::string const& gesture, KRUi::Component const* target)> refuses;
    };

    Monkey(appkit::Driver& driver, id mainWindow, Files files, std::uint64_t seed);
    ~Monkey();
    Monkey(Monkey const&) = delete;
    Monkey& operator=(Monkey const&) = delete;

    // One gesture on the frontmost window that takes input, then what it
    // queued handed out.
    void step();
    // Closes whatever the steps left open above the main window (pop-ups,
    // the colour panel's session cannot stay), so checks see a quiet window.
    void quiet();

    void refuse(Refusal r) { refusals_.push_back(std::move(r)); }
    // Called after every gesture outside modal dialogs, whose loops run on.
    std::function<void()> afterGesture;
    // Hears every line of the log as it is written.
    std::function<void(std::string const&)> written;
    // Told when the run cannot go on (a dialog that never closes).
    std::function<void(std::string const&)> stuck;

    std::vector<std::string> const& log() const { return log_; }
    std::string logText() const;
    void note(std::string line);
    Random& random() { return random_; }
    std::uint64_t seed() const { return seed_; }
    int steps() const { return steps_; }

private:
    struct Target {
        KRUi::Component* component = nullptr;
        KRUi::Point at;
        std::string name;
    };
    enum class Place { Main = 0, Popup = 1, Modal = 2 };
    std::optional<Target> target(Window const& w, bool leavesFirst);
    void gesture(Window const& w, Place place);
    void click(Window const& w, Target const& t, NSUInteger mods, appkit::Driver::Button b, NSInteger clicks);
    void drag(Window const& w, Target const& from);
    void key(Window const& w);
    void drop(Window const& w);
    void cell(Window const& w, std::string const& number, std::string const& where);
    void openPopup(KRUi::Dropdown& d);
    void headFile(Window const& w, std::string const& number);
    bool refused(std::string const& gesture, KRUi::Component const* c);
    NSUInteger modifiers();
    void settle();
    void onModalTick();
    std::optional<qxpanels::Answer> answer(qxpanels::Question q);

    appkit::Driver& driver_;
    id main_;
    Files files_;
    std::uint64_t seed_;
    Random random_;
    std::vector<std::string> log_;
    std::vector<Refusal> refusals_;
    KRUi::Timer modalTimer_;
    int steps_ = 0;
    int depth_ = 0;         // gestures running
    int modalGestures_ = 0; // in the modal dialog open now
    id modalWindow_ = nullptr;
    KRUi::Component const* lastTarget_ = nullptr; // of the gesture running; menus it opens ask about it
    // Titles of the table columns whose cells opened a drop-down: the
    // user goes back to them rather than to any cell.
    std::vector<std::string> popupColumns_;
    bool scripted_ = false; // the gesture running left an answer in the panels' script
};

// A short description of a component for the log: its style type and id
// and its tag, with those of its ancestors up to the frame.
std::string describe(KRUi::Component const& c);

} // namespace monkey
