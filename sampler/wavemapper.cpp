/*
 * Records wave descriptions by the wave's address, in a table that copies of a mapper share, and
 * looks them up through a thread-local pointer to the current mapper. A Current object sets that
 * pointer and restores the previous one when it ends, so nested scopes must end in reverse order.
 * Without a current mapper or a live entry, the caller's fallback comes back.
 */
#include "sampler/wavemapper.h"

#include "sampler/wave.h"

namespace QX {

namespace wavemapper_detail {
thread_local const WaveMapper* wave_mapper = nullptr;
} // namespace wavemapper_detail

using wavemapper_detail::wave_mapper;

WaveMapper::Current::Current(const WaveMapper* mapper) noexcept : previous_(wave_mapper) { wave_mapper = mapper; }
WaveMapper::Current::~Current() { wave_mapper = previous_; }
const WaveMapper* WaveMapper::current() noexcept { return wave_mapper; }

WaveMapper::WaveMapper() : impl_(KRLib::make_ref<Impl>()) {}
WaveMapper::WaveMapper(const WaveMapper& o) = default;
WaveMapper& WaveMapper::operator=(const WaveMapper& o) = default;
WaveMapper::~WaveMapper() = default;

void WaveMapper::map_info(const Wave& wave, const ZEZuvu::Wave::DataInfo& info) { impl_->map_info(wave, info); }

const ZEZuvu::Wave::Info& WaveMapper::mapped_info(const Wave& wave, const ZEZuvu::Wave::Info& fallback) {
    if (!wave_mapper) return fallback;
    return wave_mapper->impl_->mapped_info(wave, fallback);
}

void WaveMapper::gc() { impl_->gc(); }

std::size_t WaveMapper::recorded() const { return impl_->size(); }

void WaveMapper::Impl::map_info(const Wave& wave, const ZEZuvu::Wave::DataInfo& info) {
    entries_.insert_or_assign(&wave, Entry{KRLib::WeakRef<Wave>(const_cast<Wave*>(&wave)), info});
}

const ZEZuvu::Wave::Info& WaveMapper::Impl::mapped_info(const Wave& wave, const ZEZuvu::Wave::Info& fallback) {
    auto it = entries_.find(&wave);
    if (it == entries_.end()) return fallback;
    // A new wave can be allocated at the address of a dead one, so an expired entry must not
    // answer for it.
    if (it->second.wave.expired()) {
        entries_.erase(it);
        return fallback;
    }
    return it->second.info;
}

void WaveMapper::Impl::gc() {
    std::erase_if(entries_, [](const auto& e) { return e.second.wave.expired(); });
}

} // namespace QX
