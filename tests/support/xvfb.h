#pragma once
// A private X server for the tests that need a display, and what goes with
// it: programs run against it, and waiting for what happens on its side.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qxtest {

// A program running beside the test; stopped by its process id (SIGTERM,
// then waited for) when the object goes.
class BackgroundProcess {
public:
    // Not started (`exited()` at once) when the program cannot be run.
    // `handOver`, when not -1, is a descriptor of ours that the program
    // gets as its descriptor 3. Its output and errors go to `log`, or are
    // discarded when it is empty.
    explicit BackgroundProcess(std::vector<std::string> const& argv, int handOver = -1,
                               std::string const& log = {});
    ~BackgroundProcess();
    BackgroundProcess(BackgroundProcess const&) = delete;
    BackgroundProcess& operator=(BackgroundProcess const&) = delete;
    bool exited();
    // SIGTERM, then SIGKILL once `grace` seconds went by without an end.
    void stop(double grace = StopGrace);
    static constexpr double StopGrace = 10;
    // How it ended, for a failure message: "still runs", "exited with 1",
    // "killed by signal 6".
    std::string state();

private:
    pid_t pid_ = -1;
    bool done_ = true;
    int status_ = 0;
};

// Xvfb on a display of its own: the server picks a free display number
// itself and tells it once it accepts connections, so test binaries that
// start servers at the same time never meet. Stopped when the object goes.
class PrivateXServer {
public:
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH of screen 0.
    explicit PrivateXServer(std::string const& screen = "1920x1080x24");
    ~PrivateXServer();
    PrivateXServer(PrivateXServer const&) = delete;
    PrivateXServer& operator=(PrivateXServer const&) = delete;

    // True while the server runs; else `problem` says why it does not.
    bool running();
    std::string const& problem() const { return problem_; }
    // The display name, such as ":3"; empty without a server.
    std::string const& name() const { return name_; }

    // Runs a command line (no shell) with DISPLAY naming this server; the
    // test's own DISPLAY is left as it was.
    int run(std::vector<std::string> const& argv, std::string* output = nullptr) const;

    // Starts a program against this server, its output kept in `log`.
    std::unique_ptr<BackgroundProcess> start(std::vector<std::string> const& argv, std::string const& log) const;

    // Waits until a window whose name holds `name` stands on the server and
    // gives its id; empty when none came while `owner` ran or in time.
    std::string waitForWindow(std::string const& name, BackgroundProcess& owner) const;
    // Where the pointer stands on the screen, as xdotool finds it; (-1, -1)
    // when it cannot tell.
    std::pair<int, int> pointer() const;

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::string name_;
    std::string problem_;
};

// xdotool's words that move the pointer to `to` (a point of the screen)
// by `place` (xdotool's words for it: "X Y", or "--window W X Y" for a
// point of a window) and then do `then` (a click, a press), for a pointer
// that stands at `from`. The move waits for the pointer (--sync) only
// where it moves: at a pointer that stands there already xdotool waits
// some 15 s for a motion that nothing makes.
std::vector<std::string> pointerMove(std::pair<int, int> from, std::pair<int, int> to, std::vector<std::string> place,
                                     std::vector<std::string> const& then = {});

// Sets an environment variable for the object's life and puts back what
// was there, for code of the test's own process that reads it.
class EnvironmentVariable {
public:
    EnvironmentVariable(std::string name, std::string const& value);
    ~EnvironmentVariable();
    EnvironmentVariable(EnvironmentVariable const&) = delete;
    EnvironmentVariable& operator=(EnvironmentVariable const&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// DISPLAY, for code that opens the display from the environment.
class DisplayVariable : public EnvironmentVariable {
public:
    explicit DisplayVariable(std::string const& display) : EnvironmentVariable("DISPLAY", display) {}
};

#ifdef QX_BUNDLE_DIR
// An editor made in the test's own process finds the skins of the bundle,
// as one inside the bundle does: a window a test shows on a display is the
// one a person sees, and no warning about a missing skin waits there for
// an answer. Made before the editor, which reads the folders once.
class BundleSkins : public EnvironmentVariable {
public:
    BundleSkins() : EnvironmentVariable("KRUI_SKINS_PATHS", std::string(QX_BUNDLE_DIR) + "/Contents/Resources") {}
};
#endif

// Polls `condition` until it holds or `seconds` have passed; returns
// whether it held. For what another process (the X server, a client of
// it) does in its own time; the wait ends as soon as the condition holds.
// The bound is generous: a checked build on a loaded machine takes several
// times its usual time to start a program and open its window.
inline constexpr double Patience = 120; // seconds
bool waitFor(std::function<bool()> const& condition, double seconds = Patience);

} // namespace qxtest
