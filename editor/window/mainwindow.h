#pragma once
// The editor window: the head bar over a lower area split into the file
// browser and the editing area, where "Main" shows the effect panel over
// the slot area and "Settings" the setup area. The slot and setup areas are
// made by factories that their own panels install; until then they are
// empty styled areas. Main thread only.
#include "editor/window/headpanel.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "ui/transferhandler.h"

#include <functional>
#include <memory>

namespace QX::Ui {

class MidiSelect;
class Preview;

// What the window is made from; it outlives every window.
struct WindowParts {
    Editor& editor;
    MidiSelect& midi;
    Dimensions& size;
    HeadCommands commands;
    // The whole window's transfers (drops, pastes); may be none.
    KRLib::Ref<KRUi::TransferHandler> transfers;
    // What the file browser plays and places; without it the browser's
    // area stays empty.
    Preview* preview = nullptr;
};

using AreaFactory = std::function<KRLib::Ref<KRUi::Component>(WindowParts&)>;
// The panels that later fill the slot area and the setup area.
void slot_area_factory(AreaFactory f);
void setup_area_factory(AreaFactory f);

class QXFrame : public KRUi::Frame {
public:
    static constexpr KRUi::Point BaseSize{1024, 768};
    explicit QXFrame(WindowParts& parts);
    ~QXFrame() override;

    KRUi::Point minimalSize() const override;
    void paint(KRUi::Graphics& g) override;

    HeadPanel& head() const { return *head_; }
    WindowParts& parts() const { return parts_; }
    // What the secondary button on the slot area pops up.
    KRUi::Menu& slotMenu() const { return *slotMenu_; }
    // The switch in the file browser's top bar that folds it; none without
    // a browser.
    KRUi::Button* hideFiles() const { return hideFiles_; }
    KRUi::Component& body() const { return *body_; }

private:
    friend KRLib::Ref<QXFrame> build_window(WindowParts& parts);
    KRUi::Point measured() const;
    void onSizeChanged() override;
    WindowParts& parts_;
    KRLib::Ref<KRUi::Component> ground_, body_;
    HeadPanel* head_ = nullptr;
    // Held while the window lives, for what the editor keeps of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    KRLib::Ref<KRUi::Menu> slotMenu_;
    KRLib::notification_registration slotMenuClicks_;
    KRLib::notification_registration foldWatch_;
    KRLib::notification_registration pageWatch_;
    KRUi::Button* hideFiles_ = nullptr;
};

// The window with its panels, skinned by the caller.
KRLib::Ref<QXFrame> build_window(WindowParts& parts);

// The editor's size for the host: the frame's own minimal size at size 0,
// at least the settings' "uiSize" at 1, and also four fifths of the
// screen's height at 2.
KRUi::Point window_size(KRUi::Point minimal, int uiSize, KRUi::Point wanted, KRUi::Point screen);

} // namespace QX::Ui
