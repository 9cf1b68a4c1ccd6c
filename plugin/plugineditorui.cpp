/*
 * Runs a toolkit frame inside the host's view and carries its view state from one opening to the
 * next. implOpen makes or reuses the frame, opens it at the stored size, restores the blob and
 * enables the idle call; implClose disables that call, saves the blob and drops the frame. Sizes
 * are stored in device pixels and converted with local() for the frame. Edits go by tag to the
 * plug-in, and changed parameters are passed on through parameterListeners.
 */
#include "plugin/plugineditorui.h"

#include "plugin/audioplugin.h"
#include "plugin/registry.h"
#include "ui/macos/screen.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ZEZuvu {

namespace {
constexpr std::size_t LoadBlock = 4096;
} // namespace

PluginEditorUi::PluginEditorUi(AudioPlugin* p, KnobMode mode) : PluginEditor(p, mode) {}

PluginEditorUi::~PluginEditorUi() = default;

double PluginEditorUi::dpiScale() const { return KRUi::dipScale().x; }

void PluginEditorUi::applyState() {
    if (!frame || !frame->isOpen()) return;
    KRLib::IO::ByteInStream bytes(state.data(), state.size());
    KRLib::IO::Reader in(bytes);
    frame->restore(in);
}

void PluginEditorUi::updateState() {
    // A frame made early only to learn its size holds no view state yet.
    if (!frame || !frame->isOpen()) return;
    KRLib::IO::ByteStream bytes;
    KRLib::IO::EWriter<KRLib::IO::LE> out(bytes);
    frame->save(out);
    bytes.flush();
    state.assign(bytes.data().begin(), bytes.data().end());
}

void PluginEditorUi::clearState() { state.clear(); }

// Reads to the end of the stream, so nothing may follow the blob there. The old state is replaced
// only after the last read, and a read that throws leaves it as it was. An open frame shows the
// new state only once applyState runs.
void PluginEditorUi::loadState(KRLib::IO::Reader& in) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[LoadBlock];
    while (std::uint64_t n = in.stream().read(block, sizeof block)) bytes.insert(bytes.end(), block, block + n);
    state = std::move(bytes);
}

// While the frame is closed updateState changes nothing, and the blob from the last close or load
// is written.
void PluginEditorUi::storeState(KRLib::IO::EWriter<KRLib::IO::LE>& out) {
    updateState();
    out.stream().write(state.data(), state.size());
}

bool PluginEditorUi::onKeyDown(std::any const& key) const {
    // The pointer form of any_cast gives null for a key of another type instead of throwing, so
    // such a key counts as not handled.
    auto const* code = std::any_cast<KRUi::KeyCode>(&key);
    return frame && code && frame->onKeyDown(*code);
}

bool PluginEditorUi::onKeyUp(std::any const& key) const {
    auto const* code = std::any_cast<KRUi::KeyCode>(&key);
    return frame && code && frame->onKeyUp(*code);
}

void PluginEditorUi::checkTag(KRUi::Tag tag) const {
    // The unsigned comparison refuses negative tags too: -1 becomes 4294967295. The plug-in must
    // not be null here; beginEdit and endEdit test it first.
    if (unsigned(tag) >= unsigned(plugin->parameters()->size()))
        throw std::out_of_range("index : " + std::to_string(tag));
}

void PluginEditorUi::beginEdit(KRUi::Tag tag) {
    if (!plugin) return;
    checkTag(tag);
    plugin->dispatcher()->beginEditParameter(tag);
}

void PluginEditorUi::onEdit(KRUi::Tag tag) {
    if (plugin) plugin->notifyEditedParameter(tag);
    parameterListeners.notify(tag);
}

void PluginEditorUi::endEdit(KRUi::Tag tag) {
    if (!plugin) return;
    checkTag(tag);
    plugin->dispatcher()->endEditParameter(tag);
}

void PluginEditorUi::onParameterSetFromHost(int index) { parameterListeners.notify(index); }

void* PluginEditorUi::wnd() const { return frame ? frame->windowHandle() : nullptr; }

void PluginEditorUi::implOpen(void* parent, bool) {
    // The frame may already exist, because implSize makes one to measure it and leaves it for this
    // call.
    if (!frame) frame = createFrame();
    if (!frame) throw std::runtime_error("Could not create UI frame");
    if (!frame->exceptionHandler()) frame->exceptionHandler([] { ZEZuvu::onException(); });
    try {
        frame->open(KRUi::Rect({0, 0}, size()), parent, KRUi::OpenMode::Child, KRUi::CenterRelative::None);
        if (!frameEvents_)
            frameEvents_ = frame->events().add([this](std::string const& event) {
                // A frame that closes by itself takes the editor down with it. When implClose is
                // what closed the frame, open is already false, so this call does not enter
                // implClose again.
                if (event == KRUi::Frame::Closed) hostClose();
            });
    } catch (...) {
        implClose();
        throw;
    }
    // A view state that cannot be applied costs the view state, never the
    // window: the failure is reported and the editor opens as built.
    try {
        applyState();
    } catch (...) {
        ZEZuvu::onException();
    }
    enableIdle();
}

void PluginEditorUi::implClose() {
    disableIdle();
    idleNeed_.reset();
    if (!frame) return;
    // Must come before the frame closes, since updateState skips a frame that is not open. For the
    // same reason a frame made only for measuring leaves the stored blob alone.
    updateState();
    frame->close();
    destroyFrame();
    // The next frame gets a listener of its own.
    frameEvents_.release();
    frame = nullptr;
}

KRUi::Point PluginEditorUi::implSize() {
    if (!frame) frame = createFrame();
    if (!frame) return {};
    return frame->minimalSize().native().ceil();
}

bool PluginEditorUi::implSize(int& w, int& h) {
    KRUi::Point s = implSize();
    if (s == KRUi::Point()) return false;
    w = int(s.x);
    h = int(s.y);
    return true;
}

// Raises each side that is too small and returns false when it changed something: with a minimum
// of 300 by 200, a request for 250 by 400 becomes 300 by 400.
bool PluginEditorUi::implCheckSize(int& w, int& h) {
    KRUi::Point const min = implSize();
    int const minW = int(min.x), minH = int(min.y);
    if (w >= minW && h >= minH) return true;
    if (w < minW) w = minW;
    if (h < minH) h = minH;
    return false;
}

// Refuses a size below the minimum instead of raising it. Unlike resize, it stores the size
// without asking the plug-in's dispatcher.
bool PluginEditorUi::implResize(int w, int h) {
    KRUi::Point const min = implSize();
    if (w < int(min.x) || h < int(min.y)) return false;
    width = w;
    height = h;
    if (frame) frame->area(KRUi::Rect({0, 0}, KRUi::Point(w, h).local()), true, true);
    if (open && plugin) plugin->onUiResize();
    return true;
}

KRUi::Point PluginEditorUi::size() const {
    int w = 0, h = 0;
    if (!PluginEditor::size(w, h)) return {};
    return KRUi::Point(w, h).local();
}

bool PluginEditorUi::resize(KRUi::Point s) {
    if (!PluginEditor::resize(int(s.x), int(s.y))) return false;
    if (!frame) return true;
    try {
        frame->area(KRUi::Rect({0, 0}, s.local()), true, true);
    } catch (...) {
        return false;
    }
    return true;
}

bool PluginEditorUi::resize() {
    KRUi::Point const s = implSize();
    if (s == KRUi::Point()) return false;
    return resize(s);
}

void PluginEditorUi::onIdle() {
    if (!frame || !frame->isOpen()) return;
    int w = 0, h = 0;
    if (!PluginEditor::size(w, h)) return;
    // The least the frame needs, not the size the editor would choose: a
    // window the host or the user made larger keeps its size. Measuring
    // lays the whole tree out, so an idle window measures only after its
    // layout changed.
    if (!idleNeed_ || measuredAt_ != frame->layoutChanges()) {
        // The qualified call passes over an override of implSize, which might answer with a
        // preferred size larger than the least one.
        idleNeed_ = PluginEditorUi::implSize();
        // Read after measuring, so that a count moved by the measuring itself does not cause
        // another measurement on the next tick.
        measuredAt_ = frame->layoutChanges();
    }
    KRUi::Point const need = *idleNeed_;
    if (need.x <= w && need.y <= h) return;
    // Each side grows on its own and neither shrinks: a need of 500 by 300 in a window of 400 by
    // 350 asks for 500 by 350.
    resize(KRUi::Point(std::max<double>(need.x, w), std::max<double>(need.y, h)));
}

} // namespace ZEZuvu
