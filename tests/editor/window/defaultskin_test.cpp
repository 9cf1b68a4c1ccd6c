// The product's default skin over the whole editor window: every style id
// and style type the window's components and their styled parts use has a
// rule of its own in the sheet, every control that shows a picture paints
// ink, and key texts stand out from their ground.
#include "editor/editorview.h"
#include "editor/slots/slotpanel.h"
#include "editor/slots/slotpanes.h"
#include "editor/window/mainwindow.h"
#include "foundation/vfs.h"
#include "plugin/uikit/filebrowser.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "tests/editor/idleturns.h"
#include "tests/support/testenv.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/moviebitmap.h"
#include "ui/radiobutton.h"
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace QX::Ui;

namespace {

std::filesystem::path const skinFile = std::filesystem::path(QX_BUNDLE_DIR) / "Contents/Resources/default.skin";

std::string readAll(std::filesystem::path const& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the sheet's selectors name: the ids written after "#" and the style
// types written as words, comments and declarations left out.
struct Named {
    std::set<std::string> ids, types;
};

Named namedBy(std::string text) {
    text = std::regex_replace(text, std::regex("/\\*[^*]*\\*+([^/*][^*]*\\*+)*/"), " ");
    text = std::regex_replace(text, std::regex("//[^\n]*"), " ");
    text = std::regex_replace(text, std::regex("@import[^;]*;"), " ");
    text = std::regex_replace(text, std::regex("\\{[^}]*\\}"), ",");
    Named n;
    std::regex const part("(^|[\\s,<])([A-Za-z][\\w-]*)|#([\\w-]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), part); it != std::sregex_iterator(); ++it) {
        if ((*it)[3].matched) n.ids.insert((*it)[3]);
        else n.types.insert((*it)[2]);
    }
    return n;
}

// What the window styles, as the skin's own style dump writes it: an
// element per component and per styled part, named by its style type, with
// its classes and id; the getters a component asks for are elements too.
struct Used {
    std::map<std::string, std::string> ids;   // id -> the element it stood on
    std::map<std::string, std::string> types; // type -> its first element
};

Used usedIn(std::string const& dump) {
    static std::set<std::string> const getters{"color",    "colorBrush", "fillColor", "fillBrush",  "lineWidth",
                                               "lineStyle", "background", "fontColor", "fontBrush", "font",
                                               "inset",     "offset",     "alignment", "spacing",   "styleFlags",
                                               "weight",    "none"};
    Used u;
    std::regex const element("<([A-Za-z][\\w-]*)((?:\\s+[\\w]+=\"[^\"]*\")*)\\s*/?>");
    std::regex const idAttr("\\bid=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), element); it != std::sregex_iterator(); ++it) {
        std::string const type = (*it)[1], attrs = (*it)[2];
        if (getters.count(type)) continue;
        u.types.emplace(type, it->str());
        std::smatch id;
        if (std::regex_search(attrs, id, idAttr)) u.ids.emplace(id[1], it->str());
    }
    return u;
}

KRUi::Rect placeOf(KRUi::Component const& c) { return c.localToFrame(c.area()); }

// The editor object's own window under the default skin, in a headless
// window of its size.
struct SkinnedWindow : editorfixture::EditorRig {
    Ui& ui = editor();
    KRUi::Point size;
    WidgetWindow win;
    KRLib::Ref<KRUi::Skin> skin;

    // Of the editor's own size, or as tall as `height`; with every pane of
    // the slot open or as they open.
    explicit SkinnedWindow(bool openPanes = false, double height = 0)
        : size(height > 0 ? KRUi::Point(ui.view().implSize().x, height) : ui.view().implSize()), win(size) {
        win.frame = std::exchange(ui.view().frame, {});
        win.open();
        EXPECT_TRUE(win.useDefaultSkin());
        skin = win.frame->skin();
        if (!openPanes) return;
        std::vector<KRUi::Button*> folds;
        each(*win.frame, [&](KRUi::Component& c) {
            std::vector<std::string> const k = c.styleclass();
            bool const fold = std::find(k.begin(), k.end(), "fold-button") != k.end();
            bool const all = std::find(k.begin(), k.end(), "expand-all") != k.end();
            if (auto* b = dynamic_cast<KRUi::Button*>(&c); b && fold && !all) folds.push_back(b);
        });
        for (KRUi::Button* b : folds)
            if (!b->state()) {
                win.click(KRUi::Point(placeOf(*b).center().x, placeOf(*b).center().y));
                win.run();
            }
    }
    // Every sub-panel of the slot views made, shown or not: all a user can
    // open, though the views make them only as they first show.
    void makeSubPanels() {
        std::vector<QX::Ui::SlotPanel::SlotView*> views;
        each(*win.frame, [&](KRUi::Component& c) {
            if (auto* v = dynamic_cast<QX::Ui::SlotPanel::SlotView*>(&c)) views.push_back(v);
        });
        for (auto* v : views)
            for (std::size_t n = 0; n < QX::Ui::slot_panes.size(); ++n) v->pane(n);
        win.run();
    }
    template <class F>
    void each(KRUi::Component& c, F const& f) {
        f(c);
        for (auto const& child : KRUi::Component::Children(c.children())) each(*child, f);
    }
    // Shown on screen whole: visible up to the frame, not cut by a scrolled
    // parent, and inside the window.
    bool showing(KRUi::Component const& c) const {
        KRUi::Rect const r = placeOf(c);
        for (KRUi::Component const* p = &c; p; p = p->parent()) {
            if (!p->visible()) return false;
            KRUi::Rect inside = r;
            if (inside.bound(placeOf(*p)) != r) return false;
        }
        return r.width() >= 4 && r.height() >= 4 && r.left >= 0 && r.top >= 0 && r.right <= size.x &&
               r.bottom <= size.y;
    }
};

double luminance(Rgba p) {
    auto channel = [](int v) {
        double const c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The commonest colour of the area is its ground; its ink the pixel that
// stands out from it most.
struct GroundAndInk {
    Rgba ground, ink;
    int inked = 0; // pixels that differ clearly from the ground
};

GroundAndInk measure(TestImage const& img, KRUi::Rect r) {
    std::map<std::uint32_t, int> counts;
    int const x0 = std::max(0, int(std::ceil(r.left))), x1 = std::min(img.width, int(std::floor(r.right)));
    int const y0 = std::max(0, int(std::ceil(r.top))), y1 = std::min(img.height, int(std::floor(r.bottom)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgba const p = img.at(x, y);
            ++counts[std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b];
        }
    GroundAndInk m;
    if (counts.empty()) return m;
    auto const most = std::max_element(counts.begin(), counts.end(),
                                       [](auto const& a, auto const& b) { return a.second < b.second; });
    m.ground = Rgba{std::uint8_t(most->first >> 16), std::uint8_t(most->first >> 8), std::uint8_t(most->first), 255};
    double const lg = luminance(m.ground);
    double best = 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgba const p = img.at(x, y);
            double const c = contrast(luminance(p), lg);
            if (c > 2) ++m.inked;
            if (c > best) {
                best = c;
                m.ink = p;
            }
        }
    return m;
}

} // namespace

TEST(DefaultSkin, EveryStyleIdAndTypeTheWindowUsesHasARuleOfItsOwn) {
    ASSERT_TRUE(std::filesystem::exists(skinFile)) << skinFile;
    SkinnedWindow w;
    w.makeSubPanels();
    std::ostringstream dump;
    w.skin->print(*w.win.frame, dump, false);
    std::string const text = dump.str();
    // Kept beside the window's pictures for a skin's author to read.
    writeFile(WidgetWindow::pictureFolder() + "/default-skin-styles.xml",
              std::vector<std::uint8_t>(text.begin(), text.end()));
    Used const used = usedIn(text);
    Named const named = namedBy(readAll(skinFile));
    // The dump names what the running window styles, pages and panes that
    // are hidden now included.
    ASSERT_GT(used.ids.size(), 100u);
    for (auto const& [id, element] : used.ids) EXPECT_TRUE(named.ids.count(id)) << "no rule names #" << id << ": " << element;
    // A component that only bears the toolkit's base type needs nothing.
    for (auto const& [type, element] : used.types)
        if (type != "component") EXPECT_TRUE(named.types.count(type)) << "no rule names " << type << ": " << element;
}

TEST(DefaultSkin, NoButtonIsABlankFace) {
    SkinnedWindow w;
    w.makeSubPanels();
    int buttons = 0;
    // Pages and panes hidden now included: each plain button shows a word
    // or a picture of the skin.
    w.each(*w.win.frame, [&](KRUi::Component& c) {
        // A radio button's face is its background, beside its word.
        auto const* b = dynamic_cast<KRUi::Button const*>(&c);
        if (!b || dynamic_cast<KRUi::Radiobutton const*>(b)) return;
        auto const* face = dynamic_cast<KRUi::Label const*>(b->content());
        if (!face) return;
        ++buttons;
        std::vector<std::string> const classes = c.styleclass();
        std::string all;
        for (auto const& k : classes) all += " ." + k;
        EXPECT_TRUE(!face->text().empty() || face->icon()) << "blank button #" << c.styleid() << all;
    });
    EXPECT_GT(buttons, 100);
}

TEST(DefaultSkin, EveryControlWithAPicturePaintsInk) {
    {
        // For a person to look at: every pane of the slot open, the window
        // tall enough for all of them.
        SkinnedWindow tall(true, 2600);
        // The first wave chosen, so that the wave editor shows it.
        tall.each(*tall.win.frame, [&](KRUi::Component& c) {
            if (auto* slot = dynamic_cast<QX::Ui::SlotEditor*>(&c); slot && slot->waves.empty())
                slot->waves.insert(tall.bank().waves.front(), true);
        });
        // The browser in a folder of a few kinds of entries, each with its
        // picture.
        qxtest::TempDir folder;
        std::filesystem::create_directory(folder / "Drums");
        for (char const* name : {"Bass.qxprog", "Kick.wav", "Notes.txt", "Strings.zip"})
            qxtest::writeFile(folder / name, "x");
        ZEZuvu::Uix::FileBrowser* files = nullptr;
        tall.each(*tall.win.frame, [&](KRUi::Component& c) {
            if (auto* b = dynamic_cast<ZEZuvu::Uix::FileBrowser*>(&c)) files = b;
        });
        ASSERT_NE(files, nullptr);
        files->open(KRLib::VFS::open(std::string_view(folder.path().string())));
        EXPECT_TRUE(editorfixture::turnIdleUntil([&] { return files->engine().entries().size() == 5; }));
        tall.win.run();
        tall.win.shot("default-skin-slot-panes");
    }
    // What the user sees in the window of the editor's own size, every pane
    // of the slot open.
    SkinnedWindow w(true);
    TestImage const shot = w.win.shot("default-skin-window");
    int checked = 0;
    w.each(*w.win.frame, [&](KRUi::Component& c) {
        KRUi::Label const* face = nullptr;
        if (auto const* b = dynamic_cast<KRUi::Button const*>(&c))
            face = dynamic_cast<KRUi::Label const*>(b->content());
        bool const picture = (face && face->icon() && face->text().empty()) ||
                             (dynamic_cast<KRUi::MovieBitmap const*>(&c) && c.background());
        if (!picture || !w.showing(c)) return;
        ++checked;
        GroundAndInk const m = measure(shot, placeOf(c));
        std::string classes;
        for (auto const& k : c.styleclass()) classes += " ." + k;
        EXPECT_GE(m.inked, 6) << c.styletype() << " #" << c.styleid() << classes << " at " << placeOf(c).left << ","
                              << placeOf(c).top << " size " << c.area().width() << "x" << c.area().height() << " in "
                              << (c.parent() ? c.parent()->styletype() : "") << " face "
                              << (face ? face->area().width() : -1) << "x" << (face ? face->area().height() : -1);
    });
    EXPECT_GT(checked, 40);
}

TEST(DefaultSkin, TheBrowserSaysWhyAFolderListsNothing) {
    SkinnedWindow w;
    ZEZuvu::Uix::FileBrowser* files = nullptr;
    w.each(*w.win.frame, [&](KRUi::Component& c) {
        if (auto* b = dynamic_cast<ZEZuvu::Uix::FileBrowser*>(&c)) files = b;
    });
    ASSERT_NE(files, nullptr);
    qxtest::TempDir folder;
    files->open(KRLib::VFS::open(std::string_view(folder.path().string())));
    EXPECT_TRUE(editorfixture::turnIdleUntil([&] { return files->table().emptyText == "This folder is empty."; }));
    w.win.run();
    TestImage const shot = w.win.shot("default-skin-browser-empty");
    KRUi::Table const& table = files->table();
    GroundAndInk const m = measure(shot, table.localToFrame(table.visibleArea()));
    EXPECT_GE(m.inked, 40) << "the note is painted";
    EXPECT_GE(contrast(luminance(m.ink), luminance(m.ground)), 4.5);
}

TEST(DefaultSkin, KeyTextsStandOutFromTheirGround) {
    SkinnedWindow w;
    TestImage const shot = w.win.shot("default-skin-texts");
    HeadPanel& head = dynamic_cast<QXFrame&>(*w.win.frame).head();
    std::vector<KRUi::Label const*> labels{&head.version()};
    // Every caption of the head bar (bus names among them) and of the page
    // switches.
    w.each(head, [&](KRUi::Component& c) {
        // A disabled control's text is veiled on purpose.
        bool enabled = true;
        for (KRUi::Component const* p = &c; p; p = p->parent()) enabled = enabled && p->enabled();
        if (auto const* l = dynamic_cast<KRUi::Label const*>(&c); l && !l->text().empty() && w.showing(c) && enabled)
            labels.push_back(l);
    });
    ASSERT_GT(labels.size(), 4u);
    for (KRUi::Label const* l : labels) {
        GroundAndInk const m = measure(shot, placeOf(*l));
        double const ratio = contrast(luminance(m.ink), luminance(m.ground));
        EXPECT_GE(ratio, 4.5) << '"' << l->text() << "\" ink " << int(m.ink.r) << "," << int(m.ink.g) << ","
                              << int(m.ink.b) << " on " << int(m.ground.r) << "," << int(m.ground.g) << ","
                              << int(m.ground.b);
    }
}
