// Colour masks: a brush's silhouette painted in the colour of a model,
// following the model's changes.
#include "editor/widgets/colormask.h"

#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// Opaque white on the left half, transparent on the right: the silhouette
// (a mask covers by the brightness it renders at).
KRLib::Ref<Brush> halfOpaque() {
    // The stops at 0.49 and 0.51 squeeze the fade into 2% of the span. Across the 40-pixel width
    // used below that is under one pixel, so samples at 12% and 87% of the width are clear of it.
    return KRLib::make_ref<LinearGradient>(Point(0, 0), Point(1, 0),
                                           std::vector<ColorStop>{{0, Color(255, 255, 255, 255)},
                                                                  {0.49, Color(255, 255, 255, 255)},
                                                                  {0.51, Color(255, 255, 255, 0)},
                                                                  {1, Color(255, 255, 255, 0)}});
}

class Painted : public Component {
public:
    explicit Painted(KRLib::Ref<Background> bg) : bg_(std::move(bg)) {}

protected:
    // The rectangle starts at the origin because painting happens in the component's own
    // coordinates: an area of (10, 5, 50, 25) is filled as (0, 0, 40, 20), at frame 0.
    void paintComponent(Graphics& g) override { bg_->paint(g, Rect(Point(), area().size()), 0); }

private:
    KRLib::Ref<Background> bg_;
};

} // namespace

TEST(ColorMask, PaintsTheSilhouetteInTheModelsColour) {
    auto model = std::make_shared<SimpleModel<Color>>(Color(200, 20, 20));
    auto mask = KRLib::make_ref<QX::Ui::ColorMask>(halfOpaque(), model);
    int changes = 0;
    // The registration is declared after the mask and the counter, so it is destroyed before both
    // and the callback cannot reach a dead counter.
    KRLib::notification_registration heard = mask->listeners().add([&](QX::Ui::ColorMaskEvent const& e) {
        EXPECT_EQ(e.sender, mask.get());
        ++changes;
    });
    WidgetWindow win(Point(60, 30));
    win.put(KRLib::make_ref<Painted>(KRLib::Ref<Background>(mask.get())), Rect(10, 5, 50, 25));
    win.open();
    TestImage red = win.shot("colormask-red");
    EXPECT_TRUE(nearColor(red.at(15, 15), Rgba{200, 20, 20, 255})) << "opaque part takes the colour";
    EXPECT_FALSE(nearColor(red.at(45, 15), Rgba{200, 20, 20, 255})) << "transparent part stays ground";

    model->value(Value(Color(20, 40, 220)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mask->color(), Color(20, 40, 220));
    TestImage blue = win.shot("colormask-blue");
    EXPECT_TRUE(nearColor(blue.at(15, 15), Rgba{20, 40, 220, 255}));
    // The equal colour comes in by both routes, through the model and through the mask's own
    // setter, and neither may raise the count.
    model->value(Value(Color(20, 40, 220)));
    mask->color(Color(20, 40, 220));
    EXPECT_EQ(changes, 1) << "an equal colour is no change";
}

TEST(ColorMask, AModelWithoutAColourIsRefused) {
    auto text = std::make_shared<SimpleModel<std::string>>(std::string("red"));
    EXPECT_THROW(QX::Ui::ColorMask(halfOpaque(), text), std::bad_cast);
    // A model of Value can hold a string later, so construction succeeds while it holds a colour.
    // The refusal then comes out of the write itself, which needs the mask alive as listener.
    auto any = std::make_shared<SimpleModel<Value>>(Value(Color(1, 2, 3)));
    auto mask = KRLib::make_ref<QX::Ui::ColorMask>(halfOpaque(), any);
    EXPECT_THROW(any->value(Value(std::string("blue"))), std::bad_cast);
}
