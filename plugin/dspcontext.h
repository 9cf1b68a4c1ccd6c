#pragma once
// The processing context of one plug-in instance: sample rate and its ratios,
// block size, the musical position and transport of the current block, and
// pools of zeroed work buffers sized to the block. DSP objects read it on the
// render thread; only the plug-in base and the host adapter write it.
#include <cstddef>
#include <memory>
#include <vector>

namespace ZEZuvu {

template <typename T>
class TempBuffers {
public:
    TempBuffers() = default;
    TempBuffers(std::size_t count, std::size_t frames) : frames_(frames) {
        arrays_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) arrays_.push_back(std::make_unique<T[]>(frames));
    }

    std::size_t size() const { return arrays_.size(); }
    std::size_t frames() const { return frames_; }
    T* operator[](std::size_t i) const { return arrays_[i].get(); }

private:
    std::vector<std::unique_ptr<T[]>> arrays_;
    std::size_t frames_ = 0;
};

struct DSPContext {
    static constexpr double ReferenceRate = 44100;

    DSPContext(std::size_t floatBuffers, std::size_t doubleBuffers)
        : floatWork(floatBuffers, 0), doubleWork(doubleBuffers, 0) {}

    // Rebuilds both pools when the size changes; a failed allocation keeps the old pools.
    void update_blocksize(int frames);

    int blocksize = 0;
    double framePosition = 0;
    double beatPosition = 0;
    double samplerate = ReferenceRate;
    double period = 1 / ReferenceRate;
    double ratioToRate = 1;   // 44100 / sample rate
    double ratioFromRate = 1; // sample rate / 44100
    double tempo = 120;
    double hostFramePosition = 0;
    double hostBeatPosition = 0;
    double barStart = 0;
    double cycleStart = 0;
    double cycleEnd = 0;
    int numerator = 4;
    int denominator = 4;
    bool playing = false;
    bool cycling = false;
    bool recording = false;
    TempBuffers<float> floatWork;
    TempBuffers<double> doubleWork;
};

} // namespace ZEZuvu
