#pragma once
// An editor over a real instance, a window of the built-in look driven
// through the headless driver, and audio files made by sox in a fresh
// folder: what the transfer tests drop, paste and load.
#include "editor/transfer/transfer.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/pasteboard/dragging.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transferfixture {

// A mono sine of sox.
inline std::string soxWave(qxtest::TempDir const& dir, std::string const& name, int frequency = 440,
                           double seconds = 0.05) {
    std::string const path = (dir / name).string();
    int const rc = qxtest::runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth",
                                       std::to_string(seconds), "sine", std::to_string(frequency)});
    EXPECT_EQ(rc, 0) << "sox could not make " << path;
    return path;
}

inline std::vector<KRLib::URL> urls(std::vector<std::string> const& paths) {
    std::vector<KRLib::URL> out;
    for (auto const& p : paths) out.emplace_back(KRLib::FS::Filename(p));
    return out;
}

inline std::string dragBytes(KRUi::Bytes const& b) { return std::string(b.begin(), b.end()); }

// What the file manager of another program puts on the dragging pasteboard.
inline std::vector<std::pair<std::string, std::string>> filesDrag(std::vector<std::string> const& paths) {
    return {{"NSFilenamesPboardType", dragBytes(KRUi::DataFlavour::file_list().pack(paths))}};
}

// The alerts shown while a test runs, by title and text.
struct Alerts {
    struct Shown {
        std::string title, text;
        std::vector<std::string> buttons;
    };
    std::vector<Shown> shown;
    // The next alert answers with the button of that title.
    void answer(std::string button, bool suppress = false) {
        qxpanels::script(qxpanels::AlertAnswer{std::move(button), suppress, [this](NSAlert& a) {
                                                   Shown s{a.messageText, a.informativeText, {}};
                                                   for (NSButton* b : a.buttons) s.buttons.push_back(b->title);
                                                   shown.push_back(std::move(s));
                                               }});
    }
    ~Alerts() { qxpanels::clearScript(); }
};

struct TransferRig : editorfixture::EditorRig {
    qxtest::TempDir dir;
    // The settings file outlives an instance: start from the defaults the
    // tests rely on.
    TransferRig() {
        QX::Settings& s = editor().settings();
        s.useLoadStoreProgress = true;
        s.loadExistingWaves.value(0);
        s.loadExistingPrograms.value(0);
        s.loadExistingPerformances.value(0);
        s.loadExistingWaveMatrices.value(0);
    }
    std::string wave(std::string const& name, int frequency = 440) { return soxWave(dir, name, frequency); }
    std::string file(std::string const& name, std::string const& bytes) {
        qxtest::writeFile(dir / name, bytes);
        return (dir / name).string();
    }
    KRUi::Undo::Queue& queue() { return editor().queue(); }
};

} // namespace transferfixture
