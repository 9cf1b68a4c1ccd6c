#pragma once
// The pages of the sound editor. Each edits one part of the sound through
// value models on its fields and registers its controls with the sound
// editor, which turns every gesture into one undo step; the controls of a
// mappable target carry the target number as their tag. Main thread only.
#include "editor/sound/soundeditor.h"
#include "plugin/pollsource.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/vparam.h"
#include "ui/activitywatch.h"
#include "ui/panel.h"
#include "ui/tabbedpane.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KRUi {
class Menu;
class Label;
} // namespace KRUi

namespace ZEZuvu::Uix {
class SeqView;
class EnvView;
} // namespace ZEZuvu::Uix

namespace QX {
class Plugin;
} // namespace QX

namespace QX::Ui {

class PresetBrowser;

// Amplitude envelope with volume, pan, velocity, glide, start and delay.
class SoundEditor::AegPanel : public KRUi::Panel {
public:
    AegPanel(SoundEditor& editor, QX::SoundParams& sound);
    ~AegPanel() override;
    ZEZuvu::Uix::EnvView& view() const noexcept { return *view_; }

private:
    ZEZuvu::Uix::EnvView* view_ = nullptr;
    KRLib::notification_registration selection_;
};

// One of the two modulation envelopes.
class SoundEditor::EnvPanel : public KRUi::Panel {
public:
    EnvPanel(SoundEditor& editor, QX::SoundParams& sound, ZEZuvu::Modulation::Env::ModParams& env,
             std::uint32_t first);
    ~EnvPanel() override;
    ZEZuvu::Uix::EnvView& view() const noexcept { return *view_; }

private:
    ZEZuvu::Uix::EnvView* view_ = nullptr;
};

// The biquad or the state-variable filter; the other keys follow the cutoff's.
template <class P>
class SoundEditor::FilterPanel : public KRUi::Panel {
public:
    static constexpr char const* BandwidthTip =
        "Filter resonance (Q).\nNote: In bandpass/notch mode this controls filter bandwidth.";
    FilterPanel(SoundEditor& editor, QX::SoundParams& sound, P& filter, std::uint32_t first);
    ~FilterPanel() override;
};

// The three sends and the insert effect with its two parameters.
class SoundEditor::FxPanel : public KRUi::Panel {
public:
    FxPanel(SoundEditor& editor, QX::SoundParams& sound);
    ~FxPanel() override;
    KRUi::Menu& insertMenu() const noexcept { return *insert_; }

private:
    KRUi::Menu* insert_ = nullptr;
};

// One LFO: its wave, free rate or tempo length, amplitude, fade-in, start
// and sync, with the output of the first voice that plays the sound.
class SoundEditor::LfoPanel : public KRUi::Panel, public ZEZuvu::BasicPollSource {
public:
    using Record = QX::Syncable<ZEZuvu::Modulation::LFO::VoiceParams>;
    LfoPanel(SoundEditor& editor, QX::SoundParams& sound, Record& lfo, std::uint32_t first);
    ~LfoPanel() override;
    void onIdle() override;
    // The indicator's model: -5000..5000 for -1..1, -5000 while nothing sounds.
    KRUi::NumberModel& activity() const noexcept { return *activity_; }

private:
    std::shared_ptr<KRUi::NumberModel> activity_;
protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    // The instance's voice activity when the indicator last read the voices.
    QX::Plugin const* plugin_ = nullptr;
    KRUi::ActivityWatch watch_;
};

// One step sequencer: steps drawn on a view, their count and shape, rate
// or tempo length, amplitude, fade-in, start, mode and syncs.
class SoundEditor::SeqPanel : public KRUi::Panel {
public:
    using Record = QX::Syncable<ZEZuvu::Modulation::Seq::Params>;
    // The steps menu keeps its state whatever the steps are.
    static constexpr KRUi::Tag StepsTag = tag4('N', 'U', 'M', 'S');
    SeqPanel(SoundEditor& editor, QX::SoundParams& sound, Record& seq, std::uint32_t first);
    ~SeqPanel() override;
    // Every control but the steps menu and the labels follows the flag.
    void enable(bool on);
    ZEZuvu::Uix::SeqView& view() const noexcept { return *view_; }

private:
    void syncModeRule();
    Record& seq_;
    ZEZuvu::Uix::SeqView* view_ = nullptr;
    KRUi::Component* syncMode_ = nullptr;
    KRLib::notification_registration shapeFill_;
    KRLib::notification_registration events_;
};

// The 16 modulation rows on four pages, with the matrix presets in the tab row.
class SoundEditor::ModPanel : public KRUi::TabbedPane {
public:
    ModPanel(SoundEditor& editor, QX::SoundParams& sound);
    ~ModPanel() override;
    PresetBrowser& presets() const noexcept { return *presets_; }

private:
    PresetBrowser* presets_ = nullptr;
    // Per entry: its amount fields read their text again when its
    // destination changes, whatever changed it.
    std::vector<KRLib::notification_registration> destinations_;
};

// A modulation amount in the unit and range of its row's destination, as
// the destination stands at each call: an amount slider follows every
// change of destination without being rebuilt. The float always holds the
// amount in the destination's units; nothing is scaled.
class SoundEditor::ModParam : public ZEZuvu::VParam {
public:
    ModParam(QX::SoundParams& params, Modulation::Dest& dest, float& amount)
        : params_(&params), dest_(&dest), amount_(&amount) {}

    std::unique_ptr<ZEZuvu::VParam> copy() const override { return std::make_unique<ModParam>(*this); }
    std::string_view name() const override { return "Dest"; }
    ZEZuvu::ValueVariant value() const override;
    ZEZuvu::ValueVariant default_value() const override;
    void value(ZEZuvu::ValueVariant const& v) override;
    Info info() const override;
    double normalized() const override;
    void normalized(double x) override;
    double normalized_default() const override;
    void print(std::ostream& out) const override;
    void read(std::istream& in) override;

private:
    template <class F>
    void visit(bool write, F&& f) const;

    QX::SoundParams* params_;
    Modulation::Dest* dest_;
    float* amount_;
};

// The modulation matrix presets of the editor bound to the sound's rows:
// choosing one replaces all 16 rows as one undo step.
KRLib::Ref<PresetBrowser> make_matrix_presets(SoundEditor& editor, QX::SoundParams& sound);

} // namespace QX::Ui
