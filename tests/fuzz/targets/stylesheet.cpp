// Style sheets as skins are loaded: a set of files (the sheet, the sheets it
// imports, the pictures it names), read from disk and applied to a small
// tree of components that asks every value a widget asks of its style, in
// each state.
#include <exception>
#include <string>
#include <vector>

#include "foundation/filename.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/skin/skin.h"
#include "ui/skin/style.h"

namespace {

// A component that stands for any widget: its type, id and class are given as strings for the
// sheet's selectors to match, and it queries the style whenever one is applied to it.
class Asking final : public KRUi::Component {
public:
    explicit Asking(const char* type, const char* id = "", const char* cls = "") {
        styletype(type);
        // An empty id or class is left unset and not passed on as an empty name.
        if (*id) styleid(id);
        if (*cls) styleclass(cls);
    }
    void applyStyle(const KRUi::Style& s) override {
        // The base class handles the style first, as it would for a real widget, and the queries
        // follow.
        Component::applyStyle(s);
        // Each property is asked for twice, with no state and with the pointer over, so rules for
        // either state are looked up.
        for (KRUi::PsuedoClass pc : {KRUi::PsuedoNone, KRUi::PsuedoOver}) {
            qxfuzz::use(s.color({}, pc));
            qxfuzz::use(s.colorBrush({}, pc));
            qxfuzz::use(s.fillColor({}, pc));
            qxfuzz::use(s.fillBrush({}, pc));
            qxfuzz::use(s.lineWidth(1, pc));
            qxfuzz::use(s.lineStyle({}, pc));
            qxfuzz::use(s.background({}, pc));
            qxfuzz::use(s.fontColor({}, pc));
            qxfuzz::use(s.fontBrush({}, pc));
            qxfuzz::use(s.font({}, pc));
            qxfuzz::use(s.inset({}, pc));
            qxfuzz::use(s.offset({}, pc));
            qxfuzz::use(s.alignment({}, pc));
            qxfuzz::use(s.spacing(0, pc));
            qxfuzz::use(s.styleFlags({}, pc));
            qxfuzz::use(s.weight(0, pc));
        }
        static const std::vector<std::string> noClasses;
        // Parts of a widget are styled without being components: the callback gets the style for a
        // "thumb" inside this one, with no id or classes.
        s.applyChild([](const KRUi::Style& part) { qxfuzz::use(part.font({}, KRUi::PsuedoNone)); }, "thumb", "",
                     noClasses, KRUi::PsuedoNone);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::ScratchFolder folder;
    const auto files = qxfuzz::splitFiles(qxfuzz::text(data, size), "main.skin");
    // The files must be on disk before the skin is made, since it opens the sheet by its URL and
    // finds imports and pictures beside it.
    folder.write(files);
    try {
        const KRLib::Ref<KRUi::Skin> skin =
            KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(folder.file(files.front().name))));
        auto root = KRLib::make_ref<KRUi::Frame>();
        // The tree gives selectors something to match by type, id, class and nesting: the dial of
        // class "small" sits in a frame, inside the pane with id "main" and class "dark", under
        // the root.
        auto pane = KRLib::make_ref<Asking>("pane", "main", "dark");
        root->addChild(pane);
        pane->addChild(KRLib::make_ref<Asking>("button", "", "big"));
        pane->addChild(KRLib::make_ref<Asking>("label", "title"));
        auto inner = KRLib::make_ref<Asking>("frame");
        pane->addChild(inner);
        inner->addChild(KRLib::make_ref<Asking>("dial", "", "small"));
        // The whole tree is in place by now, so that applying the skin to the root can reach every
        // component below it.
        skin->apply(*root);
    } catch (const std::exception&) {
    }
    return 0;
}
