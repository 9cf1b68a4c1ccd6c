/*
 * Draws random gestures from a seeded source, plays them through the driver on the program's
 * windows and logs what it does. `step` chooses a window, `gesture` a kind of action by weight and
 * `target` the point, and a refusal can still call the action off. When a gesture opens a modal
 * dialog and is held up in it, a timer carries on with gestures there and in the end closes the
 * dialog. Menus, alerts and panels are answered by `answer`, or from a script that `headFile` sets
 * up before its click. `quiet` brings the windows to rest.
 */
#include "tests/editor/monkey/monkey.h"

#include "foundation/nssupport.h"
#include "platform/appkit/application.h"
#include "platform/pasteboard/dragging.h"
#include "tests/editor/transfer/transferfixture.h"
#include "ui/button.h"
#include "ui/dropdown.h"
#include "ui/macos/platformframe.h"
#include "ui/modalsession.h"
#include "ui/table.h"
#include "ui/textedit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace monkey {

namespace {

// Walks up the superclasses through the runtime without sending the object a message. A null
// object has no class and gives false.
bool kindOf(id object, Class cls) {
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == cls) return true;
    return false;
}

// Looks at the view itself first, then depth first through its subviews, and returns the first
// frame found. A view of the right class that has no frame yet does not end the search.
KRUi::Frame* frameOfView(id view) {
    if (!view) return nullptr;
    if (kindOf(view, KRUi::PlatformFrame::viewClass())) {
        // The view keeps its PlatformFrame in an instance variable, read here through the runtime.
        // The accessor is static, so the variable is looked up once.
        static KRLib::ObjC::IVarAccess<KRUi::PlatformFrame*> const pframe(KRUi::PlatformFrame::viewClass(), "_pframe");
        if (KRUi::PlatformFrame* p = pframe(view); p && p->frame()) return p->frame();
    }
    // The message returns an NSArray, which can be used as a CFArray. It may be null, hence the
    // test in the loop's condition.
    CFArrayRef const subviews = objc::msg<CFArrayRef>(view, "subviews");
    for (CFIndex i = 0; subviews && i < CFArrayGetCount(subviews); ++i)
        if (KRUi::Frame* f = frameOfView(static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(subviews, i)))))
            return f;
    return nullptr;
}

// The fraction is cut off, so a point in the middle of a pixel, such as 15.5, is logged as pixel
// 15.
std::string point(KRUi::Point p) {
    std::ostringstream out;
    out << int(p.x) << "," << int(p.y);
    return out.str();
}

std::string tagText(KRUi::Tag t) {
    std::string s;
    // A tag holds up to four characters, the first in the highest byte. Bytes that are not
    // printable are left out: 0x61620000 gives "ab".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char const c = char((t >> shift) & 0xff);
        if (c >= 32 && c < 127) s += c;
    }
    return s;
}

std::string modText(NSUInteger mods) {
    std::string s;
    if (mods & NSEventModifierFlagShift) s += "shift ";
    if (mods & NSEventModifierFlagControl) s += "control ";
    if (mods & NSEventModifierFlagOption) s += "option ";
    if (mods & NSEventModifierFlagCommand) s += "command ";
    return s;
}

struct Key {
    // The name goes into the log and also into the text that refusals are asked with, such as "key
    // up", so renaming a key changes which refusals match it.
    char const* name;
    char16_t ch;
    unsigned short code;
    NSUInteger mods = 0;
};

constexpr NSUInteger Command = NSEventModifierFlagCommand, Shift = NSEventModifierFlagShift;

// `key` draws evenly from this table, so an entry added makes the others rarer. Undo and redo are
// kept apart below because they are gestures with weights of their own.
Key const namedKeys[] = {
    {"return", u'\r', 36},
    {"escape", 0x1b, 53},
    {"tab", u'\t', 48},
    {"shift tab", u'\t', 48, Shift},
    {"delete", 0x7f, 51},
    {"forward delete", NSDeleteFunctionKey, 117},
    {"up", NSUpArrowFunctionKey, 126},
    {"down", NSDownArrowFunctionKey, 125},
    {"left", NSLeftArrowFunctionKey, 123},
    {"right", NSRightArrowFunctionKey, 124},
    {"shift down", NSDownArrowFunctionKey, 125, Shift},
    {"shift up", NSUpArrowFunctionKey, 126, Shift},
    {"home", NSHomeFunctionKey, 115},
    {"end", NSEndFunctionKey, 119},
    {"page up", NSPageUpFunctionKey, 116},
    {"page down", NSPageDownFunctionKey, 121},
    {"space", u' ', 49},
    {"command A", u'a', 0, Command},
    {"command C", u'c', 8, Command},
    {"command X", u'x', 7, Command},
    {"command V", u'v', 9, Command},
    {"command D", u'd', 2, Command},
};

Key const undoKey{"command Z", u'z', 6, Command};
// With Shift held the character is the capital letter, while the key code stays that of the same
// key.
Key const redoKey{"command shift Z", u'Z', 6, Command | Shift};

char const typed[] = "abcdefghijklmnopqrstuvwxyz0123456789 -_.";

// The extension a save panel's type stands for.
std::string extensionOf(std::string const& type) {
    struct Known {
        char const* identifier;
        char const* extension;
    };
    static Known const known[] = {{"com.microsoft.waveform-audio", "wav"}, {"public.aiff-audio", "aiff"},
                                  {"org.xiph.flac", "flac"}, {"org.xiph.ogg-vorbis", "ogg"},
                                  {"public.xml", "xml"}, {"public.plain-text", "txt"}};
    for (Known const& k : known)
        if (type == k.identifier) return k.extension;
    // A text without a dot is taken to be an extension already, so "wav" stays "wav". A type
    // identifier that is not in the table becomes "dat".
    return type.find('.') == std::string::npos ? type : std::string("dat");
}

// Whether the component shows: it and every component it lies in.
bool showing(KRUi::Component const& c) {
    for (KRUi::Component const* p = &c; p; p = p->parent())
        if (!p->visible()) return false;
    return true;
}

id windowOfFrame(KRUi::Frame& f) { return objc::msg<id>(static_cast<id>(f.windowHandle()), "window"); }

// A point of the middle of what the component shows of itself.
KRUi::Point middleOf(KRUi::Component const& c) {
    KRUi::Point const p = c.localToFrame(c.visibleArea()).center();
    // Moved to the middle of the pixel it falls in, so that 15 becomes 15.5 and the point does not
    // lie on the line between two pixels.
    return KRUi::Point(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
}

KRUi::Dropdown* dropdownIn(KRUi::Component* c) {
    KRUi::Dropdown* found = nullptr;
    // The lambda overwrites `found` at every component it is given, so the result holds only
    // because returning true ends the enumeration at the first drop-down.
    if (c) c->enumerate([&](KRUi::Component& d) { return (found = dynamic_cast<KRUi::Dropdown*>(&d)) != nullptr; });
    return found;
}

// The head bar's buttons that read and write documents through file panels.
bool filing(KRUi::Component const& c) {
    static char const* const ids[] = {"load", "save", "save-as"};
    if (!dynamic_cast<KRUi::Button const*>(&c) || std::find(std::begin(ids), std::end(ids), c.styleid()) == std::end(ids))
        return false;
    // The id alone is not enough: a button called "load" outside the head panel is no filing
    // button.
    for (KRUi::Component const* p = c.parent(); p; p = p->parent())
        if (p->styleid() == "head-panel") return true;
    return false;
}

} // namespace

// Each draw moves the one engine on, so adding, dropping or reordering a draw anywhere changes all
// that follows for the same seed.
std::size_t Random::below(std::size_t n) {
    // Without this, n - 1 would wrap to the largest number and the draw could return anything. The
    // 0 is no valid index into an empty list, so callers that index have to test for emptiness
    // themselves.
    if (n == 0) return 0;
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
}
double Random::between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
// The draw lies from 0 up to but not including 1, so a chance of 0 never comes true and a chance
// of 1 does every time.
bool Random::chance(double p) { return between(0, 1) < p; }

KRUi::Frame* frameOf(id window) {
    if (!window) return nullptr;
    return frameOfView(objc::msg<id>(window, "contentView"));
}

bool stillShown(id window) {
    std::vector<id> const windows = appkit::orderedWindows();
    // The window is looked up by its address first and asked for its visibility just if it is in
    // the list, so a pointer to a window that is gone is not sent a message.
    return std::find(windows.begin(), windows.end(), window) != windows.end() && objc::msg<BOOL>(window, "isVisible");
}

// The order is that of the window list, and `step` takes the first entry as the one in front.
// Windows without an open frame, such as ones that are purely the system's, are left out.
std::vector<Window> shownWindows() {
    std::vector<Window> out;
    for (id w : appkit::orderedWindows()) {
        if (!objc::msg<BOOL>(w, "isVisible")) continue;
        if (KRUi::Frame* f = frameOf(w); f && f->isOpen()) out.push_back({w, f});
    }
    return out;
}

std::string describe(KRUi::Component const& c) {
    std::string out;
    int depth = 0;
    // Goes from the component outwards and stops after four levels, which keeps the line short.
    // Each level reads type#id[tag], the id and tag only where there are any, joined by " < ".
    for (KRUi::Component const* p = &c; p && depth < 4; p = p->parent(), ++depth) {
        std::string part = p->styletype();
        if (!p->styleid().empty()) part += "#" + p->styleid();
        if (p->tag()) part += "[" + tagText(p->tag()) + "]";
        out += (out.empty() ? "" : " < ") + part;
    }
    return out;
}

Monkey::Monkey(appkit::Driver& driver, id mainWindow, Files files, std::uint64_t seed)
    : driver_(driver), main_(mainWindow), files_(std::move(files)), seed_(seed), random_(seed),
      modalTimer_([this] { onModalTick(); }, 50) {
    qxpanels::clearScript();
    // The callback holds a pointer to this object, so the destructor has to take it out again.
    qxpanels::respond([this](qxpanels::Question q) { return answer(q); });
    modalTimer_.start();
}

Monkey::~Monkey() {
    // Timer and callback both call into this object, so both are ended before its members go.
    modalTimer_.stop();
    qxpanels::respond({});
}

void Monkey::note(std::string line) {
    // `written` gets the line at once. As most lines are noted before the action they tell of, a
    // listener still has the last one if that action brings the program down.
    if (written) written(line);
    log_.push_back(std::move(line));
}

std::string Monkey::logText() const {
    std::string out;
    for (auto const& l : log_) out += l + "\n";
    return out;
}

// Callers ask after they have drawn and noted the gesture, so the refusal appears below its line
// and drops just the action. The first refusal that matches gives the reason. For keys the
// component is null, which a refusal has to allow for.
bool Monkey::refused(std::string const& gesture, KRUi::Component const* c) {
    for (Refusal const& r : refusals_)
        if (r.refuses(gesture, c)) {
            note("   refused (" + r.why + ")");
            return true;
        }
    return false;
}

NSUInteger Monkey::modifiers() {
    static NSUInteger const choices[] = {NSEventModifierFlagShift, NSEventModifierFlagCommand, NSEventModifierFlagOption,
                                         NSEventModifierFlagControl, NSEventModifierFlagShift | NSEventModifierFlagCommand};
    return choices[random_.below(std::size(choices))];
}

void Monkey::settle() {
    // The event loop runs for a moment before the hook, so that `afterGesture` looks at what the
    // gesture led to.
    driver_.run(0.02);
    if (afterGesture) afterGesture();
}

std::optional<Monkey::Target> Monkey::target(Window const& w, bool leavesFirst) {
    // Visible, enabled components with some area on screen, in tree order;
    // a hidden component hides its subtree.
    std::vector<std::pair<KRUi::Component*, KRUi::Rect>> all, leaves;
    // The bounds are turned into a rectangle from 0, 0, since `localToFrame` gives points of the
    // frame.
    KRUi::Rect const bounds = w.frame->area();
    std::function<void(KRUi::Component&)> walk = [&](KRUi::Component& c) {
        if (!c.visible()) return;
        KRUi::Rect r = c.localToFrame(c.visibleArea());
        r.bound(KRUi::Rect(0, 0, bounds.width(), bounds.height()));
        // Three pixels each way leave room for the random point below, which keeps one pixel off
        // each edge: between 10 and 13 it is drawn from 11 to 12.
        if (c.enabled() && r.width() >= 3 && r.height() >= 3) {
            all.emplace_back(&c, r);
            if (!c.hasChildren()) leaves.emplace_back(&c, r);
        }
        // Children are walked even if the component itself is disabled or too small to count; just
        // an invisible one ends the walk.
        for (auto const& child : c.children()) walk(*child);
    };
    walk(*w.frame);
    // Components without children are preferred in 70 of 100 draws, since in the full list the
    // containers around them count as much as they do.
    auto const& from = leavesFirst && !leaves.empty() && random_.chance(0.7) ? leaves : all;
    if (from.empty()) return std::nullopt;
    auto const& [component, r] = from[random_.below(from.size())];
    KRUi::Point at = r.center();
    if (random_.chance(0.6))
        at = KRUi::Point(random_.between(r.left + 1, r.right - 1), random_.between(r.top + 1, r.bottom - 1));
    at = KRUi::Point(std::floor(at.x) + 0.5, std::floor(at.y) + 0.5);
    // Something else may lie over the component at that point. The target names what is found
    // there, as that is what a click would reach and what a refusal should judge.
    KRUi::Component* under = w.frame->descendantAt(at);
    return Target{under ? under : component, at, describe(under ? *under : *component)};
}

void Monkey::click(Window const& w, Target const& t, NSUInteger mods, appkit::Driver::Button b, NSInteger clicks) {
    NSPoint const p = NSMakePoint(t.at.x, t.at.y);
    driver_.moveTo(w.window, p);
    // A double click is sent as two clicks with the counts 1 and 2, as the window system numbers
    // them.
    for (NSInteger n = 1; n <= clicks; ++n) driver_.click(w.window, p, b, mods, n);
}

void Monkey::drag(Window const& w, Target const& from) {
    KRUi::Point to = from.at;
    // The drag goes to another target in 60 of 100 cases, otherwise by a random distance, which
    // can end outside the window.
    if (auto other = target(w, false); other && random_.chance(0.6)) to = other->at;
    else to = KRUi::Point(from.at.x + random_.between(-120, 120), from.at.y + random_.between(-80, 80));
    NSUInteger const mods = random_.chance(0.2) ? modifiers() : 0;
    note("   to " + point(to) + (mods ? " with " + modText(mods) : ""));
    // The drag may close the window it began in (a pop-up the press or the
    // drop dismisses): held, it stays a window to ask about, and the button
    // is let go over the main window at the same place on screen.
    KRLib::Ref<objc_object, KRLib::_NSRelease> const held(w.window);
    // Worked out before the press, while the window is certain to be there, for the release over
    // the main window at the end.
    NSPoint const screenTo = appkit::Driver::toScreen(w.window, NSMakePoint(to.x, to.y));
    driver_.moveTo(w.window, NSMakePoint(from.at.x, from.at.y));
    driver_.press(w.window, NSMakePoint(from.at.x, from.at.y), appkit::Driver::Left, mods);
    int const moves = 2 + int(random_.below(4));
    for (int i = 1; i <= moves; ++i) {
        // The moves share the way evenly: with four of them they lie at 1/4, 1/2 and 3/4 of it,
        // and the last is exactly at the goal.
        double const f = double(i) / moves;
        driver_.dragTo(w.window, NSMakePoint(from.at.x + (to.x - from.at.x) * f, from.at.y + (to.y - from.at.y) * f),
                       appkit::Driver::Left, mods);
    }
    // The posted events have to be handled first, as a view begins its own drag while it handles
    // them.
    driver_.flush();
    // A view that began a drag of its own: the window system's drag loop
    // carries it to the point and drops it there, or the user lets it go
    // over nothing.
    if (dragging::DraggingSession::current()) {
        bool const over = random_.chance(0.85);
        note(over ? "   the drag drops" : "   the drag is let go over nothing");
        try {
            // Enters one pixel beside the goal, then moves onto it, so the view below sees the
            // drag move. A drag that is let go over nothing has still been over the view once.
            driver_.dragOver(w.window, NSMakePoint(to.x + 1, to.y));
            if (over) driver_.dragOver(w.window, NSMakePoint(to.x, to.y));
            else driver_.dragLeave();
            // Needed after `dragLeave` as well: it ends the session, there without anything to
            // drop on.
            driver_.dragDrop();
        } catch (std::logic_error const&) {
            // The view gave up its drag on the way.
        }
    }
    if (stillShown(w.window)) {
        driver_.release(w.window, NSMakePoint(to.x, to.y), appkit::Driver::Left, mods);
    } else {
        NSPoint const origin = appkit::Driver::toScreen(main_, NSMakePoint(0, 0));
        // Screen points count upwards and the driver's window points downwards from the top, hence
        // the swapped subtraction. With the origin at (100, 900), the screen point (150, 860)
        // becomes (50, 40) in the main window.
        driver_.release(main_, NSMakePoint(screenTo.x - origin.x, origin.y - screenTo.y), appkit::Driver::Left, mods);
    }
}

void Monkey::key(Window const& w) {
    Key k{};
    std::string name;
    if (random_.chance(0.35)) {
        // `sizeof typed - 1` leaves out the zero that ends the string.
        char const c = typed[random_.below(sizeof typed - 1)];
        // Typed characters are all sent with key code 0 and without modifiers; just the named keys
        // carry their own code.
        k = Key{"", char16_t(c), 0};
        name = std::string("'") + c + "'";
    } else {
        k = namedKeys[random_.below(std::size(namedKeys))];
        name = k.name;
    }
    note("   key " + name);
    if (refused("key " + name, nullptr)) return;
    driver_.keyDown(w.window, std::u16string(1, k.ch), std::u16string(1, k.ch), k.code, k.mods);
    driver_.keyUp(w.window, std::u16string(1, k.ch), std::u16string(1, k.ch), k.code, k.mods);
}

void Monkey::drop(Window const& w) {
    std::vector<std::string> existing;
    // The list can name files that a save panel was offered but that were never written, so each
    // is looked for on disk.
    for (auto const& p : files_.open)
        if (std::filesystem::exists(p)) existing.push_back(p);
    if (existing.empty()) return;
    std::vector<std::string> paths;
    // One file in 80 of 100 cases, otherwise one to three. A file drawn twice is added once, so
    // fewer may come together.
    std::size_t const n = 1 + random_.below(random_.chance(0.2) ? 3 : 1);
    for (std::size_t i = 0; i < n; ++i) {
        std::string const& p = random_.pick(existing);
        if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    }
    auto const t = target(w, false);
    if (!t) return;
    std::string names;
    for (auto const& p : paths) names += " " + std::filesystem::path(p).filename().string();
    bool const over = random_.chance(0.9);
    note("   drop" + names + " on " + t->name + " at " + point(t->at) + (over ? "" : ", let go outside"));
    // Asked before the drag begins, so that a refusal leaves no drag under way.
    if (refused("drop", t->component)) return;
    driver_.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
    driver_.dragOver(w.window, NSMakePoint(t->at.x + 2, t->at.y));
    driver_.dragOver(w.window, NSMakePoint(t->at.x, t->at.y));
    if (!over) driver_.dragLeave();
    driver_.dragDrop();
}

void Monkey::cell(Window const& w, std::string const& number, std::string const& where) {
    // The cells a click reaches: their middle on screen and on their table.
    struct Spot {
        KRUi::Table* table;
        KRUi::Point at;
        std::string column;
        KRUi::Row row;
    };
    std::vector<Spot> all, popups;
    KRUi::Rect const bounds(0, 0, w.frame->area().width(), w.frame->area().height());
    w.frame->enumerate([&](KRUi::Component& c) {
        auto* table = dynamic_cast<KRUi::Table*>(&c);
        if (!table || !table->enabled() || !showing(*table)) return false;
        KRUi::Rect seen = table->localToFrame(table->visibleArea());
        seen.bound(bounds);
        for (unsigned long x = 0; x < table->columnModel().columns(); ++x) {
            std::string const title = table->columnModel().column(x).title.text();
            bool const popup = std::find(popupColumns_.begin(), popupColumns_.end(), title) != popupColumns_.end();
            for (KRUi::Row y = 0; y < table->rows(); ++y) {
                KRUi::Rect const r = table->cellRect(KRUi::Cell(x, (unsigned long)y));
                // The cell's rectangle counts from the table's own corner, hence the added offset
                // before the point is turned into one of the frame.
                KRUi::Point p = table->localToFrame(r.center() + table->area().topLeft());
                p = KRUi::Point(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
                KRUi::Component const* under = seen.contains(p) ? w.frame->descendantAt(p) : nullptr;
                // Drops cells that are scrolled out of sight or lie under something else, where a
                // click would go to another component.
                if (!under || !under->isDescendant(table)) continue;
                Spot spot{table, p, title, y};
                // A cell in a known pop-up column goes into both lists. The copy has to come
                // first, as the next line moves the spot away.
                if (popup) popups.push_back(spot);
                all.push_back(std::move(spot));
            }
        }
        return false;
    });
    if (all.empty()) return;
    Spot const& spot = random_.pick(!popups.empty() && random_.chance(0.7) ? popups : all);
    note(number + "cell \"" + spot.column + "\" of row " + std::to_string(spot.row + 1) + " " + point(spot.at) + " on " +
         describe(*spot.table) + where);
    lastTarget_ = spot.table;
    if (refused("double click", spot.table)) return;
    // A user opens a cell with a double click, as its column's widget asks.
    KRLib::Ref<KRUi::Table> const table(spot.table);
    click(w, Target{table.get(), spot.at, ""}, 0, appkit::Driver::Left, 2);
    driver_.flush();
    KRUi::Component* editor = table->activeEditor();
    // Many cells open nothing, and then the gesture ends with the double click.
    if (!editor) return;
    note("   it opens " + describe(*editor));
    if (KRUi::Dropdown* d = dropdownIn(editor)) {
        // Columns that open a drop-down are learned as they are met and then preferred in 70 of
        // 100 draws. They are known by title, so a column with the same title in another table
        // counts too.
        if (std::find(popupColumns_.begin(), popupColumns_.end(), spot.column) == popupColumns_.end())
            popupColumns_.push_back(spot.column);
        if (random_.chance(0.85)) openPopup(*d);
    }
}

void Monkey::openPopup(KRUi::Dropdown& d) {
    // The drop-down's pop-up opens by its arrow where the field takes text,
    // by the field itself elsewhere; then a row is picked, or the pop-up is
    // left open for the steps to come.
    KRLib::Ref<KRUi::Dropdown> const keep(&d);
    KRUi::Component& opener = (d.styleFlags & KRUi::Dropdown::SelectOnly) || !showing(d.arrow()) ? static_cast<KRUi::Component&>(d) : d.arrow();
    KRUi::Frame* f = d.frame();
    // The drop-down may have left its window by now, and then there is nothing to click.
    if (!f) return;
    NSPoint const p = NSMakePoint(middleOf(opener).x, middleOf(opener).y);
    note("   its drop-down is clicked at " + point(KRUi::Point(p.x, p.y)));
    id const window = windowOfFrame(*f);
    driver_.moveTo(window, p);
    driver_.click(window, p);
    driver_.flush();
    // The click may not have opened the pop-up at all. An open one is left as it is in one of five
    // cases, and a later step finds it as the window in front.
    if (!d.open() || !random_.chance(0.8)) return;
    KRUi::List& list = d.list();
    if (list.rows() == 0) return;
    KRUi::Row const row = KRUi::Row(random_.below(std::size_t(list.rows())));
    // The pop-up shows a few rows: the user scrolls to the others.
    list.makeVisible(list.rowRect(row));
    KRUi::Rect const r = list.rowRect(row);
    // Worked out after the scroll, which changes where the row lies in the pop-up's window. The
    // point is 20 pixels into the row, or in the middle of a narrower one: 15 for a width of 30.
    KRUi::Point const at = list.localToFrame(KRUi::Point(r.left + std::min(20.0, r.width() / 2), r.center().y) + list.area().topLeft());
    note("   row " + std::to_string(row + 1) + " of its pop-up, \"" + list.model()->value(row).text() + "\"");
    // The pop-up has a window of its own, and the row's point counts in that window, not in the
    // drop-down's.
    id const popup = windowOfFrame(d.popup());
    NSPoint const q = NSMakePoint(std::floor(at.x) + 0.5, std::floor(at.y) + 0.5);
    driver_.moveTo(popup, q);
    driver_.press(popup, q);
    driver_.release(popup, q);
}

void Monkey::headFile(Window const& w, std::string const& number) {
    std::vector<KRUi::Component*> buttons;
    w.frame->enumerate([&](KRUi::Component& c) {
        if (filing(c) && c.enabled() && showing(c)) buttons.push_back(&c);
        return false;
    });
    if (buttons.empty()) return;
    KRUi::Component& b = *random_.pick(buttons);
    KRUi::Point const at = middleOf(b);
    note(number + "click " + point(at) + " on " + describe(b) + " (\"" + b.tooltip() + "\")");
    lastTarget_ = &b;
    if (refused("click", &b)) return;
    // The file panel the button opens is answered from the script: to
    // load, the files the user has, in an order of their own (the last the
    // panel takes wins); to save, a name in the saving folder under each
    // kind of document (the one the panel takes).
    qxpanels::FileAnswer answer;
    if (b.styleid() == "load") {
        for (auto const& p : files_.open)
            if (std::filesystem::exists(p)) answer.paths.push_back(p);
        // A shuffle that draws from `random_`, so that the order follows the seed: with three
        // files the last place is swapped with one of all three, then the second with one of the
        // first two.
        for (std::size_t i = answer.paths.size(); i > 1; --i) std::swap(answer.paths[i - 1], answer.paths[random_.below(i)]);
    } else {
        static char const* const names[] = {"Monkey", "Saved 1", "Take"};
        std::string const name = files_.saveFolder + "/" + names[random_.below(std::size(names))];
        for (char const* ext : {".qxbank", ".qxperf"}) {
            answer.paths.push_back(name + ext);
            if (std::find(files_.open.begin(), files_.open.end(), name + ext) == files_.open.end())
                files_.open.push_back(name + ext);
        }
    }
    answer.confirm = random_.chance(0.9);
    // Holds copies of the paths and the choice, because the answer is moved into the script below
    // and this runs later, when the panel opens.
    answer.look = [this, paths = answer.paths, confirm = answer.confirm](NSSavePanel& panel) {
        std::string taken;
        for (auto const& p : paths)
            if (panel.enabled(p)) {
                std::string const name = std::filesystem::path(p).filename().string();
                // Follows what the panel takes: with multiple selection each path it allows is
                // added, otherwise a later one replaces the one before.
                taken = panel.isOpenPanel && panel.allowsMultipleSelection ? taken + " " + name : " " + name;
            }
        note(std::string("   ") + (panel.isOpenPanel ? "open" : "save") + " panel, from the script:" +
             (!confirm || taken.empty() ? " cancelled" : taken));
    };
    qxpanels::script(std::move(answer));
    // Tells `gesture` that an answer may be left over, to be cleared if no panel asked for it.
    scripted_ = true;
    click(w, Target{&b, at, ""}, 0, appkit::Driver::Left, 1);
}

void Monkey::gesture(Window const& w, Place place) {
    // The columns of the weight table follow this order, so a new kind needs a weight in each row
    // at the same position. `Kinds` stays last, as it is the count.
    enum Kind { Click, Double, Secondary, Modified, Drag, Wheel, KeyPress, Type, Undo, Redo, Drop, Wait, Hover, Cell,
                HeadFile, Kinds };
    // In a modal dialog the dialog's own loop hands out what a gesture
    // posts: nothing there may turn the loop itself.
    static constexpr int weightsOf[3][Kinds] = {{26, 8, 6, 5, 10, 6, 16, 4, 5, 3, 4, 3, 2, 6, 2},
                                                {40, 5, 3, 2, 5, 5, 30, 5, 0, 0, 0, 5, 0, 0, 0},
                                                {40, 5, 3, 2, 0, 5, 30, 5, 0, 0, 0, 0, 0, 4, 0}};
    // The place is used as the row number, so the rows have to keep the order of the `Place`
    // values.
    int const* weights = weightsOf[int(place)];
    int total = 0;
    for (int i = 0; i < Kinds; ++i) total += weights[i];
    // The roll walks along the weights. The first row adds up to 106; a roll of 36 passes Click
    // (26, leaving 10) and Double (8, leaving 2) and stops at Secondary. A weight of 0 is passed
    // by any roll, so that kind never comes.
    int roll = int(random_.below(std::size_t(total)));
    int kind = 0;
    while (roll >= weights[kind]) roll -= weights[kind++];

    std::string const where = w.window == main_ ? "" : " [" + w.frame->styletype() + " window]";
    std::string const number = place == Place::Modal ? "  in the dialog: " : std::to_string(steps_) + ": ";
    // Picks a target, notes it and remembers it in `lastTarget_`, so that entries of a menu the
    // click opens can be refused by the component they belong to. Without a target nothing is
    // noted and the gesture does nothing.
    auto on = [&](char const* what, bool leaves) -> std::optional<Target> {
        auto t = target(w, leaves);
        if (t) note(number + what + " " + point(t->at) + " on " + t->name + where);
        if (t) lastTarget_ = t->component;
        return t;
    };
    // Counts the gestures under way. The timer acts in a dialog just while this is above 0, that
    // is, while a gesture is held up by the dialog it opened.
    ++depth_;
    switch (Kind(kind)) {
    case Click:
        if (auto t = on("click", true); t && !refused("click", t->component)) click(w, *t, 0, appkit::Driver::Left, 1);
        break;
    case Double:
        if (auto t = on("double click", true); t && !refused("double click", t->component))
            click(w, *t, 0, appkit::Driver::Left, 2);
        break;
    case Secondary:
        if (auto t = on("secondary click", false); t && !refused("secondary click", t->component))
            click(w, *t, 0, appkit::Driver::Right, 1);
        break;
    case Modified: {
        NSUInteger const mods = modifiers();
        // Refusals are asked about a plain "click" here too, so one rule covers clicks with and
        // without modifiers.
        if (auto t = on(("click with " + modText(mods)).c_str(), true); t && !refused("click", t->component))
            click(w, *t, mods, appkit::Driver::Left, 1);
        break;
    }
    case Drag:
        if (auto t = on("drag", false); t && !refused("drag", t->component)) drag(w, *t);
        break;
    case Wheel:
        if (auto t = on("wheel", false); t && !refused("wheel", t->component)) {
            double const dy = random_.chance(0.5) ? 1 : -1;
            note("   by " + std::to_string(int(dy)));
            driver_.moveTo(w.window, NSMakePoint(t->at.x, t->at.y));
            driver_.wheel(w.window, NSMakePoint(t->at.x, t->at.y), 0, dy);
        }
        break;
    case KeyPress:
        note(number + "key" + where);
        key(w);
        break;
    case Type: {
        std::string text;
        std::size_t const n = 1 + random_.below(6);
        for (std::size_t i = 0; i < n; ++i) text += typed[random_.below(sizeof typed - 1)];
        note(number + "type \"" + text + "\"" + where);
        driver_.type(w.window, text);
        break;
    }
    case Undo:
    case Redo: {
        Key const& k = kind == Undo ? undoKey : redoKey;
        note(number + k.name + where);
        if (!refused(k.name, nullptr)) {
            driver_.keyDown(w.window, std::u16string(1, k.ch), std::u16string(1, k.ch), k.code, k.mods);
            driver_.keyUp(w.window, std::u16string(1, k.ch), std::u16string(1, k.ch), k.code, k.mods);
        }
        break;
    }
    case Drop:
        note(number + "files from another program" + where);
        drop(w);
        break;
    case Wait: {
        double const seconds = random_.between(0.1, 1.5);
        note(number + "wait " + std::to_string(int(seconds * 1000)) + " ms" + where);
        driver_.run(seconds);
        break;
    }
    case Hover:
        if (auto t = on("hover", false)) {
            driver_.moveTo(w.window, NSMakePoint(t->at.x, t->at.y));
            driver_.run(1.2);
        }
        break;
    case Cell:
        cell(w, number, where);
        break;
    case HeadFile:
        headFile(w, number);
        break;
    default: break;
    }
    // Inside a dialog `afterGesture` does not run either, as the gesture that opened the dialog is
    // still unfinished.
    if (place != Place::Modal) settle();
    // A button that asked no file panel (a save to the file already known,
    // a question answered so that none came) leaves its answer unused.
    if (std::exchange(scripted_, false) && qxpanels::pending() > 0) {
        note("   (no file panel came)");
        // A leftover answer would otherwise be given to the next panel that comes up, whoever
        // opened it.
        qxpanels::clearScript();
    }
    --depth_;
}

void Monkey::step() {
    std::vector<Window> const shown = shownWindows();
    Window w{main_, frameOf(main_)};
    // Mostly the window in front (a pop-up), else the main window, where a
    // click also closes what pops up.
    if (!shown.empty() && shown.front().window != main_ && random_.chance(0.75)) w = shown.front();
    if (!w.frame) throw std::logic_error("The main window shows no frame");
    ++steps_;
    // Each step starts with a fresh count. The window is forgotten too, as a new dialog could come
    // to lie at the address of an old one.
    modalGestures_ = 0;
    modalWindow_ = nullptr;
    gesture(w, w.window == main_ ? Place::Main : Place::Popup);
}

void Monkey::onModalTick() {
    // A gesture in a dialog can open another dialog, whose loop runs this timer again. The upper
    // limit keeps that nesting from growing without end.
    if (depth_ == 0 || depth_ > 6) return;
    id const modal = objc::msg<id>(appkit::sharedApplication(), "modalWindow");
    KRUi::Frame* frame = frameOf(modal);
    if (!frame || !frame->isOpen()) return;
    // A dialog that opens over another starts its own count, and the one below starts anew when it
    // is in front again.
    if (modal != modalWindow_) {
        modalWindow_ = modal;
        modalGestures_ = 0;
    }
    // A tick is one step towards leaving: 1 to 8 are random gestures, 9 and 10 Escape, 11 Return,
    // 12 to 15 the close box, 16 to 30 close the frame directly, and from 31 on `stuck` is called.
    // The number is copied because a nested tick during the gesture can change the member.
    int const n = ++modalGestures_;
    Window const w{modal, frame};
    // A user does a few things in a dialog, then leaves it: Escape, then
    // Return, and at last the window's close box.
    if (n <= 8) {
        gesture(w, Place::Modal);
    } else if (n <= 10) {
        note("   in the dialog: escape");
        driver_.keyDown(modal, u"\x1b", u"\x1b", 53);
        driver_.keyUp(modal, u"\x1b", u"\x1b", 53);
    } else if (n == 11) {
        note("   in the dialog: return");
        driver_.keyDown(modal, u"\r", u"\r", 36);
        driver_.keyUp(modal, u"\r", u"\r", 36);
    } else if (n <= 15) {
        note("   the dialog's close box");
        objc::msg<void>(modal, "performClose:", static_cast<id>(nullptr));
    } else if (n <= 30) {
        note("   the dialog's frame is closed");
        frame->close();
    } else if (stuck) {
        stuck("a modal dialog that nothing closes");
    }
}

void Monkey::quiet() {
    // A drag still under way is carried off the view and let go. The driver throws if the drag has
    // ended meanwhile, which is just as well here.
    if (dragging::DraggingSession::current()) {
        try {
            driver_.dragLeave();
            driver_.dragDrop();
        } catch (std::logic_error const&) {
        }
    }
    // One window at a time: closing one may close (and free) others.
    for (int round = 0; round < 12; ++round) {
        std::vector<Window> const shown = shownWindows();
        auto const other = std::find_if(shown.begin(), shown.end(), [&](Window const& w) { return w.window != main_; });
        if (other == shown.end()) break;
        // The rounds take turns between Escape and closing the frame outright, so a window that
        // ignores Escape goes in the round after. The limit of 12 rounds ends the loop if windows
        // keep coming.
        if (round % 2 == 0) {
            driver_.keyDown(other->window, u"\x1b", u"\x1b", 53);
            driver_.keyUp(other->window, u"\x1b", u"\x1b", 53);
        } else {
            // Holds the frame through its own closing, which may drop the last other reference to
            // it.
            KRLib::Ref<KRUi::Frame> const keep(other->frame);
            keep->close();
        }
        settle();
    }
    // A field still being typed in is left, as a person who turns to
    // something else leaves it: its text counts before the checks look.
    if (KRUi::Frame* f = frameOf(main_)) {
        auto const* field = dynamic_cast<KRUi::AbstractTextEdit const*>(f->focused());
        if (field && field->isEditing()) {
            note("   the field being edited is left");
            // As a click elsewhere would: the window's event processing
            // reports text a field cannot take and goes on.
            try {
                f->focus(nullptr);
            } catch (std::exception const& e) {
                note(std::string("   the field refused its text: ") + e.what());
            }
        }
    }
    // Takes the pointer into the corner, away from whatever it was hovering over.
    driver_.moveTo(main_, NSMakePoint(2, 2));
    settle();
}

std::optional<qxpanels::Answer> Monkey::answer(qxpanels::Question q) {
    if (auto* const* alert = std::get_if<NSAlert*>(&q)) {
        NSAlert& a = **alert;
        qxpanels::AlertAnswer out;
        // An alert without buttons of its own keeps an empty title, which the log shows as "OK".
        if (!a.buttons.empty()) out.button = a.buttons[random_.below(a.buttons.size())]->title;
        out.suppress = a.showsSuppressionButton && random_.chance(0.3);
        note("   alert \"" + a.messageText + "\": " + (out.button.empty() ? "OK" : out.button) +
             (out.suppress ? ", not again" : ""));
        return out;
    }
    if (auto* const* menu = std::get_if<NSMenu*>(&q)) {
        std::vector<std::vector<std::string>> leaves;
        std::function<void(NSMenu const&, std::vector<std::string>)> walk = [&](NSMenu const& m,
                                                                               std::vector<std::string> path) {
            for (NSMenuItem const* item : m.items) {
                if (item->separator) continue;
                std::vector<std::string> here = path;
                here.push_back(item->title);
                // The panel picks the first entry of a title.
                auto const first = std::find_if(m.items.begin(), m.items.end(), [&](NSMenuItem const* i) {
                    return !i->separator && i->title == item->title;
                });
                // A path names entries by title, so a second entry with the same title could not
                // be reached. It is left out together with its submenu.
                if (*first != item) continue;
                if (item->submenu) walk(*item->submenu, here);
                else if (item->enabled && item->action && !refused("menu " + item->title, lastTarget_))
                    leaves.push_back(std::move(here));
            }
        };
        walk(**menu, {});
        qxpanels::MenuAnswer out;
        // An empty path dismisses the menu. That happens in one of ten cases, and whenever no
        // entry can be chosen.
        if (!leaves.empty() && random_.chance(0.9)) out.path = leaves[random_.below(leaves.size())];
        std::string shown;
        for (auto const& t : out.path) shown += (shown.empty() ? "" : " > ") + t;
        note("   menu: " + (shown.empty() ? std::string("dismissed") : shown));
        return out;
    }
    if (auto* const* color = std::get_if<NSColorPanel*>(&q)) {
        (void)color;
        qxpanels::ColorAnswer out;
        // The braces fix the order of the three draws from left to right, so a seed gives the same
        // colour each time. The last value makes it opaque.
        if (random_.chance(0.7)) out.rgba = std::array<CGFloat, 4>{random_.between(0, 1), random_.between(0, 1), random_.between(0, 1), 1};
        note(std::string("   colour panel: ") + (out.rgba ? "a colour" : "closed"));
        return out;
    }
    // By now just a file panel is left; any other kind of question would make `std::get` throw.
    NSSavePanel& panel = *std::get<NSSavePanel*>(q);
    qxpanels::FileAnswer out;
    if (panel.isOpenPanel) {
        std::vector<std::string> choosable;
        for (auto const& p : files_.open)
            if (std::filesystem::exists(p) && panel.enabled(p)) choosable.push_back(p);
        if (!choosable.empty() && random_.chance(0.88)) {
            // Up to three files, but no more than there are to choose from. Each is drawn on its
            // own, so one file can appear twice.
            std::size_t const n = panel.allowsMultipleSelection ? 1 + random_.below(std::min<std::size_t>(3, choosable.size())) : 1;
            for (std::size_t i = 0; i < n; ++i) out.paths.push_back(random_.pick(choosable));
        }
    } else if (random_.chance(0.85)) {
        static char const* const names[] = {"Monkey", "Saved 1", "Take"};
        std::string ext = panel.allowedFileTypes.empty()
                              ? std::string()
                              : extensionOf(panel.allowedFileTypes[random_.below(panel.allowedFileTypes.size())]);
        // The name the panel suggests is kept in half of the cases, without its extension:
        // "Take.wav" gives "Take", and the extension of the drawn type is added below.
        std::string name = panel.nameFieldStringValue.empty() || random_.chance(0.5)
                               ? std::string(names[random_.below(std::size(names))])
                               : std::filesystem::path(panel.nameFieldStringValue).stem().string();
        std::string const path = files_.saveFolder + "/" + name + (ext.empty() ? "" : "." + ext);
        out.paths.push_back(path);
        if (std::find(files_.open.begin(), files_.open.end(), path) == files_.open.end()) files_.open.push_back(path);
    }
    // Without a path the panel is cancelled, whether by the draw or because no file could be
    // chosen.
    out.confirm = !out.paths.empty();
    std::string shown;
    for (auto const& p : out.paths) shown += " " + std::filesystem::path(p).filename().string();
    note(std::string("   ") + (panel.isOpenPanel ? "open" : "save") + " panel:" + (shown.empty() ? " cancelled" : shown));
    return out;
}

} // namespace monkey
