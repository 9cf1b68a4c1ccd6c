#pragma once
// The part an editor shares with its slot editors: the undo queue, the open
// transaction, the bank-level selections and the event source. It is the
// poll source of every view bound to the editor: its change counter moves
// after each finished transaction and each undo-queue event, and it is
// itself polled by the automation map's source, so automation and MIDI
// learn reach the same views. Main thread only.
#include "editor/core/backgroundloader.h"
#include "editor/core/editor.h"
#include "editor/core/progress.h"
#include "editor/core/dragfolder.h"
#include "editor/core/wavebuffercache.h"
#include "plugin/pollsource.h"
#include "plugin/uikit/asynctasks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QX::Ui {

class Editor::Impl : public ZEZuvu::IdlePollSource, public ZEZuvu::PolledModel {
public:
    static constexpr std::uint64_t UndoDepth = 20;

    // One undo step made of the actions of a transaction.
    class Actions final : public Editor::Action {
    public:
        Actions(Editor& editor, std::vector<std::unique_ptr<Editor::Action>> actions, std::string name);
        void apply() override;
        void undo() override;
        std::string name() const override;
        std::size_t size() const noexcept { return actions_.size(); }
        Editor::Action const& at(std::size_t i) const { return *actions_.at(i); }

    private:
        Editor& editor_;
        std::vector<std::unique_ptr<Editor::Action>> actions_;
        std::string name_;
    };

    Impl(Editor& editor, Quillo& instance);
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;
    ~Impl() override;

    // Polled by the automation map: polls everything bound to the editor.
    void poll() override { BasicPollSource::poll(); }
    void onIdle() override {
        logRing.idle();
        IdlePollSource::onIdle();
    }

    // Ends the transaction; true when it pushed an undo step.
    bool finish();
    // The instance goes: forget the history and empty its bank while its
    // engine still lives.
    void close();
    void onQueue(KRUi::Undo::QueueEvent const& e);
    void onBankChanged(QX::Bank const& now, QX::Bank const& before);
    void activate(SlotEditor* editor);

    KRUi::Undo::Queue queue{UndoDepth};
    Editor& editor;
    Quillo& instance;
    Editor::PerformanceSelection perfs;
    Editor::SlotSelection slots;
    Editor::EffectSelection effects;

    // The open transaction.
    Editor::States open;
    std::int32_t structural = 0;
    std::vector<std::unique_ptr<Editor::Action>> pending;
    std::string name;

    Editor::Events events;
    Editor::ActivationListeners activation;
    std::function<void()> beforeSwitch;
    // Display buffers that voices may still read, the latest log lines, and
    // the loads of browsed items; the loader's work runs on the task list.
    KRLib::Ref<WaveContextImpl> waveContext = KRLib::make_ref<WaveContextImpl>(instance);
    LogRing logRing;
    BackgroundLoader loader{editor, *waveContext};
    // After the events: it goes first, waiting for work still running.
    ZEZuvu::Uix::AsyncTasks tasks;
    SlotEditor* active = nullptr;
    KRLib::Logger logger{"QX::Editor"};
    Progress progress;
    Editor::Helpers helpers;
    // Made at the first drag that hands files to another program.
    std::optional<DragFolder> drags;
    bool closed = false;

private:
    KRLib::notification_registration bankRegistration_;
    KRLib::notification_registration queueRegistration_;
    KRLib::notification_registration selectionRegistration_;
    KRLib::notification_registration perfsRegistration_;
    KRLib::notification_registration closingRegistration_;
    KRLib::notification_registration logRegistration_;
};

// Adds the automation-map snapshot (the one registered for Automation).
void add_automation_snapshot(Editor& editor);

} // namespace QX::Ui
