#pragma once
// The button that stands for one curve of a model item: it shows the
// picture of the curve's shape (one frame of the skin's strip under the
// style id "mod-curve" or "curve"), follows the shape through the editor's
// polling, and on a click opens the curve's editor in a borderless pop-up
// whose lower right corner sits on the button's, as large as the editor
// asks. The pop-up closes when the owner window is activated or closes,
// on Escape in it, when the pop-up itself is deactivated (the user went
// elsewhere) and when the button leaves its window or goes. Main thread
// only.
#include "editor/core/editor.h"
#include "plugin/dsp/curve.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/keycode.h"
#include "ui/label.h"
#include "ui/macos/platformframe.h"
#include "ui/textedit.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace QX::Ui {

namespace modcurve_detail {
// Shape -1 ("Inherit", also no mapping) to 14 ("User").
inline constexpr long long MinShape = -1;
inline constexpr long long MaxShape = 14;
inline constexpr KRUi::StyleFlags IconOnly = 0x1000;
} // namespace modcurve_detail

// The reference an owner holds its curve by: the settings keep theirs in
// the plain counted reference they share with the engine.
template <class Owner, class M>
struct curve_ref {
    using type = ZEZuvu::Modulation::Curve::MappingRef<M>;
};
template <class M>
struct curve_ref<QX::Settings, M> {
    using type = KRLib::Ref<M>;
};

template <class Owner, class M>
class ModCurveButton : public KRUi::Button {
public:
    using CurveRef = typename curve_ref<Owner, M>::type;
    // Finds the owner's curve slot anew on every read, so a mapping the
    // owner replaces is seen at the next poll.
    using Accessor = std::function<CurveRef&()>;
    // The curve editor the pop-up shows, made for each opening.
    using EditorMaker = std::function<KRLib::Ref<KRUi::Component>(Editor&, Accessor const&, bool inherit)>;

    static constexpr bool bipolar = M::bipolar;

    // What every button of this owner and curve kind opens when it was
    // made without a maker of its own; the curve editor's library sets it
    // once, when the editor object is installed.
    static void defaultMaker(EditorMaker maker) { installed() = std::move(maker); }
    static EditorMaker const& defaultMaker() { return installed(); }

    ModCurveButton(Editor& editor, Accessor curve, bool inherit = false,
                   KRUi::StyleFlags flags = modcurve_detail::IconOnly, EditorMaker maker = {})
        : ModCurveButton(editor, curve, inherit, makeLabel(editor, curve, flags), std::move(maker)) {}

    ~ModCurveButton() override { closePopup(); }

    std::shared_ptr<KRUi::NumberModel> const& shapeModel() const noexcept { return shape_; }
    KRUi::Label& label() const { return static_cast<KRUi::Label&>(*content()); }
    KRUi::Frame* popup() const noexcept { return popup_.get(); }

    // Where a pop-up of that size goes in the owner window's coordinates:
    // up and to the left of the corner, moved down and right to stay on
    // the screen.
    static KRUi::Rect placement(KRUi::Point corner, KRUi::Point size, KRUi::Point windowAt, KRUi::Point screen) {
        KRUi::Rect r(corner.x - size.x, corner.y - size.y, corner.x, corner.y);
        const double top = std::min(r.top + windowAt.y, 0.0);
        const double left = std::min(r.left + windowAt.x, 0.0);
        (void)screen;
        if (top < 0) r = KRUi::Rect(r.left, r.top - top, r.right, r.bottom - top);
        if (left < 0) r = KRUi::Rect(r.left - left, r.top, r.right - left, r.bottom);
        return r;
    }

private:
    struct Made {
        std::shared_ptr<KRUi::NumberModel> shape;
        KRLib::Ref<KRUi::Label> label;
    };

    ModCurveButton(Editor& editor, Accessor curve, bool inherit, Made made, EditorMaker maker)
        : KRUi::Button(KRLib::Ref<KRUi::Component>(made.label), KRUi::Button::Standard), editor_(editor),
          curve_(std::move(curve)), inherit_(inherit), maker_(std::move(maker)), shape_(std::move(made.shape)) {
        styleid(bipolar ? "mod-curve" : "curve");
        addActionListener([this] { openPopup(); });
    }

    // The pop-up edits through this button's accessor: it must not outlive
    // the button's place in its window.
    void onDetached(KRUi::Component* parent) override {
        closePopup();
        KRUi::Button::onDetached(parent);
    }

    static EditorMaker& installed() {
        static EditorMaker maker;
        return maker;
    }

    static Made makeLabel(Editor& editor, Accessor const& curve, KRUi::StyleFlags flags) {
        auto getter = [curve]() -> long long {
            CurveRef held = curve();
            return held ? static_cast<long long>(held->shape) : modcurve_detail::MinShape;
        };
        auto setter = [](long long) { throw std::runtime_error("read-only value"); };
        using Wrapper = decltype(KRUi::make_get_set(getter, setter));
        using Polled = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<Wrapper>, ZEZuvu::PollSource>;
        std::shared_ptr<KRUi::NumberModel> polled =
            std::make_shared<Polled>(editor.poller(), KRUi::make_get_set(getter, setter), modcurve_detail::MinShape,
                                     modcurve_detail::MaxShape, 0LL);
        auto label = KRLib::make_ref<KRUi::Label>(std::shared_ptr<KRUi::ValueModel>(polled), 0u,
                                                  flags | modcurve_detail::IconOnly);
        return {std::move(polled), std::move(label)};
    }

    void openPopup() {
        KRUi::Frame* owner = frame();
        closePopup();
        popup_ = KRLib::make_ref<KRUi::Frame>(this);
        EditorMaker const& make = maker_ ? maker_ : installed();
        KRLib::Ref<KRUi::Component> content = make ? make(editor_, curve_, inherit_) : KRLib::Ref<KRUi::Component>();
        if (content) popup_->addChild(content);
        if (owner) {
            // The owner window's listener lives as long as the pop-up's own.
            // Its closing too: the pop-up holds the window it belongs to.
            ownerActivated_ = owner->events().add([this](std::string const& code) {
                if (code == KRUi::Frame::Activated || code == KRUi::Frame::Closed) closePopup();
            });
        }
        // A pop-up the user left closes, after the event that said so, when
        // the button still shows that pop-up; a menu or dialog opened from
        // inside the pop-up took the keys without leaving it.
        popupEvents_ = popup_->events().add([this, owner, shown = popup_.get()](std::string const& code) {
            if (code != KRUi::Frame::Deactivated || !owner) return;
            owner->invoke([self = std::weak_ptr<ModCurveButton*>(self_), shown] {
                auto button = self.lock();
                if (!button || (*button)->popup_.get() != shown) return;
                for (KRUi::Frame* f = KRUi::PlatformFrame::focus(); f; f = f->ownerFrame())
                    if (f == shown) return;
                (*button)->closePopup();
            });
        });
        // Escape closes it, as it closes the window's other pop-ups (menus,
        // lists), from wherever the keys are in it; a field that takes the
        // key for itself (its typing given up) keeps it.
        for (auto condition : {KRUi::Component::WhenFocused, KRUi::Component::WhenAncestorOfFocused}) {
            popup_->addAction(
                KRUi::KeyCode{KRUi::VKEscape, 0, 0}, [this](KRUi::Component&) { closePopup(); }, condition);
            // The window's undo and redo keys: the pop-up is a window of
            // its own, which the window's keys do not reach.
            popup_->addAction(
                KRUi::KeyCode{0, U'Z', KRUi::ModCommand}, [this](KRUi::Component&) { undoKey(false); }, condition);
            popup_->addAction(
                KRUi::KeyCode{0, U'Z', KRUi::ModCommand | KRUi::ModShift},
                [this](KRUi::Component&) { undoKey(true); }, condition);
        }
        popup_->enableTooltips(bool(editor_.settings().enableTooltips));
        // A frame measures only its own style: the editor it holds says
        // how large the pop-up must be, and fills it.
        KRUi::Point size = popup_->minimalSize();
        if (content) {
            const KRUi::Point wanted = content->minimalSize();
            size = KRUi::Point(std::ceil(std::max(size.x, wanted.x)), std::ceil(std::max(size.y, wanted.y)));
            content->area(KRUi::Rect(KRUi::Point(), size), true, true);
        }
        const KRUi::Rect mine = area();
        const KRUi::Point corner = parent() ? parent()->localToFrame(KRUi::Point(mine.right, mine.bottom))
                                            : KRUi::Point(mine.right, mine.bottom);
        const KRUi::Point at = owner ? owner->location() : KRUi::Point();
        const KRUi::Point screen = owner ? owner->screenSize() : KRUi::Point();
        popup_->open(placement(corner, size, at, screen), nullptr, KRUi::OpenMode::Undecorated, KRUi::CenterRelative::None);
    }

    // A field still being typed in, in the pop-up or in the window, is left
    // first, as the window's keys leave it: its text is a step of its own
    // before the history moves.
    void undoKey(bool redo) {
        KRLib::Ref<KRUi::Frame> const shown = popup_;
        for (KRUi::Frame* f : {shown.get(), frame()}) {
            auto const* field = f ? dynamic_cast<KRUi::AbstractTextEdit const*>(f->focused()) : nullptr;
            if (field && field->isEditing()) f->focus(nullptr);
        }
        KRUi::Undo::Queue& queue = editor_.queue();
        if (redo && queue.hasRedo()) queue.redo();
        else if (!redo && queue.hasUndo()) queue.undo();
    }

    void closePopup() {
        KRLib::Ref<KRUi::Frame> frame = std::move(popup_);
        popup_.reset();
        ownerActivated_.release();
        popupEvents_.release();
        if (!frame) return;
        frame->close();
    }

    Editor& editor_;
    Accessor curve_;
    bool inherit_;
    EditorMaker maker_;
    std::shared_ptr<KRUi::NumberModel> shape_;
    KRLib::Ref<KRUi::Frame> popup_;
    KRLib::notification_registration ownerActivated_;
    KRLib::notification_registration popupEvents_;
    // What a deferred close finds this button by, for as long as it lives.
    std::shared_ptr<ModCurveButton*> self_ = std::make_shared<ModCurveButton*>(this);
};

} // namespace QX::Ui
