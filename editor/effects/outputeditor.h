#pragma once
// The channel layouts of the plug-in's output buses: per bus its name, the
// layout the plug-in uses now and the layout kept for it in the settings.
// A click on the current layout switches the bus to the next layout it
// supports and keeps that in the settings, whether the host takes the
// change or not. The bus list is read once, when the panel is made. Main
// thread only.
#include "editor/core/editor.h"
#include "ui/moviebitmap.h"
#include "ui/panel.h"

#include <vector>

namespace QX::Ui {

class OutputEditor : public KRUi::Panel {
public:
    static constexpr char const* IconClass = "output-type";

    explicit OutputEditor(Editor& editor);
    ~OutputEditor() override;

    // The icons of output r (0 for the first bus).
    KRUi::MovieBitmap& current(std::size_t r) const { return *current_.at(r); }
    KRUi::MovieBitmap& stored(std::size_t r) const { return *stored_.at(r); }

private:
    std::vector<KRUi::MovieBitmap*> current_, stored_;
    std::vector<KRLib::notification_registration> clicks_;
};

// The layout a bus takes after `mode` among those it supports, in their
// declaration order, wrapping to the first.
ZEZuvu::BusMode next_layout(ZEZuvu::BusMode mode, ZEZuvu::AudioPlugin::BusModes const& supported);

} // namespace QX::Ui
