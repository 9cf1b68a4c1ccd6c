#include "editor/core/wavebuffercache.h"

#include "editor/core/editor.h"
#include "foundation/crypto.h"
#include "foundation/filename.h"
#include "plugin/wave/peaks.h"
#include "sampler/bank.h"
#include "sampler/formats/quillostate.h"
#include "sampler/quillo.h"
#include "sampler/wave.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <utility>
#include <vector>

namespace QX::Ui {

WaveContextImpl::WaveContextImpl(Quillo& plugin) : plugin_(plugin) {}

WaveContextImpl::~WaveContextImpl() { disposeAll(); }

void WaveContextImpl::destroy() {
    disposeAll();
    WaveContext::destroy();
}

std::uint32_t WaveContextImpl::buffer_size() const {
    std::uint64_t const frames = plugin_.settings ? plugin_.settings->dfdBufferSize : 4096;
    return std::uint32_t(std::min<std::uint64_t>(frames, UINT32_MAX));
}

void WaveContextImpl::destroy(RangedWaveBuffer* buffer) {
    // The buffer is ours from here on: it lets go of its weak reference on
    // the releasing thread, so freeing it later touches no shared counts.
    buffer->context = KRLib::WeakRef<WaveContext>();
    std::uint32_t const stamp = plugin_.blockCounter.load(std::memory_order_acquire);
    std::lock_guard hold(mutex_);
    parked_.try_emplace(buffer, stamp);
}

std::size_t WaveContextImpl::parked() const {
    std::lock_guard hold(mutex_);
    return parked_.size();
}

std::size_t WaveContextImpl::gc() {
    std::uint32_t const block = plugin_.blockCounter.load(std::memory_order_acquire);
    std::unordered_set<RangedWaveBuffer const*> playing;
    {
        // The voices' mappings change only under the plug-in lock; holding
        // it for the look keeps a note that starts now out of the way.
        std::lock_guard lock(plugin_.processLock);
        plugin_.eachBufferRead([&playing](RangedWaveBuffer const& b) { playing.insert(&b); });
    }
    std::vector<RangedWaveBuffer*> freed;
    {
        std::lock_guard hold(mutex_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            // A stamp equal to the counter: released during the block that
            // runs now, so the render thread may still hold its samples.
            if (it->second < block && !playing.contains(it->first)) {
                freed.push_back(it->first);
                it = parked_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (RangedWaveBuffer* b : freed) b->dispose();

    std::uint64_t const actions = Editor::deleted_actions.load(std::memory_order_relaxed);
    if (actions != lastActions_) {
        lastActions_ = actions;
        Bank& bank = plugin_.editedBank();
        for (ProgramRef const& p : bank.programs) p->WaveMapper::gc();
        for (KRLib::Ref<WaveMatrix> const& m : bank.matrices) m->WaveMapper::gc();
    }
    // The waves of a state the host restored keep their samples in that
    // restore's buffers: the ones edits let go are freed here too, once no
    // voice reads them, not only at the host's next restore.
    Plugin::collect(quillostate_waves());
    return freed.size();
}

void WaveContextImpl::disposeAll() noexcept {
    std::unordered_map<RangedWaveBuffer*, std::uint32_t> all;
    {
        std::lock_guard hold(mutex_);
        all.swap(parked_);
    }
    for (auto const& [buffer, stamp] : all) buffer->dispose();
}

namespace {

constexpr std::string_view kPeaksExtension = ".reapeaks";

std::string beside(KRLib::URL const& url) {
    if (url.scheme() == "file") return KRLib::FS::Filename(url).path() + std::string(kPeaksExtension);
    return url.str() + std::string(kPeaksExtension);
}

std::string sha1_hex(std::string const& text) {
    KRLib::SHA1 digest;
    digest.input(text.data(), text.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest.bytes()) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

bool can_write(std::string const& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return bool(out);
}

// Newer by modification time; a missing file is never newer.
bool newer(std::string const& a, std::string const& b) {
    std::error_code ea, eb;
    auto const ta = std::filesystem::last_write_time(a, ea);
    if (ea) return false;
    auto const tb = std::filesystem::last_write_time(b, eb);
    return eb || ta > tb;
}

std::string in_folder(Settings const& settings, std::string const& near, bool create) {
    std::error_code ec;
    std::filesystem::path const folder(settings.peaksFolder);
    if (settings.peaksFolder.empty() || !std::filesystem::is_directory(folder, ec)) return near;
    std::string lower = near;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    std::string const digits = sha1_hex(lower);
    std::filesystem::path const sub = folder / digits.substr(0, 2);
    std::string const file = (sub / (digits + std::string(kPeaksExtension))).string();
    if (!create && newer(near, file)) return near;
    std::filesystem::create_directories(sub, ec);
    if (create) return can_write(file) ? file : near;
    return file;
}

} // namespace

std::string peaks_path(Settings const& settings, KRLib::URL const& url, bool create) {
    std::string const near = beside(url);
    std::string const path = [&] {
        switch (settings.peaksInFolder.value()) {
        case 0: // "Never"
            return near;
        case 1: // "When write protected"
            if (url.scheme() == "file" && create && can_write(near)) return near;
            return in_folder(settings, near, create);
        default: // "Always"
            return in_folder(settings, near, create);
        }
    }();
    // A wave inside a SoundFont has no folder of its own: its name beside
    // is no path, and as one would land in whatever folder the host runs in.
    if (path == near && url.scheme() != "file") return {};
    return path;
}

std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks(Settings const& settings, Bank const& bank, KRLib::URL const& url) {
    std::string const path = peaks_path(settings, url, false);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        try {
            auto read = std::make_shared<ZEZuvu::Wave::ReaPeaks>(KRLib::FS::File(KRLib::FS::Filename(path)));
            // A wave changed outside the sampler keeps its cache's name: a
            // cache made from the file as it was draws other audio.
            if (url.scheme() != "file" || read->matches(KRLib::FS::FileInfo(KRLib::FS::Filename(url).path())))
                return read;
        } catch (std::exception const&) {
            // Unreadable: the wave's own peaks serve.
        }
    }
    for (KRLib::Ref<Wave> const& w : bank.waves) {
        if (w->url == url) return w->peaks();
    }
    return nullptr;
}

void LogRing::onLog(KRLib::Logger::Record const& record) {
    if (record.level <= KRLib::Logger::WARN) return;
    std::lock_guard hold(mutex_);
    incoming_.push_back({record.level, record.message});
    while (incoming_.size() > Lines) incoming_.pop_front();
    newLines_ = true;
}

void LogRing::idle() {
    std::deque<Line> lines;
    {
        std::lock_guard hold(mutex_);
        if (!newLines_) return;
        newLines_ = false;
        lines.swap(incoming_);
    }
    if (lines.empty()) return;
    while (!shown_.empty() && shown_.size() + lines.size() > Lines) shown_.pop_front();
    for (Line& l : lines) shown_.push_back(std::move(l));
    changed_ = true;
}

std::optional<std::string> LogRing::logs() {
    if (!changed_) return std::nullopt;
    changed_ = false;
    std::string text;
    for (Line const& l : shown_) {
        text += '[';
        text += KRLib::Logger::name(l.level);
        text += "] ";
        text += l.message;
        text += '\n';
    }
    return text;
}

} // namespace QX::Ui
