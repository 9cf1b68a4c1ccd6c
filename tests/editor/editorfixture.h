#pragma once
// An instance with the editor object installed, a bank built in code, and
// a deep picture of a bank that compares with the model's own equality, so
// that a test can tell whether undo gave back exactly what was there.
#include "editor/core/editing.h"
#include "editor/core/editorimpl.h"
#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "tests/sampler/engine/enginefixture.h"
// The core's own tests install the editor object without its window, the
// others the editor the bundle installs.
#if QX_EDITOR_CORE_TESTS
#include "tests/editor/core/coreeditor.h"
#else
#include "editor/ui.h"
#endif

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace editorfixture {

#if QX_EDITOR_CORE_TESTS
using InstalledEditor = CoreEditor;
inline void installEditorObject() { CoreEditor::install(); }
#else
using InstalledEditor = QX::Ui::Ui;
inline void installEditorObject() { QX::Ui::install_editor(); }
#endif

inline bool installEditor() {
    static const bool installed = (installEditorObject(), true);
    return installed;
}

// Everything a bank holds, copied item by item; lists keep the identities
// of their items, as the model's lists compare.
struct BankImage {
    QX::BankParams params;
    std::array<QX::XControl, QX::Bank::XControls> xctrl{};
    std::array<float, QX::Bank::AutomationParams> automation{};
    const void* current = nullptr;
    std::vector<const void*> performances, programs, waves, matrices;
    std::map<const void*, std::shared_ptr<QX::Performance>> performanceValues;
    std::map<const void*, std::shared_ptr<QX::ProgramSlot>> slotValues;
    std::map<const void*, std::shared_ptr<QX::Program>> programValues;
    std::map<const void*, QX::GroupParams> groupParams;
    std::map<const void*, std::vector<const void*>> groupRegions;
    // Copies: an undo gives a group back a copy of its key switch, not the
    // object it had, so key switches compare by their settings.
    std::map<const void*, KRLib::copy_ptr<QX::KeySwitch>> groupSwitches;
    std::map<const void*, std::shared_ptr<QX::Region>> regionValues;
    std::map<const void*, std::shared_ptr<QX::SoundParamsBase>> soundValues;
    std::map<const void*, std::array<QX::Modulation::Entry, 16>> soundEntries;
    std::map<const void*, ZEZuvu::Wave::Info> waveInfos;
    std::map<const void*, std::string> waveNames;

    explicit BankImage(QX::Bank const& b) : params(b), xctrl(b.xctrl), automation(b.automationOffsets) {
        current = b.current.get();
        for (auto const& p : b.performances) {
            performances.push_back(p.get());
            performanceValues[p.get()] = std::make_shared<QX::Performance>(*p);
            for (auto const& s : p->slots) slotValues[s.get()] = std::make_shared<QX::ProgramSlot>(*s);
        }
        for (auto const& p : b.programs) {
            programs.push_back(p.get());
            programValues[p.get()] = std::make_shared<QX::Program>(*p);
            for (auto const& g : p->groups) {
                groupParams.emplace(g.get(), static_cast<QX::GroupParams const&>(*g));
                groupSwitches[g.get()] = g->keySwitch;
                auto& regions = groupRegions[g.get()];
                for (auto const& r : g->regions) {
                    regions.push_back(r.get());
                    regionValues[r.get()] = std::make_shared<QX::Region>(*r);
                }
            }
            for (auto const& s : p->sounds) {
                soundValues[s.get()] = std::make_shared<QX::SoundParamsBase>(*s);
                soundEntries[s.get()] = s->entries;
            }
        }
        for (auto const& w : b.waves) {
            waves.push_back(w.get());
            waveInfos[w.get()] = static_cast<ZEZuvu::Wave::Info const&>(w->info());
            waveNames[w.get()] = w->name;
        }
        for (auto const& m : b.matrices) matrices.push_back(m.get());
    }

    template <class M>
    static bool sameValues(M const& a, M const& b) {
        if (a.size() != b.size()) return false;
        for (auto const& [k, v] : a) {
            auto it = b.find(k);
            if (it == b.end() || !(*v == *it->second)) return false;
        }
        return true;
    }

    bool sameSwitches(BankImage const& o) const {
        if (groupSwitches.size() != o.groupSwitches.size()) return false;
        for (auto const& [g, k] : groupSwitches) {
            auto it = o.groupSwitches.find(g);
            if (it == o.groupSwitches.end() || bool(k) != bool(it->second)) return false;
            if (k && !k->sameValues(*it->second)) return false;
        }
        return true;
    }

    // The first wave whose info differs, its markers and loops before and after.
    std::string waveInfoDifference(BankImage const& o) const {
        auto text = [](ZEZuvu::Wave::Info const& i) {
            std::string t = "root " + std::to_string(i.root) + " " + std::to_string(i.fine) + " cents, rate " +
                            std::to_string(i.rate) + ", tempo " + std::to_string(i.tempo) + ", markers " +
                            std::to_string(i.start) + "-" + std::to_string(i.end) + ", loops";
            for (auto const& l : i.loops)
                t += " [" + l.name + " " + std::to_string(l.start) + "-" + std::to_string(l.end) + " mode " +
                     std::to_string(int(l.mode)) + " xfade " + std::to_string(l.xfade) + " repeat " +
                     std::to_string(l.repeat) + "]";
            return t;
        };
        for (auto const& [wave, info] : waveInfos)
            if (auto it = o.waveInfos.find(wave); it != o.waveInfos.end() && !(it->second == info))
                return waveNames.at(wave) + ": " + text(info) + " against " + text(it->second);
        return "the list";
    }

    // The first wave whose name differs, before and after.
    std::string waveNameDifference(BankImage const& o) const {
        for (auto const& [wave, name] : waveNames)
            if (auto it = o.waveNames.find(wave); it != o.waveNames.end() && it->second != name)
                return "\"" + name + "\" against \"" + it->second + "\"";
        return "the list";
    }

    // Where the two differ, or empty when they are equal.
    std::string difference(BankImage const& o) const {
        if (!(params == o.params)) return "bank parameters";
        if (xctrl != o.xctrl) return "external controls";
        for (std::size_t i = 0; i < automation.size(); ++i)
            if (!(automation[i] == o.automation[i])) return "automation value " + std::to_string(i);
        if (current != o.current) return "active performance";
        if (performances != o.performances) return "performance list";
        if (programs != o.programs) return "program list";
        if (waves != o.waves) return "wave list";
        if (matrices != o.matrices) return "matrix list";
        if (!sameValues(performanceValues, o.performanceValues)) return "a performance";
        if (!sameValues(slotValues, o.slotValues)) return "a program slot";
        if (!sameValues(programValues, o.programValues)) return "a program";
        if (groupParams != o.groupParams) return "group parameters";
        if (groupRegions != o.groupRegions) return "a region list";
        if (!sameSwitches(o)) return "a key switch";
        if (!sameValues(regionValues, o.regionValues)) return "a region";
        if (!sameValues(soundValues, o.soundValues)) return "a sound";
        if (soundEntries != o.soundEntries) return "modulation entries";
        if (waveInfos != o.waveInfos) return "wave info (" + waveInfoDifference(o) + ")";
        if (waveNames != o.waveNames) return "wave names (" + waveNameDifference(o) + ")";
        return {};
    }
};

// An instance whose editor object is the real editor, over a bank of two
// programs (the first with two groups of sine regions), two performances
// and three waves, installed through the editor's own load.
struct EditorRig : enginefixture::Rig {
    enginefixture::Sines sines;
    QX::ProgramRef second = KRLib::make_ref<QX::Program>();
    QX::PerformanceRef other = KRLib::make_ref<QX::Performance>();

    EditorRig() : Rig((installEditor(), 512)) {
        auto w1 = sines.wave();
        auto w2 = sines.wave(44100, 60);
        sines.wave(22050, 72);
        auto g1 = sines.group("low");
        auto g2 = sines.group("high");
        sines.region(*g1, w1, ZEZuvu::Midi::Bounds{0, 0, 59, 127});
        sines.region(*g1, w2, ZEZuvu::Midi::Bounds{60, 0, 127, 127});
        sines.region(*g2, w2, ZEZuvu::Midi::Bounds{0, 0, 127, 127});
        second->name = "Second";
        sines.program->name = "Sines";
        sines.bank.add(second);
        other->name = "Other";
        other->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(1), second, 0));
        sines.bank.add(other);
        sines.bank.current = sines.bank.performances.front();
        editor().load(sines.bank, true, false);
    }

    InstalledEditor& editor() const { return dynamic_cast<InstalledEditor&>(*q->editor()); }
    QX::Bank& bank() const { return q->editedBank(); }
};

} // namespace editorfixture
