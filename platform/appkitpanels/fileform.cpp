// The on-screen form of the open and save panels.
#include "platform/appkitpanels/fileform.h"

#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/filelisting.h"
#include "platform/appkitpanels/panelfield.h"
#include "platform/appkitpanels/panelwindow.h"
#include "platform/corefoundation/CFArray.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qxpanels {

namespace {

using F = FilePanelMetrics;

// The form learns of changes in the accessory by comparing its controls in poll(), twenty times a
// second at this value. A larger one makes a progress bar or a changed button title lag on the
// screen; a smaller one asks the controls more often for nothing.
constexpr double ffPollInterval = 0.05; // seconds between two looks at the accessory's controls

// stat() follows symbolic links, so a link to a folder counts as a folder and can be entered. A
// failure of any kind, such as a missing path or a parent that may not be searched, answers no.
bool ffIsFolder(std::string const& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat() looks at the name itself and does not follow a link, so a link that leads nowhere still
// counts as existing. The replace question and the naming of a new folder need this, since the
// name is taken either way.
bool ffExists(std::string const& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Walks from the object's own class up through its superclasses, so an instance of a subclass
// counts too. A null view is of no kind, and callers need not test for it first.
bool ffIsKind(id view, Class cls) {
    for (Class c = view ? object_getClass(view) : nullptr; c; c = class_getSuperclass(c))
        if (c == cls) return true;
    return false;
}

// Copies the array into a vector the callers can walk freely. The ids are not retained here, so
// they are for use at once and not for keeping; a null view gives an empty list.
std::vector<id> ffSubviews(id view) {
    std::vector<id> out;
    CFArrayRef a = view ? objc::msg<CFArrayRef>(view, "subviews") : nullptr;
    for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i)
        out.push_back(static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(a, i))));
    return out;
}

// The last search field of the panel's own views, as the chooser finds it.
id ffSearchField(id view) {
    // Searches depth first and lets a later find replace an earlier one, so the last field in the
    // order of the subviews wins. A search field is returned as it is, without a look at its own
    // subviews.
    if (!view) return nullptr;
    if (ffIsKind(view, NSSearchFieldClass())) return view;
    id found = nullptr;
    for (id v : ffSubviews(view))
        if (id f = ffSearchField(v)) found = f;
    return found;
}

// An open panel that takes folders and no files. One that takes both is treated as a file panel:
// in it a folder is entered and not chosen.
bool ffFolderMode(NSSavePanel const& p) { return p.isOpenPanel && p.canChooseDirectories && !p.canChooseFiles; }

// Decides whether the form has a button to switch between the offered types and all files. An open
// panel is filtered through its delegate and a save panel by its list of types; without these
// there is nothing to switch, and choosing folders has no types at all.
bool ffHasFilter(NSSavePanel const& p) {
    if (ffFolderMode(p)) return false;
    return p.isOpenPanel ? p.delegate != nullptr : !p.allowedFileTypes.empty();
}

// The filter button's text. For a save panel whose types have the extensions png and txt it is
// ".png, .txt"; types without an extension are left out, and if none remains the general wording
// stands in. An open panel's delegate has no list to show, hence the fixed words.
std::string ffFilterTitle(NSSavePanel const& p) {
    if (p.isOpenPanel) return "Offered types";
    std::string out;
    for (auto const& t : p.allowedFileTypes) {
        std::string const ext = detail::typeExtension(t);
        if (ext.empty()) continue;
        if (!out.empty()) out += ", ";
        out += "." + ext;
    }
    return out.empty() ? std::string("Offered types") : out;
}

// The usual size, reduced on a small screen but not below 480 by 360. On a screen area 800 wide
// the limit is max(480, 760) = 760; on one 500 wide it is max(480, 460) = 480, so the parts keep
// room to stand side by side.
CGSize ffSize() {
    CGRect const screen = screenArea();
    return CGSizeMake(std::min<CGFloat>(F::width, std::max<CGFloat>(480, screen.size.width - 40)),
                      std::min<CGFloat>(F::height, std::max<CGFloat>(360, screen.size.height - 60)));
}

// The accessory's controls in the form's coordinates.
std::vector<FileFormControl> ffControls(id accessory, CGRect at) {
    std::vector<FileFormControl> out;
    if (!accessory) return out;
    // An unflipped view counts y upwards from its bottom edge, while the form counts down from the
    // top. In an accessory 40 high, a control at y 5 with height 22 has its top at 40 - 5 - 22 =
    // 13 from the accessory's top edge.
    NSRect const box = objc::msg<NSRect>(accessory, "frame");
    bool const flipped = objc::msg<BOOL>(accessory, "isFlipped");
    for (id v : ffSubviews(accessory)) {
        NSRect const f = objc::msg<NSRect>(v, "frame");
        CGFloat const y = flipped ? f.origin.y : box.size.height - f.origin.y - f.size.height;
        out.push_back(FileFormControl{v, CGRectMake(at.origin.x + f.origin.x, at.origin.y + y, f.size.width, f.size.height)});
    }
    return out;
}

// The form and its panel are the main thread's, whose loop runs them: even
// a look at the accessory's views refreshes what they hand out ("subviews"),
// and a look from another thread races the form's own.
void ffOnMainThread(char const* what) {
    if (CFRunLoopGetCurrent() != CFRunLoopGetMain())
        throw std::logic_error(std::string(what) + " is called off the main thread, which alone runs the file panels");
}

// The panels now running, the innermost last. It is a stack because a modal panel can be opened
// while another one is up; runFilePanel() pushes and pops it. Being a function's static, it is
// made on first use.
std::vector<NSSavePanel*>& ffRunning() {
    static std::vector<NSSavePanel*> running;
    return running;
}

} // namespace

// Works the layout out afresh from the panel, so it can be asked without a form at hand. The
// rectangles are in the form's coordinates, as the mouse handling uses them.
std::vector<FileFormControl> fileFormControls(NSSavePanel& panel) {
    ffOnMainThread("fileFormControls");
    return ffControls(panel.accessoryView(), fileFormGeometry(panel).accessory);
}

// The innermost running panel, which is the one that takes input, or null when none runs. The
// pointer belongs to the caller of runFilePanel() and is good only while that call lasts.
NSSavePanel* shownFilePanel() {
    ffOnMainThread("shownFilePanel");
    return ffRunning().empty() ? nullptr : ffRunning().back();
}

// A point to click for the row at this index: the middle of its height and a third of the way
// across. It counts from the top of the unscrolled list and does not check that such a row exists
// or is in view.
CGPoint FileFormGeometry::row(std::size_t i) const {
    return CGPointMake(rows.origin.x + rows.size.width / 3, rows.origin.y + (CGFloat(i) + 0.5) * F::rowHeight);
}

// The same for a place. Half the width is taken without the scroll bar, so that the point falls on
// the row whether or not the bar is shown; placeAt() refuses points on a visible bar.
CGPoint FileFormGeometry::place(std::size_t i) const {
    return CGPointMake(placeRows.origin.x + (placeRows.size.width - F::scrollBar) / 2,
                       placeRows.origin.y + (CGFloat(i) + 0.5) * F::rowHeight);
}

// Lays the form out from both ends: message, name row and path row push `top` down, the buttons
// and the accessory push `bottom` up, and the places and the list share what is left. A part this
// panel lacks keeps its empty rectangle, and drawing and mouse handling take a width of 0 to mean
// that it is not there.
FileFormGeometry fileFormGeometry(NSSavePanel& panel) {
    ffOnMainThread("fileFormGeometry");
    FileFormGeometry g;
    g.size = ffSize();
    CGFloat const w = g.size.width, h = g.size.height, m = F::margin;
    CGFloat top = m;
    if (!panel.message.empty()) {
        g.message = CGRectMake(m, top, w - 2 * m, 18);
        top += 18 + F::gap;
    }
    if (!panel.isOpenPanel) {
        g.nameLabel = CGRectMake(m, top, F::nameLabel, PanelField::height);
        g.name = CGRectMake(m + F::nameLabel + 4, top, std::min<CGFloat>(360, w - 2 * m - F::nameLabel - 4), PanelField::height);
        top += PanelField::height + F::gap;
    }
    g.up = CGRectMake(m, top, 32, PanelField::height);
    g.search = CGRectMake(w - m - F::searchWidth, top, F::searchWidth, PanelField::height);
    // The path row is filled from the right: the search field first, then New Folder if the panel
    // allows it, and the path field takes the rest, at least 60 wide. An open panel offers New
    // Folder only when it chooses folders.
    CGFloat right = g.search.origin.x - F::gap;
    if (panel.canCreateDirectories && (!panel.isOpenPanel || ffFolderMode(panel))) {
        CGSize const b = Painter::buttonSize("New Folder");
        g.newFolder = CGRectMake(right - b.width, top, b.width, PanelField::height);
        right = g.newFolder.origin.x - F::gap;
    }
    g.path = CGRectMake(m + 36, top, std::max<CGFloat>(60, right - m - 36), PanelField::height);
    top += PanelField::height + F::gap;

    // The confirming button is measured with "Choose" whatever it will say, so that its place and
    // that of Cancel do not depend on the kind of panel.
    CGSize const confirm = Painter::buttonSize("Choose"), cancel = Painter::buttonSize("Cancel");
    CGFloat const buttonsY = h - m - confirm.height;
    g.confirm = CGRectMake(w - m - confirm.width, buttonsY, confirm.width, confirm.height);
    g.cancel = CGRectMake(g.confirm.origin.x - F::gap - cancel.width, buttonsY, cancel.width, cancel.height);
    CGSize const box = Painter::checkBoxSize("Hidden files");
    g.hidden = CGRectMake(m, buttonsY + std::round((confirm.height - box.height) / 2), box.width, box.height);
    if (ffHasFilter(panel)) {
        // Wide enough for either of its two texts, so that switching the filter needs no new
        // layout; the form keeps one geometry for its whole life.
        CGFloat const fw = std::max(Painter::buttonSize(ffFilterTitle(panel) + "  ▾").width, Painter::buttonSize("All files  ▾").width);
        g.filter = CGRectMake(CGRectGetMaxX(g.hidden) + 2 * F::gap, buttonsY, fw, confirm.height);
    }
    CGFloat bottom = buttonsY - F::gap;
    // The accessory is centred above the buttons, no wider than the form's inner width and at
    // least 24 high. An accessory without subviews takes no room.
    if (id a = panel.accessoryView(); a && !ffSubviews(a).empty()) {
        NSRect const f = objc::msg<NSRect>(a, "frame");
        CGFloat const aw = std::min<CGFloat>(f.size.width, w - 2 * m), ah = std::max<CGFloat>(f.size.height, 24);
        g.accessory = CGRectMake(std::round((w - aw) / 2), bottom - ah, aw, ah);
        bottom = g.accessory.origin.y - F::gap;
    }
    g.places = CGRectMake(m, top, F::placesWidth, bottom - top);
    g.placeRows = CGRectMake(m + 1, top + F::headerHeight, F::placesWidth - 2, bottom - top - 1 - F::headerHeight);
    g.list = CGRectMake(m + F::placesWidth + F::gap, top, w - 2 * m - F::placesWidth - F::gap, bottom - top);
    g.header = CGRectMake(g.list.origin.x + 1, top + 1, g.list.size.width - 2, F::headerHeight);
    g.rows = CGRectMake(g.list.origin.x + 1, top + 1 + F::headerHeight, g.list.size.width - 2 - F::scrollBar,
                        bottom - top - 2 - F::headerHeight);
    return g;
}

namespace {

// A column of rows that scrolls when they do not fit: its offset, and the
// scroll bar at its right, which pages on a press beside the thumb and
// follows the thumb when it is dragged.
class FfScroller {
public:
    CGFloat offset() const { return offset_; }
    void reset() { offset_ = 0; }
    bool scrolls(CGFloat content, CGFloat view) const { return content > view; }
    // Moves by `dy` within what there is to see; whether it moved.
    bool scrollBy(CGFloat dy, CGFloat content, CGFloat view) {
        // The offset is kept between 0 and what the content has beyond the view. With content 500
        // and view 200 the most is 300; content that fits gives 0, so any move brings the offset
        // back to the top.
        CGFloat const most = std::max<CGFloat>(0, content - view);
        CGFloat const now = std::clamp<CGFloat>(offset_ + dy, 0, most);
        if (now == offset_) return false;
        offset_ = now;
        return true;
    }
    // Brings the span from `top` to `bottom` (content coordinates) into view.
    bool show(CGFloat top, CGFloat bottom, CGFloat content, CGFloat view) {
        // Moves by the least that shows the span. With a view of 100 at offset 0, a row from 120
        // to 140 scrolls by 140 - 100 - 0 = 40, which puts it at the bottom edge; a row above the
        // view lands at the top edge.
        if (top < offset_) return scrollBy(top - offset_, content, view);
        if (bottom > offset_ + view) return scrollBy(bottom - view - offset_, content, view);
        return false;
    }
    // A press at `y` on the bar over `track`: beside the thumb it pages
    // towards the press; then the thumb drags from there.
    void press(CGFloat y, CGRect track, CGFloat content) {
        // The thumb is to the track as the view is to the content. With a track of 200, content
        // 1000 and offset 100 it runs from 20 to 20 + 200 * 200 / 1000 = 60 below the track's top.
        // The content must not be 0; the form calls this only when the content is taller than the
        // view.
        CGFloat const h = track.size.height;
        CGFloat const thumbTop = track.origin.y + offset_ / content * h, thumbBottom = thumbTop + h * h / content;
        if (y < thumbTop) scrollBy(-h, content, h);
        else if (y > thumbBottom) scrollBy(h, content, h);
        from_ = y;
        offsetFrom_ = offset_;
    }
    void drag(CGFloat y, CGRect track, CGFloat content) {
        CGFloat const h = track.size.height;
        // Starts again from the offset at the press and applies the whole distance, so that
        // pulling past an end and back does not shift the thumb under the pointer. With a track of
        // 200 and content of 1000, a move of 10 scrolls by 10 * 1000 / 200 = 50.
        offset_ = offsetFrom_;
        scrollBy((y - from_) * content / h, content, h);
    }
    void draw(Painter& p, CGRect track, CGFloat content) const {
        p.scrollBar(track, offset_ / content, track.size.height / content);
    }

private:
    CGFloat offset_ = 0;
    CGFloat from_ = 0, offsetFrom_ = 0; // where the thumb's drag began
};

// Where the last panel confirmed: a panel given no folder of its own opens
// there, as the system's panels remember it for the program.
std::string& lastFolder() {
    static std::string folder;
    return folder;
}

// Draws the panel, takes its mouse and key input and keeps its state: the folder shown, a search
// below it, the selection and the keyboard focus. Moving about goes through enter() or search(),
// both of which list anew and clear the selection. Any answer goes through finish(), which notes
// the response and stops the modal session; the choice itself is left in the panel's `chosen`. It
// keeps a reference to the panel, which must outlive it.
class FileForm final : public PanelForm {
public:
    // Where typed keys go. Name is used only when saving; Path also serves for the name of a new
    // folder while newFolder_ is set.
    enum class Focus { Name, Path, Search, List };
    // What the left button went down on. The button-like parts act on release in up(), the fields
    // and the two thumbs follow the drag, and Rows only marks that the press was a choice in the
    // list.
    enum class Part { None, Up, NewFolder, Cancel, Confirm, Hidden, Filter, Accessory, Thumb, PlacesThumb, Name, Path, Search, Rows };

    explicit FileForm(NSSavePanel& panel)
        : panel_(panel), geometry_(fileFormGeometry(panel)), save_(!panel.isOpenPanel), folderMode_(ffFolderMode(panel)),
          multiple_(panel.isOpenPanel && panel.allowsMultipleSelection && !folderMode_),
          searchField_(ffSearchField(panel.contentView())) {
        // The count of searches so far is taken as the starting point, so that poll() does not
        // take a search made before the panel opened for a new one.
        if (searchField_) searches_ = objc::msg<NSInteger>(searchField_, "qxSearches");
        placeList_ = places();
        std::string start = panel.directory;
        // The panel's own folder comes first, then the one last confirmed in, then the home
        // folder. Each is tested again because a folder may have been removed since it was
        // remembered.
        if (start.empty() || !ffIsFolder(start)) start = lastFolder();
        if (start.empty() || !ffIsFolder(start)) start = homeFolder();
        if (save_) {
            name_.setText(panel.nameFieldStringValue);
            selectStem();
            focus_ = Focus::Name;
        }
        // Comes last because it fills the listing, which needs the options and order in place. Its
        // selectionChanged() finds nothing selected and so leaves the name set above alone.
        enter(expandPath(start, homeFolder()));
    }

    ~FileForm() override {
        // The timer's context holds a bare pointer to this form, without retain or release. Unless
        // the timer is invalidated here, the run loop would keep it and call poll() on a form that
        // is gone.
        if (timer_) {
            CFRunLoopTimerInvalidate(timer_);
            CFRelease(timer_);
        }
    }

    CGSize size() const noexcept { return geometry_.size; }
    std::optional<NSModalResponse> const& response() const noexcept { return response_; }

    // Called once the window exists, which is itself built from the form and its size; until then
    // redraw() does nothing. A panel with neither accessory nor search field has nothing to watch
    // and gets no timer.
    void attach(PanelWindow& window) {
        window_ = &window;
        if (!panel_.accessoryView() && !searchField_) return;
        // The accessory's controls change on their own (a play's progress,
        // the Play button's title, a search the Search button starts).
        CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
        timer_ = CFRunLoopTimerCreate(
            kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + ffPollInterval, ffPollInterval, 0, 0,
            [](CFRunLoopTimerRef, void* info) { static_cast<FileForm*>(info)->poll(); }, &context);
        // The timer is added for the modal panel mode only, so it ticks while the run loop runs a
        // modal session and rests in the other modes.
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer_, NSModalPanelRunLoopMode);
    }

    std::string title() const {
        if (!panel_.title.empty()) return panel_.title;
        return save_ ? "Save" : folderMode_ ? "Choose a Folder" : "Open";
    }

    // ---- drawing

    void draw(Painter& p, CGRect) override {
        FileFormGeometry const& g = geometry_;
        p.fill(CGRectMake(0, 0, g.size.width, g.size.height), Palette::ground);
        p.frame(CGRectMake(0, 0, g.size.width, g.size.height), Palette::border);
        if (!panel_.message.empty()) p.text(panel_.message, g.message, FontRole::Regular, Palette::text);
        if (save_) {
            p.text("Save as:", g.nameLabel, FontRole::Regular, Palette::text);
            name_.draw(p, g.name, focus_ == Focus::Name);
        }
        // While a new folder is named, the label and a longer field take the place of the Up
        // button and the path. fieldAt() works out the same rectangle for the mouse, so the two
        // must be changed together.
        if (newFolder_) {
            p.text("New folder:", CGRectMake(g.up.origin.x, g.up.origin.y, 80, g.up.size.height), FontRole::Small, Palette::text);
            CGRect const field = CGRectMake(g.up.origin.x + 80, g.path.origin.y, CGRectGetMaxX(g.path) - g.up.origin.x - 80,
                                            g.path.size.height);
            path_.draw(p, field, focus_ == Focus::Path);
        } else {
            p.button(g.up, "↑", look(Part::Up, folder_ != "/" || search_.has_value()));
            path_.draw(p, g.path, focus_ == Focus::Path, "Type a path");
        }
        if (g.newFolder.size.width > 0) p.button(g.newFolder, "New Folder", look(Part::NewFolder, !newFolder_));
        searchText_.draw(p, g.search, focus_ == Focus::Search, "Search");
        drawPlaces(p);
        drawList(p);
        drawAccessory(p);
        p.checkBox(g.hidden.origin, "Hidden files", options_.showHidden, false, true, false);
        if (g.filter.size.width > 0)
            p.button(g.filter, (options_.showAllFiles ? std::string("All files") : ffFilterTitle(panel_)) + "  ▾",
                     look(Part::Filter, true));
        p.button(g.cancel, "Cancel", look(Part::Cancel, true));
        // The confirming button is the default one and is greyed by the same test that down() uses
        // to refuse a press on it.
        ButtonLook confirm = look(Part::Confirm, canConfirm());
        confirm.isDefault = true;
        p.button(g.confirm, save_ ? "Save" : folderMode_ ? "Choose" : "Open", confirm);
    }

    // ---- input

    void mouse(PanelMouse const& m) override {
        FileFormGeometry const& g = geometry_;
        if (m.kind == PanelMouse::Wheel) {
            // The wheel scrolls whichever column is under the pointer, without a change of focus.
            // One unit is three rows, and the sign is turned: a deltaY of -1 moves the content on
            // by three rows.
            if (contains(g.list, m.at)) scrollBy(-m.deltaY * 3 * F::rowHeight);
            else if (contains(g.places, m.at)) scrollPlacesBy(-m.deltaY * 3 * F::rowHeight);
            return;
        }
        if (m.button == 2 && m.kind == PanelMouse::Down) middleDown(m);
        if (m.button != 0) return;
        switch (m.kind) {
        case PanelMouse::Down: down(m); break;
        case PanelMouse::Dragged: dragged(m); break;
        case PanelMouse::Up: up(m); break;
        default: break;
        }
    }

    void key(PanelKey const& k) override {
        if (!k.down) return;
        bool const primary = k.modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl);
        bool const shift = k.modifiers & NSEventModifierFlagShift;
        // These keys are handled before the focused field sees them, so that Tab moves the focus
        // and Return and Escape act for the whole form. Escape while a new folder is named gives
        // up only the naming; 25 is the back-tab character and 3 the keypad's Enter.
        switch (k.key) {
        case 0x1B:
            if (newFolder_) endNewFolder();
            else cancel();
            return;
        case u'\t':
        case 25: cycleFocus(k.key == 25 || shift ? -1 : 1); return;
        case u'\r':
        case 3: returnKey(); return;
        default: break;
        }
        // Command and Control count alike, for keyboards of either habit. A key with no shortcut
        // here goes on to the focused part, so that a field or the list can treat its own, such as
        // select all in the list.
        if (primary) {
            switch (k.key) {
            case u'l':
            case u'L': edit(Focus::Path, path_); return;
            case u'f':
            case u'F': edit(Focus::Search, searchText_); return;
            case u'h':
            case u'H': toggleHidden(); return;
            default: break;
            }
        }
        if ((k.modifiers & NSEventModifierFlagOption) && k.key == NSUpArrowFunctionKey) {
            goUp();
            return;
        }
        switch (focus_) {
        case Focus::Name: fieldKey(name_, k); return;
        case Focus::Path: fieldKey(path_, k); return;
        case Focus::Search: fieldKey(searchText_, k); return;
        case Focus::List: listKey(k); return;
        }
    }

    bool closeRequested() override {
        cancel();
        return false; // the run closes the window
    }

private:
    // ---- the listing

    void enter(std::string const& folder) {
        // The copy comes first because the argument may refer to a path inside listing_, as in
        // activate(), and relist() replaces that listing. Nothing below may use `folder` again.
        folder_ = folder;
        search_.reset();
        newFolder_ = false;
        path_.setText(folder_);
        relist();
        // Follows relist(), which carries over selected paths that are still listed. An entered
        // folder starts with nothing selected, and an open panel's delegate hears of it if the
        // choice has changed.
        clearSelection();
        list_.reset();
    }

    void relist() {
        // The selection and the cursor are row numbers, which mean nothing once the listing is
        // replaced. They are turned into paths first and looked up again afterwards, so that a new
        // sort order or a shown hidden file leaves the same files selected.
        std::vector<std::string> keep;
        for (std::size_t i = 0; i < entries().size(); ++i)
            if (i < selected_.size() && selected_[i]) keep.push_back(entries()[i].path);
        std::string const cursorPath = cursor_ >= 0 && cursor_ < int(entries().size()) ? entries()[std::size_t(cursor_)].path : "";
        if (search_) {
            listing_.entries = searchBelow(panel_, folder_, *search_, options_);
            listing_.error.clear();
            sortEntries(listing_.entries, order_);
        } else {
            listing_ = listFolder(panel_, folder_, options_, order_);
        }
        // selected_ has to match the new listing before anything reads it, because choice() and
        // the drawing index it by row without a check. Entries that are gone simply lose their
        // mark.
        selected_.assign(entries().size(), 0);
        cursor_ = -1;
        for (std::size_t i = 0; i < entries().size(); ++i) {
            if (std::find(keep.begin(), keep.end(), entries()[i].path) != keep.end()) selected_[i] = 1;
            if (entries()[i].path == cursorPath) cursor_ = int(i);
        }
        // A move by nothing still clamps the offset to the new length. With a view of 200 at
        // offset 300, a listing that shrinks from 500 to 250 is brought back to offset 50 and does
        // not show blank space.
        scrollBy(0);
        redraw();
    }

    std::vector<FileEntry> const& entries() const noexcept { return listing_.entries; }

    void clearSelection() {
        selected_.assign(entries().size(), 0);
        cursor_ = anchor_ = -1;
        selectionChanged();
    }

    // A folder can be picked even when it is not enabled, because it can still be entered;
    // choice() decides whether it may be the answer. A row outside the listing, including the -1
    // for none, is refused.
    bool selectable(int row) const {
        if (row < 0 || row >= int(entries().size())) return false;
        FileEntry const& e = entries()[std::size_t(row)];
        return e.folder || e.enabled;
    }

    // Selects the row: alone, as the end of a range from the anchor, or
    // added to (taken from) what is selected.
    void choose(int row, bool extend, bool toggle) {
        if (!selectable(row)) return;
        // A range replaces the selection and leaves the anchor where it was, so that it can grow
        // and shrink. With the anchor at 3 and the cursor at 5, Shift and Down select 3 to 6, and
        // Shift and Up then 3 to 5. Without an anchor the row is chosen as if Shift were not held.
        if (multiple_ && extend && anchor_ >= 0) {
            std::fill(selected_.begin(), selected_.end(), 0);
            for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r)
                if (selectable(r)) selected_[std::size_t(r)] = 1;
        } else if (multiple_ && toggle) {
            selected_[std::size_t(row)] = !selected_[std::size_t(row)];
            anchor_ = row;
        } else {
            std::fill(selected_.begin(), selected_.end(), 0);
            selected_[std::size_t(row)] = 1;
            anchor_ = row;
        }
        cursor_ = row;
        show(row);
        selectionChanged();
        redraw();
    }

    // What the person may choose of the selection, as the panel's choice.
    std::vector<std::string> choice() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < entries().size(); ++i) {
            if (!selected_[i]) continue;
            FileEntry const& e = entries()[i];
            // Folders count only in a folder panel and files only in the others. A folder
            // highlighted among files is therefore left out of the answer, and a file panel with
            // just a folder highlighted has an empty choice.
            if (folderMode_ ? e.folder && e.enabled : !e.folder && e.enabled) out.push_back(e.path);
        }
        return out;
    }

    void selectionChanged() {
        if (save_) {
            // A file picked in the listing gives its name to the name field.
            for (std::size_t i = 0; i < entries().size(); ++i)
                if (selected_[i] && !entries()[i].folder) name_.setText(entries()[i].name);
            return;
        }
        std::vector<std::string> const now = choice();
        // The delegate is told only of a real change; highlighting a folder in a file panel leaves
        // the choice empty and says nothing. `chosen` is set before the call so that a delegate
        // that asks the panel sees the new choice.
        if (now == panel_.chosen) return;
        panel_.chosen = now;
        id const d = panel_.delegate;
        if (d && objc::msg<BOOL>(d, "respondsToSelector:", sel_registerName("panelSelectionDidChange:")))
            objc::msg<void>(d, "panelSelectionDidChange:", static_cast<id>(&panel_));
    }

    // ---- what Return, a double click and the buttons do

    bool canConfirm() const {
        // Mirrors what confirm() will accept: a name when saving, the chosen or the shown folder
        // in a folder panel, and otherwise a choice or at least a row under the cursor.
        if (save_) return !name_.text().empty();
        if (folderMode_) return !choice().empty() || panel_.enabled(folder_);
        if (!choice().empty()) return true;
        return selectable(cursor_);
    }

    // The row under the keyboard's cursor: a folder is entered, a file
    // confirmed.
    void activate(int row) {
        if (row < 0 || row >= int(entries().size())) return;
        FileEntry const& e = entries()[std::size_t(row)];
        if (e.folder) {
            enter(e.path);
            return;
        }
        if (!e.enabled) return;
        if (save_) {
            name_.setText(e.name);
            confirm();
            return;
        }
        // A row that is already selected is left as it is, since choosing it alone would drop the
        // other files of a multiple selection.
        if (!selected_[std::size_t(row)]) choose(row, false, false);
        confirm();
    }

    void returnKey() {
        switch (focus_) {
        case Focus::Path:
            if (newFolder_) makeFolder();
            else typedPath();
            return;
        case Focus::Search: startSearch(); return;
        case Focus::List:
            // One folder in the selection (or under the cursor) is entered.
            if (!folderMode_ && choice().empty() && cursor_ >= 0) {
                activate(cursor_);
                return;
            }
            confirm();
            return;
        case Focus::Name: confirm(); return;
        }
    }

    void confirm() {
        // The first answer stands. A second click or key that arrives before the session has ended
        // changes neither the response nor `chosen`.
        if (response_) return;
        if (save_) {
            confirmSave();
            return;
        }
        std::vector<std::string> now = choice();
        // With no folder selected in a folder panel, the folder being shown is itself the answer,
        // provided that the panel accepts it.
        if (folderMode_ && now.empty() && panel_.enabled(folder_)) now = {folder_};
        if (now.empty()) {
            // Nothing selected: the row under the keyboard's cursor.
            if (!selectable(cursor_)) return;
            if (entries()[std::size_t(cursor_)].folder) {
                enter(entries()[std::size_t(cursor_)].path);
                return;
            }
            choose(cursor_, false, false);
            now = choice();
            if (now.empty()) return;
        }
        // The choice is read from the listing once more and stored here, so the answer does not
        // depend on what selectionChanged() last wrote.
        panel_.chosen = now;
        finish(NSModalResponseOK);
    }

    void confirmSave() {
        std::string typed = name_.text();
        if (typed.empty()) return;
        // A bare name is taken relative to the folder shown, while a typed path can lead
        // elsewhere; the checks below therefore work on the target and its own parent, not on
        // folder_.
        std::string target = expandPath(typed, folder_);
        // A folder's name (or path) typed as the name goes there.
        if (ffIsFolder(target)) {
            enter(target);
            name_.setText({});
            redraw();
            return;
        }
        std::string const folder = parentFolder(target);
        if (!ffIsFolder(folder)) {
            status_ = "There is no folder “" + folder + "”.";
            redraw();
            return;
        }
        // The extension goes on before the last two checks, so that both the panel's rule and the
        // question about replacing apply to the very path that is returned. Tested earlier,
        // "report" could pass while an existing "report.txt" went unnoticed.
        std::string const ext = extensionToAdd(panel_, displayName(target));
        if (!ext.empty()) target += "." + ext;
        if (!panel_.enabled(target)) {
            status_ = "“" + displayName(target) + "” is not a name this panel can save.";
            redraw();
            return;
        }
        // A refusal returns without a response, so the panel stays up with the name still in its
        // field.
        if (ffExists(target) && !replaceAsked(target)) return;
        panel_.chosen = {target};
        finish(NSModalResponseOK);
    }

    // Saving over a file asks first; Cancel (Return, Escape) keeps it.
    bool replaceAsked(std::string const& target) {
        NSAlert* alert = NSAlert::create();
        alert->messageText = "“" + displayName(target) + "” already exists. Do you want to replace it?";
        alert->informativeText = "A file with the same name already exists in “" + displayName(parentFolder(target)) +
                                 "”. Replacing it overwrites its contents.";
        alert->alertStyle = NSAlertStyleWarning;
        alert->addButtonWithTitle("Replace")->keyEquivalent = "r";
        alert->addButtonWithTitle("Cancel");
        // Buttons are counted from 0 here, so 1 is Cancel. Return and Escape both land on it, and
        // replacing takes a click or the key set for it above.
        alert->returnButton = 1;
        alert->escapeButton = 1;
        NSModalResponse const r = alert->runModal();
        CFRelease(alert);
        redraw();
        return r == NSAlertFirstButtonReturn;
    }

    void cancel() {
        if (response_) return;
        // Cleared before the session ends, because selectionChanged() has been writing the current
        // selection into `chosen` all along and a cancelled panel must not hand it out.
        panel_.chosen.clear();
        finish(NSModalResponseCancel);
    }

    void finish(NSModalResponse r) {
        response_ = r;
        // Only a confirmed panel changes the remembered folder. Saving to /tmp/a/b.txt remembers
        // /tmp/a, even if another folder was shown; opening remembers the folder shown.
        if (r == NSModalResponseOK && !panel_.chosen.empty())
            lastFolder() = save_ ? std::filesystem::path(panel_.chosen.front()).parent_path().string() : folder_;
        // This only asks the modal session to end. The call returns to the form as usual, and
        // runFilePanel() picks up response_ once the session's loop is done.
        objc::msg<void>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "stopModalWithCode:", r);
    }

    // The path field's text: a folder is shown, a file chosen (opened, or
    // its folder shown and its name taken when saving).
    void typedPath() {
        std::string const target = expandPath(path_.text(), folder_);
        status_.clear();
        if (ffIsFolder(target)) {
            enter(target);
            // Saving, the name comes next.
            if (save_) selectStem();
            focus(save_ ? Focus::Name : Focus::List);
            return;
        }
        std::string const folder = parentFolder(target);
        // The parent is tested along with the target, because it is the folder that will be
        // listed. On failure the typed text stays in the field for correction.
        if (!ffExists(target) || !ffIsFolder(folder)) {
            status_ = "There is no file or folder “" + target + "”.";
            redraw();
            return;
        }
        enter(folder);
        if (save_) {
            name_.setText(displayName(target));
            focus(Focus::Name);
            return;
        }
        focus(Focus::List);
        // The file is looked up by its full path in the listing just made. If it is not among the
        // entries, the folder is shown with nothing chosen; a folder or a disabled file found
        // there is highlighted but not confirmed.
        for (std::size_t i = 0; i < entries().size(); ++i)
            if (entries()[i].path == target) {
                choose(int(i), false, false);
                if (!entries()[i].folder && entries()[i].enabled) confirm();
                return;
            }
    }

    void goUp() {
        // From search results, up first means back to the folder that was searched; a second step
        // then goes to its parent.
        if (search_) {
            enter(folder_);
            return;
        }
        if (folder_ == "/") return;
        // A copy, because enter() overwrites folder_ and the loop below still needs the old path
        // to find its row.
        std::string const from = folder_;
        enter(parentFolder(folder_));
        // The folder we came from stays chosen.
        for (std::size_t i = 0; i < entries().size(); ++i)
            if (entries()[i].path == from) choose(int(i), false, false);
        redraw();
    }

    void startNewFolder() {
        newFolder_ = true;
        std::string name = "New Folder";
        // Tries names until one is free: with "New Folder" and "New Folder 2" present it arrives
        // at "New Folder 3". The limit ends the search at "New Folder 999"; if that is taken as
        // well, mkdir() reports it.
        for (int n = 2; ffExists(folder_ + (folder_ == "/" ? "" : "/") + name) && n < 1000; ++n)
            name = "New Folder " + std::to_string(n);
        path_.setText(name, true);
        // newFolder_ is already set, and focus() leaves the naming alone only for the path field;
        // a move to another part ends it.
        focus(Focus::Path);
        redraw();
    }

    void endNewFolder() {
        newFolder_ = false;
        path_.setText(folder_);
        redraw();
    }

    void makeFolder() {
        std::string const name = path_.text();
        // A slash would make the name a path into another folder, and "." and ".." exist in every
        // folder.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            status_ = "A folder's name holds no “/” and is not empty.";
            redraw();
            return;
        }
        std::string const target = folder_ + (folder_ == "/" ? "" : "/") + name;
        // The mode is the widest one, which the process's umask then narrows as it does for other
        // new folders. On failure the form stays in naming, with the text ready to be changed.
        if (::mkdir(target.c_str(), 0777) != 0) {
            status_ = "The folder “" + name + "” could not be made: " + std::strerror(errno) + ".";
            redraw();
            return;
        }
        status_.clear();
        // Clears newFolder_ as well, so the focus() that follows does not take the naming for one
        // given up.
        enter(target);
        focus(save_ ? Focus::Name : Focus::List);
    }

    void startSearch() {
        std::string const text = searchText_.text();
        // A search typed in the form is also run through the panel's own search field, so that the
        // program's action for it happens. The count is read again afterwards; otherwise poll()
        // would see it grown and start the same search a second time.
        if (searchField_) {
            CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
            objc::msg<void>(searchField_, "setStringValue:", reinterpret_cast<id>(const_cast<__CFString*>(s)));
            CFRelease(s);
            objc::msg<void>(searchField_, "performClick:", static_cast<id>(nullptr));
            searches_ = objc::msg<NSInteger>(searchField_, "qxSearches");
        }
        search(text);
    }

    void search(std::string text) {
        // A path looks for its file's name.
        if (std::size_t const slash = text.rfind('/'); slash != std::string::npos) text = text.substr(slash + 1);
        searchText_.setText(text);
        if (text.empty()) {
            enter(folder_);
            return;
        }
        search_ = text;
        // The path field may hold text typed but not entered; it is set back to the folder the
        // results come from.
        path_.setText(folder_);
        relist();
        clearSelection();
        list_.reset();
        focus(Focus::List);
    }

    void toggleHidden() {
        options_.showHidden = !options_.showHidden;
        relist();
    }

    void chooseFilter() {
        NSMenu* menu = NSMenu::create("Show");
        // The array stands in for a target object: its addObject: is the items' action, so the
        // chosen item adds itself to it. An empty array after the menu closes means that nothing
        // was picked.
        CFMutableArrayRef picked = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        NSMenuItem* offered = menu->addItemWithTitle(ffFilterTitle(panel_), sel_registerName("addObject:"), "");
        NSMenuItem* all = menu->addItemWithTitle("All files", sel_registerName("addObject:"), "");
        for (NSMenuItem* i : {offered, all}) i->target = reinterpret_cast<id>(picked);
        (options_.showAllFiles ? all : offered)->state = NSControlStateValueOn;
        CGRect const b = geometry_.filter;
        menu->popUpMenuPositioningItem(options_.showAllFiles ? all : offered, CGPointMake(b.origin.x, b.origin.y),
                                       window_ ? window_->view() : nullptr);
        if (CFArrayGetCount(picked) > 0) {
            // The item is told by its identity, not its title. Both objects are released only
            // after this, and an unchanged pick costs no new listing.
            bool const showAll = CFArrayGetValueAtIndex(picked, 0) == static_cast<void const*>(all);
            if (showAll != options_.showAllFiles) {
                options_.showAllFiles = showAll;
                relist();
            }
        }
        CFRelease(picked);
        CFRelease(menu);
        redraw();
    }

    // ---- keys

    void fieldKey(PanelField& field, PanelKey const& k) {
        bool edited = false;
        if (field.key(k, &edited)) {
            // Typing takes away the message about the last mistake; moving the caret leaves it to
            // be read.
            if (edited) status_.clear();
            redraw();
        }
    }

    void listKey(PanelKey const& k) {
        bool const shift = k.modifiers & NSEventModifierFlagShift;
        int const n = int(entries().size());
        // The next selectable row from `from`, not counting `from` itself, or -1 at the end of the
        // list. Callers therefore start one row outside: -1 going down reaches row 0, and n going
        // up reaches row n - 1.
        auto step = [&](int from, int direction) {
            for (int r = from + direction; r >= 0 && r < n; r += direction)
                if (selectable(r)) return r;
            return -1;
        };
        // One row less than fits, so that a row of the old page stays in sight; at least 1, so
        // that the keys still move in a very low list.
        int const page = std::max(1, int(geometry_.rows.size.height / F::rowHeight) - 1);
        int target = -1;
        // The first arrow takes the row under the cursor when it is not chosen.
        bool const cursorFree = selectable(cursor_) && !selected_[std::size_t(cursor_)];
        switch (k.key) {
        case NSDownArrowFunctionKey: target = cursorFree ? cursor_ : step(cursor_ < 0 ? -1 : cursor_, 1); break;
        case NSUpArrowFunctionKey: target = cursorFree ? cursor_ : step(cursor_ < 0 ? n : cursor_, -1); break;
        case NSHomeFunctionKey: target = step(-1, 1); break;
        case NSEndFunctionKey: target = step(n, -1); break;
        // The step starts one before the wanted row so that the row itself is tried first. With 10
        // rows, the cursor at 3 and a page of 4, min(9, 7) - 1 = 6 and the search begins at 7;
        // Page Up mirrors this.
        case NSPageDownFunctionKey: target = step(std::min(n - 1, std::max(cursor_, 0) + page) - 1, 1); break;
        case NSPageUpFunctionKey: target = step(std::max(0, cursor_ - page) + 1, -1); break;
        case 0x7F:
        case 8: goUp(); return;
        case u' ':
            // While a name is being typed, a space belongs to it and goes on to the type-ahead;
            // otherwise it adds or takes the cursor's row in a multiple selection.
            if (!typeAhead_.active()) {
                if (multiple_ && cursor_ >= 0) choose(cursor_, false, true);
                return;
            }
            break;
        default: break;
        }
        if (target >= 0) {
            choose(target, shift, false);
            return;
        }
        if (multiple_ && (k.modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) &&
            (k.key == u'a' || k.key == u'A')) {
            // Select all takes the files and leaves out folders, which could not be part of the
            // answer. It stands before the type-ahead, which would otherwise take the letter as
            // the start of a name.
            for (int r = 0; r < n; ++r) selected_[std::size_t(r)] = selectable(r) && !entries()[std::size_t(r)].folder;
            selectionChanged();
            redraw();
            return;
        }
        std::string const& prefix = typeAhead_.add(k);
        // With the letters so far, the first selectable row whose name begins with them is chosen.
        // The search runs from the top each time, so a longer prefix can also lead to an earlier
        // row.
        if (prefix.empty()) return;
        for (int r = 0; r < n; ++r)
            if (selectable(r) && startsWithFolded(entries()[std::size_t(r)].name, prefix)) {
                choose(r, false, false);
                return;
            }
    }

    // The name without its extension is selected, ready to be typed over.
    void selectStem() {
        std::string const& n = name_.text();
        // "photo.tar.gz" has "photo.tar" selected, up to the last dot. A name without a dot, or
        // with only a leading one as in ".profile", is selected whole.
        std::size_t const dot = n.rfind('.');
        name_.select(0, dot == std::string::npos || dot == 0 ? n.size() : dot);
    }

    // The field takes the keyboard with its text selected, to be typed over.
    void edit(Focus f, PanelField& field) {
        focus(f);
        field.selectAll();
        redraw();
    }

    void cycleFocus(int direction) {
        std::vector<Focus> order;
        if (save_) order.push_back(Focus::Name);
        order.insert(order.end(), {Focus::List, Focus::Path, Focus::Search});
        auto it = std::find(order.begin(), order.end(), focus_);
        int i = it == order.end() ? 0 : int(it - order.begin());
        // The size is added so that a step back from the first stop stays positive: with three
        // stops, (0 - 1 + 3) % 3 = 2, the last. The order follows the form from the name to the
        // list, path and search.
        i = (i + direction + int(order.size())) % int(order.size());
        focus(order[std::size_t(i)]);
        if (focus_ != Focus::List) (focus_ == Focus::Name ? name_ : focus_ == Focus::Path ? path_ : searchText_).selectAll();
        redraw();
    }

    void focus(Focus f) {
        if (f != Focus::Path && newFolder_) endNewFolder();
        focus_ = f;
        // Gives the keyboard a row to start from without selecting it, so the choice does not
        // change. listKey() then lets the first arrow select this very row before moving on.
        if (f == Focus::List && cursor_ < 0) {
            for (int r = 0; r < int(entries().size()); ++r)
                if (selectable(r)) {
                    cursor_ = r;
                    break;
                }
        }
        redraw();
    }

    // ---- the mouse

    int rowAt(CGPoint p) const {
        if (!contains(geometry_.rows, p)) return -1;
        // The scroll offset is added before dividing, which turns a point on the screen into a
        // place in the content. The blank space below the last row gives -1.
        int const row = int(std::floor((p.y - geometry_.rows.origin.y + list_.offset()) / F::rowHeight));
        return row < int(entries().size()) ? row : -1;
    }

    int placeAt(CGPoint p) const {
        CGRect const g = geometry_.placeRows;
        if (!contains(g, p) || (placesScroll() && contains(placesTrack(), p))) return -1;
        int const row = int(std::floor((p.y - g.origin.y + places_.offset()) / F::rowHeight));
        return row < int(placeList_.size()) ? row : -1;
    }

    int controlAt(CGPoint p) const {
        auto const controls = ffControls(panel_.accessoryView(), geometry_.accessory);
        // Only buttons take presses; progress bars and other views are passed over. The number
        // returned is an index into ffControls(), so it holds only while the accessory's views
        // stay the same.
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (contains(controls[i].rect, p) && ffIsKind(controls[i].view, NSButtonClass())) return int(i);
        return -1;
    }

    CGRect thumbTrack() const {
        return CGRectMake(CGRectGetMaxX(geometry_.rows), geometry_.rows.origin.y, F::scrollBar, geometry_.rows.size.height);
    }

    CGFloat contentHeight() const { return CGFloat(entries().size()) * F::rowHeight; }

    // The places' own scroll bar, when more places than fit are there.
    CGRect placesTrack() const {
        CGRect const g = geometry_.placeRows;
        return CGRectMake(CGRectGetMaxX(g) - F::scrollBar, g.origin.y, F::scrollBar, g.size.height);
    }
    CGFloat placesHeight() const { return CGFloat(placeList_.size()) * F::rowHeight; }
    bool placesScroll() const { return places_.scrolls(placesHeight(), geometry_.placeRows.size.height); }
    void scrollPlacesBy(CGFloat dy) {
        if (places_.scrollBy(dy, placesHeight(), geometry_.placeRows.size.height)) redraw();
    }

    // The text field under a point of the form, and its box.
    struct FieldHit {
        Focus focus;
        PanelField* field;
        CGRect box;
    };
    std::optional<FieldHit> fieldAt(CGPoint at) {
        FileFormGeometry const& g = geometry_;
        CGRect const pathBox = newFolder_ ? CGRectMake(g.up.origin.x + 80, g.path.origin.y,
                                                       CGRectGetMaxX(g.path) - g.up.origin.x - 80, g.path.size.height)
                                          : g.path;
        for (FieldHit const& hit : {FieldHit{Focus::Name, &name_, g.name}, FieldHit{Focus::Path, &path_, pathBox},
                                    FieldHit{Focus::Search, &searchText_, g.search}})
            if ((save_ || hit.focus != Focus::Name) && contains(hit.box, at)) return hit;
        return std::nullopt;
    }

    // A middle click pastes the text selected last into the field under it.
    void middleDown(PanelMouse const& m) {
        // Works without a left press, so pressed_ is not touched; the message is cleared only if
        // something was pasted.
        auto const hit = fieldAt(m.at);
        if (!hit) return;
        focus(hit->focus);
        if (hit->field->pasteSelection(hit->box, m.at.x)) status_.clear();
        redraw();
    }

    void down(PanelMouse const& m) {
        FileFormGeometry const& g = geometry_;
        pressed_ = Part::None;
        pressedInside_ = true;
        status_.clear();
        // Arms a part if it is enabled and under the pointer, and remembers its rectangle, so that
        // dragged() can show it released when the pointer leaves and up() can tell whether to act.
        auto press = [&](Part part, CGRect r, bool enabled) {
            if (!enabled || !contains(r, m.at)) return false;
            pressed_ = part;
            pressedRect_ = r;
            redraw();
            return true;
        };
        // The parts are tried one after the other and the first hit ends the search. Up and New
        // Folder are refused while a new folder is named, since its field covers the place of the
        // Up button.
        if (press(Part::Up, g.up, !newFolder_) || press(Part::NewFolder, g.newFolder, g.newFolder.size.width > 0 && !newFolder_) ||
            press(Part::Cancel, g.cancel, true) || press(Part::Confirm, g.confirm, canConfirm()) ||
            press(Part::Hidden, g.hidden, true))
            return;
        if (g.filter.size.width > 0 && contains(g.filter, m.at)) {
            chooseFilter(); // a menu opens on the press
            return;
        }
        if (int const c = controlAt(m.at); c >= 0) {
            pressed_ = Part::Accessory;
            pressedControl_ = c;
            pressedRect_ = ffControls(panel_.accessoryView(), g.accessory)[std::size_t(c)].rect;
            redraw();
            return;
        }
        if (auto const hit = fieldAt(m.at)) {
            focus(hit->focus);
            hit->field->press(hit->box, m.at.x, m.modifiers, m.clicks);
            pressed_ = hit->focus == Focus::Name ? Part::Name : hit->focus == Focus::Path ? Part::Path : Part::Search;
            pressedRect_ = hit->box;
            redraw();
            return;
        }
        if (int const p = placeAt(m.at); p >= 0) {
            enter(placeList_[std::size_t(p)].path);
            redraw();
            return;
        }
        if (contains(g.header, m.at)) {
            sortBy(m.at.x);
            return;
        }
        if (placesScroll() && contains(placesTrack(), m.at)) {
            pressed_ = Part::PlacesThumb;
            places_.press(m.at.y, placesTrack(), placesHeight());
            redraw();
            return;
        }
        if (contains(thumbTrack(), m.at) && list_.scrolls(contentHeight(), g.rows.size.height)) {
            pressed_ = Part::Thumb;
            list_.press(m.at.y, thumbTrack(), contentHeight());
            redraw();
            return;
        }
        if (contains(g.rows, m.at)) {
            focus(Focus::List);
            int const row = rowAt(m.at);
            bool const toggle = m.modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl);
            bool const extend = m.modifiers & NSEventModifierFlagShift;
            if (row < 0) {
                // A click beside the rows clears the selection, but not with a modifier held, so
                // that a missed click does not lose a selection being built.
                if (!toggle && !extend) clearSelection();
                redraw();
                return;
            }
            // The first click of a double click made this row the cursor's. If the second lands on
            // another row, it is an ordinary choice and opens nothing.
            if (m.clicks >= 2 && row == cursor_) {
                activate(row);
                return;
            }
            choose(row, extend, toggle);
            pressed_ = Part::Rows;
        }
    }

    void dragged(PanelMouse const& m) {
        switch (pressed_) {
        case Part::Name: name_.drag(geometry_.name, m.at.x); break;
        // The path field's box differs while a new folder is named, so the drag uses the box noted
        // at the press; the other two fields have a single place.
        case Part::Path: path_.drag(pressedRect_, m.at.x); break;
        case Part::Search: searchText_.drag(geometry_.search, m.at.x); break;
        case Part::Thumb: list_.drag(m.at.y, thumbTrack(), contentHeight()); break;
        case Part::PlacesThumb: places_.drag(m.at.y, placesTrack(), placesHeight()); break;
        case Part::None:
        case Part::Rows: return;
        default:
            if (contains(pressedRect_, m.at) != pressedInside_) pressedInside_ = !pressedInside_;
            break;
        }
        redraw();
    }

    void up(PanelMouse const& m) {
        // The press is ended before anything is done, because an action can run an alert or close
        // the session, and a part left pressed would still be drawn so.
        Part const was = std::exchange(pressed_, Part::None);
        bool const inside = contains(pressedRect_, m.at);
        redraw();
        if (!inside) return;
        switch (was) {
        case Part::Up: goUp(); break;
        case Part::NewFolder: startNewFolder(); break;
        case Part::Cancel: cancel(); break;
        case Part::Confirm: confirm(); break;
        case Part::Hidden: toggleHidden(); break;
        case Part::Accessory: {
            auto const controls = ffControls(panel_.accessoryView(), geometry_.accessory);
            // The accessory's views may have changed between press and release, so the index is
            // checked against a fresh list. poll() after the click shows a new title or state at
            // once, without waiting for the timer.
            if (pressedControl_ < int(controls.size()))
                objc::msg<void>(controls[std::size_t(pressedControl_)].view, "performClick:", static_cast<id>(nullptr));
            poll();
            break;
        }
        default: break;
        }
    }

    void sortBy(CGFloat x) {
        CGRect const h = geometry_.header;
        // The column edges are worked out as in drawList(), and the two must agree, or a click
        // near an edge would sort by the neighbouring column.
        CGFloat const dateX = CGRectGetMaxX(h) - F::scrollBar - F::dateColumn, sizeX = dateX - F::sizeColumn;
        SortKey const key = x >= dateX ? SortKey::Date : x >= sizeX ? SortKey::Size : SortKey::Name;
        // A second click on the sorted column turns its order round. A new column starts ascending
        // for names and descending for size and date.
        if (order_.key == key) order_.ascending = !order_.ascending;
        else order_ = SortOrder{key, key == SortKey::Name};
        relist();
        if (cursor_ >= 0) show(cursor_);
    }

    void scrollBy(CGFloat dy) {
        if (list_.scrollBy(dy, contentHeight(), geometry_.rows.size.height)) redraw();
    }

    void show(int row) {
        if (row < 0) return;
        CGFloat const top = CGFloat(row) * F::rowHeight;
        if (list_.show(top, top + F::rowHeight, contentHeight(), geometry_.rows.size.height)) redraw();
    }

    // The accessory's controls may have changed on their own.
    void poll() {
        if (searchField_) {
            NSInteger const n = objc::msg<NSInteger>(searchField_, "qxSearches");
            // The field's counter grew, so a search was started outside the form. The count is
            // stored before search() runs, and the same start is not taken up twice.
            if (n != searches_) {
                searches_ = n;
                search(appkit::text(objc::msg<id>(searchField_, "stringValue")));
            }
        }
        // Builds a text of all that can change in the controls' look and compares it with the last
        // one, so the window is redrawn only when something differs. Progress counts in tenths:
        // 3.14 gives 31 and 3.16 gives 32, while smaller steps go unseen.
        std::string look;
        for (FileFormControl const& c : ffControls(panel_.accessoryView(), geometry_.accessory)) {
            if (ffIsKind(c.view, NSButtonClass()))
                look += appkit::text(objc::msg<id>(c.view, "title")) + std::to_string(objc::msg<NSInteger>(c.view, "state"));
            else if (ffIsKind(c.view, NSProgressIndicatorClass()))
                look += std::to_string(std::lround(objc::msg<double>(c.view, "doubleValue") * 10));
            look += ";";
        }
        if (look != accessoryLook_) {
            accessoryLook_ = look;
            if (window_) window_->redraw(geometry_.accessory);
        }
    }

    // ---- drawing the parts

    ButtonLook look(Part part, bool enabled) const {
        ButtonLook l;
        l.enabled = enabled;
        l.pressed = pressed_ == part && pressedInside_;
        return l;
    }

    void drawPlaces(Painter& p) {
        CGRect const g = geometry_.places, rows = geometry_.placeRows;
        p.fill(g, Rgb{0.97, 0.97, 0.97});
        p.frame(g, Palette::controlEdge);
        p.text("Places", CGRectMake(g.origin.x + 8, g.origin.y, g.size.width - 16, F::headerHeight), FontRole::Small,
               Palette::disabledText);
        bool const scrolls = placesScroll();
        CGFloat const width = rows.size.width - (scrolls ? F::scrollBar : 0);
        CGContextRef c = p.context();
        CGContextSaveGState(c);
        CGContextClipToRect(c, CGRectMake(rows.origin.x, rows.origin.y, width, rows.size.height));
        for (std::size_t i = 0; i < placeList_.size(); ++i) {
            CGFloat const y = rows.origin.y + CGFloat(i) * F::rowHeight - places_.offset();
            if (y + F::rowHeight <= rows.origin.y) continue;
            if (y >= CGRectGetMaxY(rows)) break;
            CGRect const r = CGRectMake(rows.origin.x, y, width, F::rowHeight);
            // The place that is the folder shown is marked, but not during a search, when the rows
            // come from below it.
            bool const here = !search_ && placeList_[i].path == folder_;
            if (here) p.fill(r, Rgb{0.82, 0.87, 0.95});
            // Draws the line once, above the first of the user's own places, where the kind
            // changes.
            if (placeList_[i].kind == PlaceEntry::User && (i == 0 || placeList_[i - 1].kind != PlaceEntry::User))
                p.separator(CGRectMake(r.origin.x + 6, r.origin.y - 2, r.size.width - 12, 3));
            p.folderIcon(CGRectMake(r.origin.x + 8, r.origin.y + 3, 14, 14));
            p.text(placeList_[i].name, CGRectMake(r.origin.x + 28, r.origin.y, r.size.width - 32, r.size.height),
                   FontRole::Regular, Palette::text);
        }
        CGContextRestoreGState(c);
        if (scrolls) places_.draw(p, placesTrack(), placesHeight());
    }

    void drawList(Painter& p) {
        FileFormGeometry const& g = geometry_;
        p.fill(g.list, Palette::field);
        p.frame(g.list, Palette::controlEdge);
        if (focus_ == Focus::List) p.focusRing(inset(g.list, -2, -2));
        // The heads of the columns, with the sorted one's arrow.
        CGRect const h = g.header;
        p.fill(h, Rgb{0.95, 0.95, 0.95});
        p.line(CGPointMake(h.origin.x, CGRectGetMaxY(h) - 0.5), CGPointMake(CGRectGetMaxX(h), CGRectGetMaxY(h) - 0.5),
               Palette::separator);
        CGFloat const dateX = CGRectGetMaxX(h) - F::scrollBar - F::dateColumn, sizeX = dateX - F::sizeColumn;
        struct Column {
            char const* title;
            SortKey key;
            CGFloat x0, x1;
        } const columns[] = {{"Name", SortKey::Name, h.origin.x, sizeX},
                             {"Size", SortKey::Size, sizeX, dateX},
                             {"Modified", SortKey::Date, dateX, CGRectGetMaxX(h)}};
        for (Column const& col : columns) {
            CGRect const cell = CGRectMake(col.x0 + 8, h.origin.y, col.x1 - col.x0 - 24, h.size.height);
            p.text(col.title, cell, FontRole::Small, Palette::text);
            if (order_.key == col.key)
                p.sortArrow(CGRectMake(col.x1 - 18, h.origin.y, 12, h.size.height), order_.ascending);
            if (col.x0 > h.origin.x)
                p.line(CGPointMake(col.x0 + 0.5, h.origin.y + 4), CGPointMake(col.x0 + 0.5, CGRectGetMaxY(h) - 4),
                       Palette::separator);
        }
        CGRect const rows = g.rows;
        CGContextRef c = p.context();
        CGContextSaveGState(c);
        CGContextClipToRect(c, rows);
        std::time_t const now = std::time(nullptr);
        bool const focused = focus_ == Focus::List;
        CGFloat const offset = list_.offset();
        // Drawing starts at the first row that is at least partly in view and stops below the
        // last, so a long folder costs no more than a short one. The clip cuts the partly visible
        // rows.
        int const first = int(offset / F::rowHeight);
        for (int i = std::max(0, first); i < int(entries().size()); ++i) {
            CGFloat const y = rows.origin.y + CGFloat(i) * F::rowHeight - offset;
            if (y >= CGRectGetMaxY(rows)) break;
            FileEntry const& e = entries()[std::size_t(i)];
            CGRect const r = CGRectMake(rows.origin.x, y, rows.size.width, F::rowHeight);
            bool const lit = selected_[std::size_t(i)];
            // The selection is drawn pale when the keyboard is elsewhere, and the frame around the
            // cursor's row appears only when that row is not selected.
            if (lit) p.fill(r, focused ? Palette::highlight : Rgb{0.80, 0.82, 0.86});
            else if (i % 2) p.fill(r, Rgb{0.965, 0.97, 0.98});
            if (focused && i == cursor_ && !lit) p.frame(inset(r, 1, 1), Palette::focus);
            bool const active = e.folder || e.enabled;
            Rgb const ink = lit && focused ? Palette::highlightText : active ? Palette::text : Palette::disabledText;
            CGRect const icon = CGRectMake(r.origin.x + 6, r.origin.y + 3, 14, 14);
            if (e.folder) p.folderIcon(icon);
            else p.documentIcon(icon, active);
            std::string name = e.name;
            if (search_) {
                std::string const where = parentFolder(e.path);
                // Shows where below the searched folder a result lies. With the folder /home/a, a
                // result in /home/a/docs/x shows "docs/x"; the root already ends in its slash, so
                // there only one character is cut. Results directly in the folder get no addition.
                std::string const rel = where.size() > folder_.size() ? where.substr(folder_.size() + (folder_ == "/" ? 0 : 1)) : "";
                if (!rel.empty()) name += "   — " + rel;
            }
            if (e.broken) name += "   (a link that leads nowhere)";
            p.text(name, CGRectMake(r.origin.x + 26, y, sizeX - r.origin.x - 30, F::rowHeight), FontRole::Regular, ink);
            if (e.size)
                p.text(sizeText(*e.size), CGRectMake(sizeX + 4, y, F::sizeColumn - 12, F::rowHeight), FontRole::Small, ink,
                       Align::Right);
            p.text(dateText(e.modified, now), CGRectMake(dateX + 8, y, F::dateColumn - 12, F::rowHeight), FontRole::Small, ink);
        }
        CGContextRestoreGState(c);
        // One line for three notes, the most pressing first: what went wrong with the last action,
        // then why the folder cannot be read, then why the list is empty. Only the first is drawn
        // in red.
        std::string note = status_;
        if (note.empty() && !listing_.error.empty()) note = "This folder cannot be read: " + listing_.error + ".";
        if (note.empty()) note = emptyNote(listing_, search_.has_value(), folderMode_);
        if (!note.empty())
            p.text(note, CGRectMake(rows.origin.x + 12, rows.origin.y + rows.size.height / 2 - 12, rows.size.width - 24, 24),
                   FontRole::Regular, status_.empty() ? Palette::disabledText : Rgb{0.72, 0.12, 0.10}, Align::Center);
        CGRect const track = thumbTrack();
        CGFloat const total = contentHeight();
        if (list_.scrolls(total, rows.size.height)) list_.draw(p, track, total);
        else p.fill(track, Palette::field);
    }

    void drawAccessory(Painter& p) {
        auto const controls = ffControls(panel_.accessoryView(), geometry_.accessory);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            FileFormControl const& c = controls[i];
            if (ffIsKind(c.view, NSButtonClass())) {
                std::string const title = appkit::text(objc::msg<id>(c.view, "title"));
                if (objc::msg<NSInteger>(c.view, "qxButtonType") == NSButtonTypeSwitch) {
                    CGSize const s = Painter::checkBoxSize(title);
                    p.checkBox(CGPointMake(c.rect.origin.x, c.rect.origin.y + std::round((c.rect.size.height - s.height) / 2)),
                               title, objc::msg<NSInteger>(c.view, "state") != 0, false, true, false);
                } else {
                    ButtonLook l;
                    l.pressed = pressed_ == Part::Accessory && pressedInside_ && pressedControl_ == int(i);
                    CGRect const r = CGRectMake(c.rect.origin.x, c.rect.origin.y + std::round((c.rect.size.height - 22) / 2),
                                                c.rect.size.width, 22);
                    p.button(r, title, l);
                }
            } else if (ffIsKind(c.view, NSProgressIndicatorClass())) {
                double const lo = objc::msg<double>(c.view, "minValue"), hi = objc::msg<double>(c.view, "maxValue");
                double const v = objc::msg<double>(c.view, "doubleValue");
                CGRect const r = CGRectMake(c.rect.origin.x, c.rect.origin.y + std::round((c.rect.size.height - 12) / 2),
                                            c.rect.size.width, 12);
                // The value is shown as a share of its range: 30 between 20 and 40 gives 0.5. An
                // empty range would divide by zero and is drawn as no progress.
                p.progressBar(r, hi > lo ? (v - lo) / (hi - lo) : 0);
            }
        }
    }

    void redraw() {
        if (window_) window_->redraw();
    }

    NSSavePanel& panel_;
    // Worked out once when the form is made, so a message or accessory changed while the panel is
    // up does not move the parts.
    FileFormGeometry const geometry_;
    // Members are initialised in the order of their declaration, and multiple_ is computed from
    // folderMode_, so it has to stay behind it.
    bool const save_, folderMode_, multiple_;
    PanelWindow* window_ = nullptr;
    CFRunLoopTimerRef timer_ = nullptr;

    std::string folder_;
    std::optional<std::string> search_; // the text searched for below the folder
    Listing listing_;
    ListOptions options_;
    SortOrder order_;
    // One mark for each row of listing_.entries, in the same order; whoever replaces the listing
    // must resize this as well.
    std::vector<char> selected_;
    // cursor_ is the row the keyboard acts on and anchor_ the fixed end of a range; -1 means none.
    int cursor_ = -1, anchor_ = -1;
    FfScroller list_, places_;
    std::vector<PlaceEntry> placeList_;
    TypeAhead typeAhead_;

    PanelField name_, path_, searchText_;
    bool newFolder_ = false;
    Focus focus_ = Focus::List;
    std::string status_; // what went wrong with the last thing the person asked

    Part pressed_ = Part::None;
    bool pressedInside_ = false;
    CGRect pressedRect_{};
    int pressedControl_ = -1;

    id searchField_ = nullptr;
    NSInteger searches_ = 0;
    std::string accessoryLook_;
    std::optional<NSModalResponse> response_;
};

} // namespace

NSModalResponse runFilePanel(NSSavePanel& panel) {
    objc::AutoreleasePool pool;
    // Drops a choice left from an earlier run, which also makes it equal to the empty selection
    // the form starts with, so the delegate is not called before the person has done anything.
    panel.chosen.clear();
    FileForm form(panel);
    id const app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    // The window is declared after the form it draws, so it is destroyed first and does not
    // outlive it.
    PanelWindow window(PanelWindow::Kind::Dialog, form.size(), form, form.title());
    form.attach(window);
    window.centreOver(objc::msg<id>(app, "keyWindow"));
    NSModalResponse r = NSModalResponseCancel;
    ffRunning().push_back(&panel);
    try {
        ModalRun session(window);
        r = session.run(NSModalResponseCancel);
    } catch (...) {
        // The panel leaves the stack on an exception too; otherwise shownFilePanel() would hand
        // out a pointer to a panel that no longer runs.
        ffRunning().pop_back();
        throw;
    }
    ffRunning().pop_back();
    window.close();
    // The form's own response goes before the session's result. A session that ended without an
    // answer, or with any other code than OK, counts as cancelled, and the caller then finds
    // `chosen` empty.
    if (form.response()) r = *form.response();
    if (r != NSModalResponseOK) {
        panel.chosen.clear();
        r = NSModalResponseCancel;
    }
    return r;
}

} // namespace qxpanels
