#pragma once
// What a program or wave matrix remembers of the waves it was loaded with,
// so that a wave can tell whether it changed since. Copies of a program or
// matrix share one record.
#include <unordered_map>

#include "foundation/ref.h"
#include "plugin/wave/wavedata.h"

namespace QX {

class Wave;

class WaveMapper {
public:
    class Impl;

    WaveMapper();
    WaveMapper(const WaveMapper& o);
    WaveMapper& operator=(const WaveMapper& o);
    virtual ~WaveMapper();

    // Replaces an earlier record of the wave.
    void map_info(const Wave& wave, const ZEZuvu::Wave::DataInfo& info);
    // The description the current mapper of the thread recorded for the
    // wave, else the fallback. Valid until the mapper's record changes.
    static const ZEZuvu::Wave::Info& mapped_info(const Wave& wave, const ZEZuvu::Wave::Info& fallback);
    // Forgets the waves that no longer exist.
    void gc();
    std::size_t recorded() const;
    bool shares(const WaveMapper& o) const noexcept { return impl_ == o.impl_; }

    // Makes a mapper the thread's current one for its lifetime, also when
    // the check it brackets ends by an exception.
    class Current {
    public:
        explicit Current(const WaveMapper* mapper) noexcept;
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        const WaveMapper* previous_;
    };

    // The thread's current mapper, empty by default.
    static const WaveMapper* current() noexcept;

private:
    KRLib::Ref<Impl> impl_;
};

class WaveMapper::Impl : public KRLib::RefCounted {
public:
    void map_info(const Wave& wave, const ZEZuvu::Wave::DataInfo& info);
    const ZEZuvu::Wave::Info& mapped_info(const Wave& wave, const ZEZuvu::Wave::Info& fallback);
    void gc();
    std::size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        KRLib::WeakRef<Wave> wave;
        ZEZuvu::Wave::DataInfo info;
    };
    std::unordered_map<const Wave*, Entry> entries_;
};

} // namespace QX
