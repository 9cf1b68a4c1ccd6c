#pragma once
// What the instance needs of its editor object, kept below the editor in the
// layer order: progress reports of long loads (and the user's wish to stop
// one), and the editor's view state, stored and restored with the host
// state. The editor library installs a factory for its own editor; without
// one an instance gets a headless editor that logs progress and has no view.
// Main thread only.
#include "foundation/log.h"
#include "foundation/ref.h"
#include "plugin/plugineditor.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace KRUi {
class Frame;
}

namespace QX {

class Quillo;

// Thrown by a progress report when the user asked to stop a load.
class AbortLoading : public std::runtime_error {
public:
    AbortLoading() : std::runtime_error("Loading aborted") {}
};

class InstanceEditor : public ZEZuvu::PluginEditor {
public:
    using Factory = KRLib::Ref<InstanceEditor> (*)(Quillo& instance);

    explicit InstanceEditor(Quillo& instance);

    virtual void beginProgress(std::string const& title);
    // May throw AbortLoading.
    virtual void progress(std::string const& text, double fraction);
    virtual void endProgress();

    // The editor's view state as the host state carries it.
    virtual std::vector<std::uint8_t> storeViewState() const { return viewState; }
    virtual void loadViewState(std::vector<std::uint8_t> state) { viewState = std::move(state); }
    // Called once a loaded bank is installed, after its view state was
    // loaded: the view state names what that bank holds. An open view shows
    // it at once; a closed one shows it when it opens.
    virtual void applyViewState() {}

    static void installFactory(Factory factory);
    // The installed editor, or a headless one.
    static KRLib::Ref<InstanceEditor> make(Quillo& instance);

    Quillo& instance;
    std::vector<std::uint8_t> viewState;

protected:
    KRLib::Logger logger_{"Ui"};
};

// The editor of an instance until the sampler's own editor is installed:
// its view, when a host asks for one, is an empty frame of the smallest
// editor size.
class HeadlessEditor final : public InstanceEditor {
public:
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

    using InstanceEditor::InstanceEditor;
    ~HeadlessEditor() override;
    void implOpen(void* parent, bool) override;
    void implClose() override;
    bool implSize(int& w, int& h) override;
    bool implCheckSize(int&, int&) override { return false; }
    bool implResize(int, int) override { return false; }
    void* wnd() const override;

private:
    KRLib::Ref<KRUi::Frame> frame_;
};

} // namespace QX
