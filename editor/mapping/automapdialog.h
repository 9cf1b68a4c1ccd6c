#pragma once
// The question of how the token mapper reads the names of dropped sounds:
// a sample's name split into tokens, a choice per token position of what it
// sets (root key, single key, low or high key, low or high velocity, a part
// of the group's name, or nothing), whether a wave's own root key wins, and
// presets of those choices. `remap` asks it for a list of regions and
// answers remapped copies; the regions given are never changed. Main thread
// only; the dialog runs modally over the editor's window.
#include "editor/core/editor.h"
#include "editor/presets/presets.h"
#include "sampler/automapper.h"
#include "sampler/region.h"
#include "ui/modalsession.h"

#include <memory>
#include <string>
#include <vector>

namespace KRUi {
class Button;
class Checkbox;
class Dropdown;
class Frame;
class Label;
class ListModel;
} // namespace KRUi

namespace QX::Ui {

class PresetBrowser;

class AutoMapDialog {
public:
    using Result = QX::AutoMapper::Result;
    using Action = QX::AutoMapperOptions::TokenAction;
    static constexpr char const* Caption = "Auto mapping options";

    // No regions and no name when the list is empty or the user cancels;
    // then `options` and the "autoMapUseRoot" setting stay as they were.
    // On "Ok" `options` holds the choices and the setting the wave-root flag.
    static Result remap(Editor& editor, std::vector<RegionRef> const& regions, QX::AutoMapperOptions& options);

    AutoMapDialog(Editor& editor, Presets::AutoMapperPresets& presets);
    ~AutoMapDialog();
    AutoMapDialog(AutoMapDialog const&) = delete;
    AutoMapDialog& operator=(AutoMapDialog const&) = delete;

    // Shows the tokens of the name until "Ok" (true: also when the window
    // goes away unanswered) or "Cancel" (false); edits `options` in place.
    bool run(KRUi::Frame* owner, std::string const& name);

    // The eight actions in value order, shared by every dialog's choices.
    static std::shared_ptr<KRUi::ListModel> const& actions();
    // The dialog being run, or null.
    static AutoMapDialog* current() noexcept;

    QX::AutoMapperOptions options;

    // The parts of the open dialog.
    KRUi::Frame& frame() const noexcept { return *frame_; }
    std::vector<KRUi::Label*> const& tokenLabels() const noexcept { return tokens_; }
    std::vector<KRUi::Dropdown*> const& choices() const noexcept { return choices_; }
    KRUi::Checkbox& useRoot() const noexcept { return *useRoot_; }
    KRUi::Button& ok() const noexcept { return *ok_; }
    KRUi::Button& cancel() const noexcept { return *cancel_; }
    PresetBrowser& presetBrowser() const noexcept { return *browser_; }
    Presets::AutoMapperPresets& presets() const noexcept { return presets_; }

private:
    void build(std::string const& name, std::vector<std::string> const& tokens);
    void stop(KRUi::ModalSession::Status status);
    void close();

    Editor& editor_;
    Presets::AutoMapperPresets& presets_;
    KRLib::Ref<KRUi::Frame> frame_;
    KRUi::ModalSession session_;
    std::vector<KRUi::Label*> tokens_;
    std::vector<KRUi::Dropdown*> choices_;
    std::vector<KRLib::notification_registration> picks_;
    KRUi::Checkbox* useRoot_ = nullptr;
    KRUi::Button* ok_ = nullptr;
    KRUi::Button* cancel_ = nullptr;
    PresetBrowser* browser_ = nullptr;
    AutoMapDialog* outer_ = nullptr;
};

} // namespace QX::Ui
