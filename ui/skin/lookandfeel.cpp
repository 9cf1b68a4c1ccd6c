#include "ui/skin/lookandfeel.h"

#include "ui/skin/painters.h"
#include "ui/skin/palette.h"
#include "ui/skin/sheetscanner.h"

#include <array>
#include <charconv>
#include <sstream>

namespace KRUi {

using namespace palette;

namespace {

// Fixed six decimals whatever the locale: 8 is "8.000000".
std::string fixed6(double v) {
    std::array<char, 64> buf{};
    auto const r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 6);
    return std::string(buf.data(), r.ptr);
}

std::string text(Color c) { return to_string(c); }

} // namespace

std::string const& LookAndFeel::sheet() {
    static std::string const text = R"~(* { font: normal 12 black; }
frame { background: #frame_background; frame: 1; }
frame:active { frame: #frame_line_color; }
frame .disabled { background: #disabled_overlay; }
pane { position: 4 4/4 center middle; }
button { background: #button_background; }
button<label { position: center middle 3/4; }
// check boxes and radio buttons paint their own icon
checkbox icon { background: #checkbox_background; }
radiobutton { background: #radiobutton_background; }
scrollpane { background: #frame_background; }
scrollbar {
    frame: #scrollbar_color #scrollbar_line_attributes;
    position: #scrollbar_inset #scroller_spacing;
    background: #scroller_background;
}
scrollbar:over { frame: #scrollbar_active_color; }
.ui-scroller-button { background: #scroller_button; }
.ui-scroller-area { position: 0/0 #scroller_spacing center middle; background: none; }
.ui-scroller-area label { position: 2/0 center top; font: normal 9; }
tabbedpane { position: 0/0 1; background: #tabbed_pane_color; }
tabbedpane<.ui-tab { background: #tab_color; }
tabbedpane<.ui-tab:over { background: #tab_over_color; }
tabbedpane<.ui-tab:active { background: #tab_active_color; }
tabbedpane .ui-tabs-header<.ui-tab-button, tabbedpane .ui-tabs-header, viewport { background: none; }
tabbedpane .ui-tabs-header<.ui-tab-button { position: 2/0 center middle; }
tabbedpane .ui-tabs-header:horizontal { position: 0/1/2/1 1 left bottom; }
tabbedpane .ui-tabs-header:vertical { position: 1/0/1/2 1 right top; }
tabbedpane .ui-tabs-scroller { position: 0/1 1; }
.ui-editor, .ui-text-field { background: #text_background; }
.ui-textview, text, dropdown, menu { frame: black 1; }
.ui-textview:active { frame: #text_select_color; }
.ui-textview<.ui-label, .ui-text-field<.ui-label { font: inherit; background: none; frame: none; }
dropdown<.ui-button<.ui-label, spinner<.ui-button<.ui-label { position: 3/0; }
dropdown<frame { position: 1/1; background: white outline; frame: .5 black; }
dropdown .ui-editor, dropdown .ui-viewport { background: none; }
dropdown scrollpane { background: none; }
spinner { position: 0/0 0; }
// arrow icons of buttons by their direction class
.button-up icon { background: #up_icon; }
.button-down icon, dropdown<button icon { background: #down_icon; }
.button-left icon { background: #left_icon; }
.button-right icon { background: #right_icon; }
list, table { position: left 3/4; }
.ui-list-widget { frame: #list_line_attributes; }
.ui-list-widget .selected { background: rgb(217, 217, 217); }
.ui-list-widget .selected:active { background: #list_background_active; }
.ui-list-widget .selected:over { background: #list_background_over; }
.ui-list-widget .drop { background: none outline; frame: dashed 2px grey; }
/* the header once had a gradient of its own:
   background: linear-gradient(top, bottom, white, #table_header_background); */
.ui-table-header { background: #table_header_background; position: center; }
.ui-table-header .cell { background: #table_header_cell_background; }
.ui-table-header .sort { background: #table_sort_background; }
dial { background: #dial_background; }
dial.small { background: #dial_background_small; }
fader { position: 2/2; background: #fader_background; frame: #fader_frame; }
fader .ui-fader-handle { background: #fader_handle_background; frame: #fader_handle_frame; }
fader .ui-fader-handle:active, fader .ui-fader-handle:over { background: #fader_handle_background_active; }
// meters: green to red from the bottom up
vumeter { background: outline; frame: #fader_handle_frame; }
vumeter .meter { background: linear-gradient(top, bottom, firebrick, darkkhaki 10%, darkgreen 50%, seagreen) 8/0; }
vumeter .meter::active { background: linear-gradient(top, bottom, red, yellow 10%, lime 50%, limegreen); }
progress .bar { background: seagreen 12/0; }
progress .bar::active { background: limegreen 12/0; }
// moviebitmap { border-radius: 2; }
moviebitmap { background: #index-placeholder; }
)~";
    return text;
}

std::unordered_map<std::string, std::string> const& LookAndFeel::builtinVariables() {
    double const w = Items::scroller_width, in = Items::scroller_inset;
    static std::unordered_map<std::string, std::string> const vars{
        {"#frame_background", text(windows_grey_bg)},
        {"#frame_line_color", text(Color(100, 140, 175, 93))},
        {"#disabled_overlay", text(Color(160, 160, 160, 63))},
        {"#scrollbar_color", text(windows_grey_scroll)},
        {"#scrollbar_active_color", text(windows_grey_dark())},
        {"#scrollbar_line_attributes", "solid " + fixed6(w) + "px"},
        {"#scrollbar_inset", fixed6(in) + "/" + fixed6(in)},
        {"#scroller_spacing", fixed6(in)},
        {"#scroller_background", text(windows_grey_bg)},
        {"#tab_color", "rgb(220, 220, 220)"},
        {"#tab_over_color", "rgb(230, 230, 230)"},
        {"#tab_active_color", text(windows_grey_bg)},
        {"#tabbed_pane_color", text(windows_grey_scroll)},
        {"#text_select_color", text(Color(178, 224, 249, 91))},
        {"#list_line_attributes", text(windows_frame) + " 1px solid"},
        {"#list_background_active", text(Color(178, 224, 249, 153))},
        {"#list_background_over", text(Color(178, 224, 249, 91))},
        {"#fader_frame", text(windows_dark_blue) + " 1px solid"},
        {"#fader_background", text(windows_grey_scroll) + " outline 10/10"},
        {"#fader_handle_frame", text(windows_frame_blue_t) + "1px solid"},
        {"#fader_handle_background", text(windows_grey_bg) + " 8/8 outline"},
        {"#fader_handle_background_active", text(windows_light_blue) + " outline"},
        {"#table_header_background", text(windows_grey_bg)},
    };
    return vars;
}

std::string LookAndFeel::substitute(std::string const& t, Items const& items) {
    auto const& builtin = builtinVariables();
    std::string out;
    out.reserve(t.size());
    std::size_t copied = 0;
    for (std::size_t k = 0; k + 2 < t.size(); ++k) {
        if (!SheetScanner::isSpace(t[k]) || t[k + 1] != '#' || t[k + 2] == ';' || SheetScanner::isSpace(t[k + 2]))
            continue;
        std::size_t e = k + 2;
        while (e < t.size() && t[e] != ';' && !SheetScanner::isSpace(t[e])) ++e;
        out.append(t, copied, k + 1 - copied);
        std::string const name = t.substr(k + 1, e - k - 1);
        if (auto it = items.variables.find(name); it != items.variables.end()) out += it->second;
        else if (auto b = builtin.find(name); b != builtin.end()) out += b->second;
        else out += name;
        copied = e;
        k = e - 1;
    }
    out.append(t, copied);
    return out;
}

LookAndFeel::Impl::Impl() {
        using P = LookAndFeel::Impl;
        put("#button_background", KRLib::make_ref<P::ButtonBackGround>(Color(225, 225, 225, 255)));
        put("#popup_background", KRLib::make_ref<P::PopupBackground>());
        StateMap<Color> scroller;
        scroller.insert({PsuedoNone, windows_grey_scroll});
        scroller.insert({PsuedoOver, windows_grey_dark()});
        scroller.insert({PsuedoActive, windows_dark_blue});
        put("#scroller_button", KRLib::make_ref<P::ScrollerButton>(scroller));
        Color const c0(202, 233, 250, 255), c1(219, 239, 249, 255);
        put("#text_background", KRLib::make_ref<P::TextEditBackgroundBrush>(c0, c1, true, false));
        put("#list_background_active", KRLib::make_ref<P::TextEditBackgroundBrush>(c0, c1, true, false));
        put("#viewport_background", KRLib::make_ref<P::TextEditBackgroundBrush>(c0, c1, false, false));
        put("#table_header_cell_background", KRLib::make_ref<P::ButtonBackGround>(Color(240, 240, 240, 255)));
        put("#table_sort_background",
            KRLib::make_ref<P::TableSortBrush>(LineAttributes(SolidColor::Grey, LineStyle::Solid, 2)));
        put("#dial_background", KRLib::make_ref<P::DialBackground>(32));
        put("#dial_background_small", KRLib::make_ref<P::DialBackground>(24));
        put("#checkbox_background",
            KRLib::make_ref<P::CheckboxBackground>(LineAttributes(SolidColor::Black, LineStyle::Solid, 2)));
        StateMap<LineAttributes> radio;
        radio.insert({PsuedoNone, LineAttributes(SolidColor::Black, LineStyle::Solid, 0.5)});
        radio.insert({PsuedoActive, LineAttributes(KRLib::make_ref<SolidColor>(windows_hilit_blue), LineStyle::Solid, 1)});
        put("#radiobutton_background", KRLib::make_ref<P::RadiobuttonBackground>(radio));
        put("#up_icon", KRLib::make_ref<P::ArrowIcon>(Color::Black, 0x20, Point(6, 2), Point(1, 0)));
        put("#down_icon", KRLib::make_ref<P::ArrowIcon>(Color::Black, 0x40, Point(6, 2), Point(1, 0)));
        put("#left_icon", KRLib::make_ref<P::ArrowIcon>(Color::Black, 0x8, Point(2, 6), Point(3, 0)));
        put("#right_icon", KRLib::make_ref<P::ArrowIcon>(Color::Black, 0x10, Point(2, 6), Point(3, 0)));
        put("#index-placeholder", KRLib::make_ref<P::IndexedPlaceHolder>());
        for (auto const& [name, painter] : painters) put(name, painter);
        std::istringstream in(substitute(sheet(), *this) + substitute(extraSheet, *this));
        load(in);
}

LookAndFeel::LookAndFeel() : impl_(KRLib::make_ref<Impl>()) {}

LookAndFeel& LookAndFeel::get() {
    static LookAndFeel look;
    return look;
}

void LookAndFeel::apply(Component& c) { get().impl_->Skin::apply(c); }

KRLib::Ref<Skin> LookAndFeel::skin() const { return KRLib::Ref<Skin>(impl_.get()); }

} // namespace KRUi
