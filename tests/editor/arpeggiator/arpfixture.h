#pragma once
// The arpeggiator panel of the editor rig's first slot in a window of the
// built-in look, over a preset store in a fresh folder, driven as a user
// drives it through the headless driver. The slot's arpeggiator plays
// through the instance: a held key comes back as the notes of the current
// pattern, and a test reads when each note started and on which key.
#include "editor/arpeggiator/arpimport.h"
#include "editor/arpeggiator/arppanel.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"
#include "editor/transfer/loaddialogs.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"
#include "ui/menu.h"
#include "ui/undo.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace arpfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::ArpPanel;
using Params = ZEZuvu::FX::Arpeggiator::Params;

using paneldriver::middle;
using paneldriver::styled;

// A note the instance started: its frame and key.
struct Started {
    long long frame;
    int key;
    bool operator==(Started const&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, Started const& s) { return out << s.key << "@" << s.frame; }

struct ArpRig : transferfixture::TransferRig, paneldriver::PanelDriver {
    static constexpr double Width = 980, Height = 330;
    qxtest::TempDir data;
    std::unique_ptr<QX::Ui::Presets> store;
    QX::Ui::SlotEditor slot{editor(), bank().current->slots.front()};
    WidgetWindow win{Point(Width, Height)};
    ArpPanel* panel = nullptr;

    ArpRig() {
        editor().settings().useLoadStoreProgress = false;
        // One voice per note: the first group alone plays.
        {
            std::lock_guard lock(q->processLock);
            bank().programs.front()->groups.resize(1);
        }
        openStore();
        auto p = KRLib::make_ref<ArpPanel>(slot);
        panel = p.get();
        win.put(p, Rect(0, 0, Width, Height));
        QX::Ui::editor_window(editor(), win.frame.get());
        win.open();
        win.run();
        drive(win, *panel, queue());
    }
    ~ArpRig() {
        QX::Ui::editor_window(editor(), nullptr);
        qxpanels::clearScript();
        QX::Ui::presets(editor(), nullptr);
    }
    // A store over the data folder, as a new editor object reads it.
    void openStore() {
        QX::Ui::presets(editor(), nullptr);
        store.reset();
        store = std::make_unique<QX::Ui::Presets>(KRLib::FS::Filename(data.path().string()));
        QX::Ui::presets(editor(), store.get());
    }

    QX::ProgramSlot& programSlot() const { return *slot.slot(); }
    Params& pattern() const { return QX::Ui::current_pattern(programSlot()); }
    QX::Ui::Presets::ArpPresets& presets() const { return store->arpPresets(); }
    QX::Ui::PresetBrowser& browser() const { return *styled<QX::Ui::PresetBrowser>(*panel, "").at(0); }

    // Files dragged in from another program and dropped on the panel.
    NSUInteger drop(std::vector<std::string> const& paths) {
        win.driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
        Point const at = middle(panel->grid());
        win.driver.dragOver(win.window, NSMakePoint(at.x, at.y));
        NSUInteger const op = win.driver.dragDrop();
        win.run();
        return op;
    }

    // Holds a key for `seconds` at 120 beats a minute and answers the notes
    // the instance started, frames counted from the key's press.
    std::vector<Started> hold(int key, double seconds) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        std::vector<Started> starts;
        std::set<std::uint64_t> seen;
        send({enginefixture::on(key, 100)});
        int const blocks = int(seconds * q->context().samplerate / block);
        for (int b = 0; b < blocks; ++b) {
            render();
            for (auto const& v : q->voices)
                if (v.active() && seen.insert(v.age()).second)
                    starts.push_back({(long long)b * block, v.playing().key});
        }
        send({enginefixture::off(key)});
        render(2);
        return starts;
    }
};

} // namespace arpfixture
