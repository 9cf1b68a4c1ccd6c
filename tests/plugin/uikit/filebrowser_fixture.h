/*
 * Builds a folder of real sound files on disk and a file browser over it, and turns what the
 * browser reports into plain strings that tests can compare. SoundFolder makes the files and gives
 * them out as items, makeBrowser wraps such items in a Places model and hands it to a FileBrowser,
 * and EventLog and names read back its events and entries. MemItem takes the place of a disk item
 * where a test needs an address that is no file. IconStyle and Swatch give the browser icons of
 * known colours, so that a picture can be checked pixel by pixel.
 */
#pragma once
// A folder of sounds as a user has one: sub-folders, WAV, AIFF, FLAC and Ogg
// files made by sox, flac and oggenc, documents, hidden items and links; and
// a browser over it with a places list and a type filter, whose events are
// kept as letters.
#include "foundation/vfs.h"
#include "plugin/uikit/filebrowser.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "tests/support/testenv.h"
#include "ui/fileselector.h"
#include "ui/modeladaptors.h"
#include "ui/skin/style.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fbtest {

namespace fs = std::filesystem;
using KRLib::VFS::ItemRef;
using ZEZuvu::Uix::FileBrowser;
using ZEZuvu::Uix::FileBrowserEvent;

// The places: rows of folder items.
class Places : public KRUi::ListModel {
public:
    Places() = default;
    explicit Places(std::vector<ItemRef> rows) : items(std::move(rows)) {}
    std::vector<ItemRef> items;
    using KRUi::ListModel::value;
    // The value holds an ItemRef, the type the browser expects of each place. A row past the end
    // throws std::out_of_range from at().
    KRUi::Value value(KRUi::Row r) const override { return KRUi::Value(items.at(std::size_t(r))); }
    KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
    KRUi::Row rows() const override { return items.size(); }
    bool editable(KRUi::Row) const override { return true; }
    // Rows report themselves editable, yet an edit is dropped here, so text typed into the places
    // field never alters the list.
    void value0(KRUi::Value const&, KRUi::Row) override {}
};

// An item of no file system, as the SoundFont provider gives them.
class MemItem : public KRLib::VFS::AbstractItem {
public:
    MemItem(std::string url, KRLib::VFS::Type type, std::uint64_t size, std::vector<ItemRef> kids = {})
        : url_(std::move(url)), type_(type), size_(size), kids_(std::move(kids)) {}
    KRLib::URL url() const override { return KRLib::URL(url_); }
    KRLib::VFS::Timestamp timestamp() const override { return {}; }
    std::uint64_t size() const override { return size_; }
    KRLib::VFS::Type type() const override { return type_; }
    // Gives the children whatever the item's type; an item made without any lists as empty.
    std::vector<ItemRef> list() const override { return kids_; }

private:
    std::string url_;
    KRLib::VFS::Type type_;
    std::uint64_t size_;
    std::vector<ItemRef> kids_;
};

// Inline constants are one object across the whole program, so a set's address can serve as its
// identity: a test compares the engine's filter with &audioFiles. The types come before the sets
// because the sets are built from their addresses.
inline KRUi::FileType const wavType{"WAV", {"wav"}, "audio/wav", 0};
inline KRUi::FileType const aiffType{"AIFF", {"aif", "aiff"}, "audio/aiff", 0};
inline KRUi::FileType const flacType{"FLAC", {"flac"}, "audio/flac", 0};
inline KRUi::FileType const oggType{"Ogg", {"ogg"}, "audio/ogg", 0};
inline KRUi::FileType const textType{"Text", {"txt", "pdf"}, "text/plain", 0};
inline KRUi::FileTypes const audioFiles("Audio files", {&wavType, &aiffType, &flacType, &oggType});
inline KRUi::FileTypes const documents("Documents", {&textType});

// Made once per test: removed with it.
struct SoundFolder {
    // Must stay declared before root, which is initialised from its path.
    qxtest::TempDir dir;
    fs::path root;

    SoundFolder() : root(dir.path() / "sounds") {
        fs::create_directories(root / "drums");
        fs::create_directories(root / "loops");
        fs::create_directories(root / ".cache");
        // The source tone lies beside the sounds folder, not in it, so it is not among the listed
        // entries.
        fs::path const tone = dir.path() / "tone.wav";
        // A failing tool is recorded without ending the constructor, but the copy below throws if
        // no tone was written.
        EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "8000", "-b", "16", "-c", "1", tone.string(), "synth",
                                      "0.05", "sine", "440"}),
                  0);
        fs::copy_file(tone, root / "kick.wav");
        fs::copy_file(tone, root / "drums" / "snare.wav");
        // This and .cache are the two hidden items. Without them the folder holds ten entries: two
        // folders, four sounds, two documents and two links, the number the filter test counts on.
        fs::copy_file(tone, root / ".hidden.wav");
        EXPECT_EQ(qxtest::runCommand({"sox", tone.string(), (root / "pad.aiff").string()}), 0);
        EXPECT_EQ(qxtest::runCommand({"flac", "-s", "-f", "-o", (root / "bass.flac").string(), tone.string()}), 0);
        EXPECT_EQ(qxtest::runCommand({"oggenc", "-Q", "-o", (root / "choir.ogg").string(), tone.string()}), 0);
        qxtest::writeFile(root / "notes.txt", "tuning notes\n");
        qxtest::writeFile(root / "readme.pdf", "%PDF-1.4\n");
        // A link to a folder and one to a file, because the browser treats them differently: the
        // audio filter drops link-drums and keeps link-kick.wav.
        fs::create_symlink(root / "drums", root / "link-drums");
        fs::create_symlink(root / "kick.wav", root / "link-kick.wav");
    }

    ItemRef item(std::string const& rel = {}) const {
        // An empty name is handled apart because joining it to root would add a trailing slash.
        // The temporary string lives until open returns, long enough for the view passed to it.
        return KRLib::VFS::open(std::string_view((rel.empty() ? root : root / rel).string()));
    }
};

inline bool toolsPresent() { return qxtest::onPath("sox") && qxtest::onPath("flac") && qxtest::onPath("oggenc"); }

// The browser's events, each as its code's last letters and the item's name.
struct EventLog {
    std::vector<std::string> lines;
    KRLib::notification_registration registration;
    explicit EventLog(FileBrowser& b) {
        // The callback keeps this, so a log must stay where it was made and not be copied or moved
        // while registered.
        registration = b.listeners().add([this](FileBrowserEvent const& e) {
            std::string const code = KRUi::Event::name(e.code);
            // Event names have eight letters and the first four are cut: "FILEBMRK" becomes
            // "BMRK". A full line reads "OPEN kick.wav <sounds>", with "-" for a missing item or
            // folder.
            lines.push_back(code.substr(4) + " " + (e.item ? e.item->name() : std::string("-")) + " <" +
                            (e.folder ? e.folder->name() : std::string("-")) + ">");
        });
    }
    // Hands over the lines and leaves the log empty, so the next call shows just what came in
    // between.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

inline std::vector<std::string> names(FileBrowser::Impl const& impl) {
    std::vector<std::string> out;
    for (auto const& e : impl.entries()) out.push_back(e.name);
    return out;
}

// A style sheet that knows only backgrounds of named child parts; every
// other answer is the caller's default.
class IconStyle : public KRUi::Style {
public:
    std::map<std::string, KRLib::Ref<KRUi::Background>> icons;
    KRLib::Ref<KRUi::Background> own;

    KRUi::Color color(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef colorBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Color fillColor(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef fillBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    double lineWidth(double d, KRUi::PsuedoClass) const override { return d; }
    KRUi::LineStyle lineStyle(KRUi::LineStyle d, KRUi::PsuedoClass) const override { return d; }
    // Answers with own where applyChild has set it, otherwise with the caller's default.
    BackgroundRef background(BackgroundRef d, KRUi::PsuedoClass) const override { return own ? own : d; }
    KRUi::Color fontColor(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef fontBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    FontRef font(FontRef d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Point inset(KRUi::Point d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Point offset(KRUi::Point d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Align alignment(KRUi::Align d, KRUi::PsuedoClass) const override { return d; }
    double spacing(double d, KRUi::PsuedoClass) const override { return d; }
    KRUi::StyleFlags styleFlags(KRUi::StyleFlags d, KRUi::PsuedoClass) const override { return d; }
    int weight(int d, KRUi::PsuedoClass) const override { return d; }
    void applyChild(Apply const& f, std::string_view type, std::string_view, std::vector<std::string> const&,
                    KRUi::PsuedoClass) const override {
        // Each part gets a fresh style that lives for this call. It is applied even without a
        // matching icon, in which case every answer falls back to the caller's default.
        IconStyle child;
        auto const hit = icons.find(std::string(type));
        if (hit != icons.end()) child.own = hit->second;
        f(child);
    }
    void applyChild(Apply const& f, KRUi::Component&) const override { f(IconStyle()); }
    void applyChild(KRUi::Component&) const override {}
};

} // namespace fbtest

namespace fbtest {

// An icon of one colour at a fixed size.
class Swatch : public KRUi::Background {
public:
    Swatch(KRUi::Color c, double side) : color_(c), side_(side) {}
    // Fills the whole rectangle in one colour whatever the state, so any pixel inside it will do
    // for a check.
    void paint(KRUi::Graphics& g, KRUi::Rect const& r, int, KRUi::PsuedoClass) const override {
        g.fillColor(color_);
        g.drawRect(r, KRUi::Filled);
    }
    using KRUi::Background::paint;
    KRUi::Point size() const override { return {side_, side_}; }
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeNone; }
    KRUi::Color color() const override { return color_; }

private:
    KRUi::Color color_;
    double side_;
};

// A browser over the places given, filtering by any, audio files or documents.
inline KRLib::Ref<FileBrowser> makeBrowser(std::vector<ItemRef> places, FileBrowser::FavouriteTest favourite = {},
                                           ZEZuvu::Uix::AsyncTasks* tasks = nullptr) {
    // The order fixes the indexes tests select by: 0 is any file, 1 audio files, 2 documents.
    return KRLib::make_ref<FileBrowser>(std::make_shared<Places>(std::move(places)),
                                        std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any, &audioFiles,
                                                                            &documents},
                                        std::move(favourite), tasks);
}

} // namespace fbtest
