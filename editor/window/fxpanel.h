#pragma once
// The six send effects of the active performance, two to a row: each with
// its type, bypass, mute and output bus. Every change is one undo step, and
// the engine gets the new effect's processor at once. Main thread only.
#include "editor/core/editor.h"
#include "sampler/effect.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"

#include <functional>

namespace QX::Ui {

// Puts an effect value into a slot of the performance, and back on undo;
// the engine's processor of that slot follows.
class EffectAction : public Editor::Action {
public:
    EffectAction(Editor& editor, PerformanceRef performance, std::size_t index, Effect value, std::string name);
    void apply() override { swap(); }
    void undo() override { swap(); }
    std::string name() const override { return name_; }
    void notify(Editor& editor) const override { editor.notify(Editor::State::Effects, Editor::EditChange); }

private:
    void swap();
    Editor& editor_;
    PerformanceRef performance_;
    std::size_t index_;
    Effect value_;
    std::string name_;
};

// Changes one send effect of the active performance as one undo step.
void edit_effect(Editor& editor, std::size_t index, std::string const& name, std::function<void(Effect&)> const& change);

class FXEditor : public KRUi::Panel {
public:
    FXEditor(Editor& editor, std::size_t index);

    KRUi::Button& type() const { return *type_; }
    KRUi::Button& bypass() const { return *bypass_; }
    KRUi::Button& mute() const { return *mute_; }
    KRUi::Button& output() const { return *output_; }
    void refresh();

private:
    Effect const& effect() const;
    Editor& editor_;
    std::size_t index_;
    KRUi::Button *type_ = nullptr, *bypass_ = nullptr, *mute_ = nullptr, *output_ = nullptr;
    KRUi::Label *typeName_ = nullptr, *outputName_ = nullptr;
    KRLib::notification_registration events_;
};

class FXPanel : public KRUi::Panel {
public:
    explicit FXPanel(Editor& editor);
    ~FXPanel() override;
    KRUi::Point scrollableMinimalSize() const override;
    FXEditor& unit(std::size_t i) const { return *editors_.at(i); }

private:
    std::vector<FXEditor*> editors_;
};

} // namespace QX::Ui
