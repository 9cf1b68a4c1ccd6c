#pragma once
// What the editor's shared part keeps for the views and loaders beside the
// undo queue: the wave context that sample buffers of the editor's waves go
// back to, where a wave's peak cache lives, and the last log lines of the
// plug-in for the log view.
#include "foundation/log.h"
#include "foundation/url.h"
#include "sampler/wavecontext.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace ZEZuvu::Wave {
class ReaPeaks;
}

namespace QX {
class Quillo;
class Bank;
class Settings;
} // namespace QX

namespace QX::Ui {

// Released buffers wait here until the engine can no longer be reading
// them: they are freed once the engine has finished a block after they were
// released and no voice plays from them. A buffer may be released on any
// thread (the background loader's waves go on its worker); the collection
// runs on the main thread.
class WaveContextImpl final : public QX::WaveContext {
public:
    explicit WaveContextImpl(Quillo& plugin);
    ~WaveContextImpl() override;

    using WaveContext::destroy;
    // The last reference goes: free what is still parked, and let the
    // parked buffers drop their weak references first.
    void destroy() override;
    std::uint32_t buffer_size() const override;
    void destroy(RangedWaveBuffer* buffer) override;

    // Frees what may be freed; after undo steps were dropped it also makes
    // the programs and wave matrices forget waves that are gone. Returns
    // the number of buffers freed.
    std::size_t gc();
    std::size_t parked() const;

private:
    void disposeAll() noexcept;

    Quillo& plugin_;
    mutable std::mutex mutex_; // guards parked_
    std::unordered_map<RangedWaveBuffer*, std::uint32_t> parked_;
    std::uint64_t lastActions_ = 0;
};

// The peak-cache file to use for the wave at `url`; with `create` the file
// is about to be written, and a folder that cannot take it is passed over.
// Empty when there is none: a wave that is no file of its own has its cache
// in the peaks folder or nowhere.
std::string peaks_path(Settings const& settings, KRLib::URL const& url, bool create);
// The wave's peak cache: the file's when it can be read, else the one the
// bank's wave of that URL holds, else nothing.
std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks(Settings const& settings, Bank const& bank, KRLib::URL const& url);

// The latest lines of the plug-in's log for the log view. Any thread may
// log; `idle` and `logs` run on the main thread.
class LogRing {
public:
    static constexpr std::size_t Lines = 120;

    struct Line {
        KRLib::Logger::Level level;
        std::string message;
    };

    // Registered on a logger; errors and warnings have their own display.
    void onLog(KRLib::Logger::Record const& record);
    // Moves the lines logged since the last call into the shown ones.
    void idle();
    // The shown lines as one text when they changed since the last call.
    std::optional<std::string> logs();
    std::deque<Line> const& shown() const noexcept { return shown_; }

private:
    std::mutex mutex_;
    std::deque<Line> incoming_; // under mutex_
    bool newLines_ = false;     // under mutex_
    std::deque<Line> shown_;
    bool changed_ = false;
};

} // namespace QX::Ui
