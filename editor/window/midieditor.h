#pragma once
// A number field for a MIDI key or velocity. Keys show as note names shifted
// by the user's octave offset (or as numbers, by the settings), and typed
// note names are read with the same offset. While it learns, every note-on
// the MIDI selection takes from the instance becomes its value: a velocity
// field takes the velocity, any other field the key. When it learns follows
// the "midiEditMode" setting. Main thread only.
#include "editor/window/mainwindow.h"
#include "foundation/notifications.h"
#include "plugin/param.h"
#include "ui/textslider.h"

#include <cstdint>
#include <memory>

namespace QX::Ui {

class MidiSelect;

// While it lives, key texts are written and read as the user's settings
// say (octave offset, and with `withNumbers` keys as numbers); none keeps
// them as they are. Main thread only.
class MidiKeyText {
public:
    MidiKeyText(Settings const* s, bool withNumbers);
    ~MidiKeyText();
    MidiKeyText(MidiKeyText const&) = delete;
    MidiKeyText& operator=(MidiKeyText const&) = delete;

private:
    int offset_;
    bool numbers_;
};

// The values a MIDI field holds; the value's type decides what learning writes.
using MidiKey = ZEZuvu::Param<std::int8_t, ZEZuvu::MidiKeyTraits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;
using MidiVelocity = ZEZuvu::Param<std::int8_t, ZEZuvu::midi_vel_traits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;

// The editor window a component is shown in (directly, or through the
// owners of its pop-up frames); none for a component outside one.
WindowParts* window_parts(KRUi::Component const& c);

class MidiEditor : public KRUi::TextSlider {
public:
    MidiEditor(std::shared_ptr<KRUi::NumberModel> model, unsigned widthInChars = 0, KRUi::StyleFlags flags = 0);
    ~MidiEditor() override;

    using KRUi::TextSlider::text;
    void text(std::string const& utf8) override;
    void notify(KRUi::Event::Object const& event) override;
    void onLooseFocus() override;
    void onTakeFocus() override;
    void onAttached(KRUi::Component* parent) override;

    void activate();
    void deactivate();
    bool learning() const noexcept { return bool(learn_); }

protected:
    void onValueChanged(KRUi::ValueModelEvent const& e) override;

private:
    void learnt(ZEZuvu::Midi::Note note);
    void stopLearning();
    int editMode() const;
    bool selectEnabled() const;

    WindowParts* parts_ = nullptr;
    KRLib::notification_registration learn_;
};

} // namespace QX::Ui
