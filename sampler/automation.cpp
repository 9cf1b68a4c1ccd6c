/*
 * Routes normalized values from the host and from MIDI controllers to the parameters bound to them
 * in the current performance's tables. `value` and `controller` look up their number, write each
 * bound parameter and move the poll counter; `value` also stores a bent copy for the voices. Both
 * report the event to `catchEvent`, which only records it, and `onIdle` later takes it and runs
 * the learn callback. Once a plug-in is attached, tables and learn state are reached under its
 * `processLock`. `map`, `listen` and `stop` finish with `mapped`, which switches the idle task on
 * or off to suit the new state.
 */
#include "sampler/automation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "sampler/performance.h"
#include "sampler/plugin.h"

namespace QX {

namespace automation_detail {

void checkIndex(int i, int size) {
    if (i < 0 || i >= size) throw std::out_of_range("Automation index outside 0.." + std::to_string(size - 1) + ": " + std::to_string(i));
}

// A controller event passes a slot filter when the filter holds for every
// slot, or its slot is in the performance, still plays the program the
// binding was made for and listens on the event's channel.
bool passes(const Performance& p, const SlotFilter& f, ZEZuvu::Midi::Channel channel) noexcept {
    if (f.slot == NoSlot) return true;
    for (const ProgramSlotRef& slot : p.slots) {
        if (!(slot->uuid == f.slot)) continue;
        // Programs are compared by address, so another program object with equal contents does not
        // pass.
        if (f.program && f.program.get() != slot->program.get()) return false;
        return slot->channel == ZEZuvu::Midi::Omni || slot->channel == channel;
    }
    return false;
}

bool passes(const Performance& p, const ControllerFilter& filter, ZEZuvu::Midi::Channel channel) noexcept {
    if (const auto* c = std::get_if<ZEZuvu::Midi::Channel>(&filter))
        return *c == ZEZuvu::Midi::Omni || *c == channel;
    return passes(p, std::get<SlotFilter>(filter), channel);
}

} // namespace automation_detail


// The clamp keeps every index below `size_` inside the fixed array `values_`. The idle task starts
// enabled; `attach` then lets `mapped` decide.
Automation::Automation(int size) : size_(std::clamp(size, 0, kHostParameters)) { enableIdle(); }

Automation::~Automation() = default;

void Automation::attach(Plugin& plugin) {
    using namespace automation_detail;
    plugin_ = &plugin;
    mapped();
}

// Null stands for no engine, no current performance or an inactive one, and callers treat these
// alike. The pointer is for use while the plug-in lock is held.
Performance* Automation::performance() const {
    using namespace automation_detail;
    if (!plugin_) return nullptr;
    Performance* p = plugin_->bank().current.get();
    return p && p->active() ? p : nullptr;
}

// Gives 0 for an index the bank has no offset for, which `value` and its inverse take as no bend.
float Automation::offset(int index) const {
    using namespace automation_detail;
    if (!plugin_ || index < 0 || std::size_t(index) >= plugin_->bank().automationOffsets.size()) return 0;
    return plugin_->bank().automationOffsets[std::size_t(index)];
}

void Automation::map(const mapping_key& key, int index, KRLib::Ref<ZEZuvu::Parameter> parameter) {
    using namespace automation_detail;
    // Checked only when binding, so a key can be unbound with any index.
    if (parameter) checkIndex(index, size_);
    if (!plugin_) return;
    {
        std::lock_guard lock(plugin_->processLock);
        Performance* p = performance();
        if (!p) return;
        // The old index must be read before the table changes, since `map` on the table replaces
        // it. Moving a key from 5 to 9 clears the registration at 5 and then registers 9.
        const auto old = p->automation.byKey.find(key);
        if (old != p->automation.byKey.end() && old->second != index && old->second >= 0 && old->second < size_)
            plugin_->registerAutomation(old->second, {});
        // Has to precede the table's `map`, which moves `parameter` away.
        if (index >= 0 && index < size_) plugin_->registerAutomation(index, parameter);
        p->automation.map(key, index, std::move(parameter));
    }
    mapped();
}

void Automation::map(const mapping_key& key, int controller, KRLib::Ref<ZEZuvu::Parameter> parameter,
                     ControllerFilter filter) {
    // Checked even when unbinding, unlike the host index above; it also makes the cast to 8 bits
    // below lossless.
    if (controller < 0 || controller >= kControllers)
        throw std::out_of_range("MIDI controller outside 0..127: " + std::to_string(controller));
    if (!plugin_) return;
    {
        std::lock_guard lock(plugin_->processLock);
        Performance* p = performance();
        if (!p) return;
        p->controllers.map(key, std::uint8_t(controller), std::move(parameter), std::move(filter));
    }
    mapped();
}

std::optional<int> Automation::parameter(const mapping_key& key) const {
    using namespace automation_detail;
    if (!plugin_) return std::nullopt;
    std::lock_guard lock(plugin_->processLock);
    const Performance* p = performance();
    if (!p) return std::nullopt;
    if (auto it = p->automation.byKey.find(key); it != p->automation.byKey.end()) return it->second;
    return std::nullopt;
}

KRLib::Ref<ZEZuvu::Parameter> Automation::parameter(int index) const {
    using namespace automation_detail;
    if (!plugin_ || index < 0 || index >= size_) return {};
    std::lock_guard lock(plugin_->processLock);
    const Performance* p = performance();
    if (!p) return {};
    if (auto it = p->automation.byControl.find(index); it != p->automation.byControl.end()) return std::get<1>(it->second);
    return {};
}

std::vector<KRLib::Ref<ZEZuvu::Parameter>> Automation::parameters() const {
    using namespace automation_detail;
    // Has `size_` entries even without a plug-in or performance; an index with no binding stays
    // null. Where several keys share an index, the first one met fills the entry.
    std::vector<KRLib::Ref<ZEZuvu::Parameter>> out(static_cast<std::size_t>(size_));
    if (!plugin_) return out;
    std::lock_guard lock(plugin_->processLock);
    const Performance* p = performance();
    if (!p) return out;
    for (const auto& [index, binding] : p->automation.byControl)
        if (index >= 0 && index < size_ && !out[std::size_t(index)]) out[std::size_t(index)] = std::get<1>(binding);
    return out;
}

void Automation::value(int index, double x) {
    using namespace automation_detail;
    checkIndex(index, size_);
    // A NaN from the host moves nothing: the targets keep their values as
    // every parameter does, and so does the automation value beside them.
    if (std::isnan(x)) return;
    const double c = offset(index);
    double s = std::clamp(x, 0.0, 1.0);
    // Bends 0..1 into -1..1 with the offset as zero. For an offset of 0.25, 0.625 gives 0.5, 0.25
    // gives 0, 0.125 gives -0.5 and 0 gives -1. At an offset of 1 the first branch is not reached,
    // so nothing is divided by zero.
    if (c > 0) {
        if (s > c) s = std::clamp((s - c) / (1 - c), 0.0, 1.0);
        else s = std::max(s / c, 0.0) - 1;
    }
    values_[std::size_t(index)].store(float(s), std::memory_order_relaxed);
    if (!plugin_) return;
    std::lock_guard lock(plugin_->processLock);
    // Comes before the performance is looked up, so learning works with no active performance and
    // for an unbound index. The `int` marks it as a host index.
    catchEvent(index);
    Performance* p = performance();
    if (!p) return;
    auto [first, last] = p->automation.byControl.equal_range(index);
    if (first == last) return;
    // Bound parameters get the host's own x; the bend is only for the stored automation value.
    for (auto it = first; it != last; ++it)
        if (const auto& param = std::get<1>(it->second)) param->normalized(x);
    poller_.changed();
}

// Uses the offset of the moment, so the same stored value reads differently after the offset
// changes. With 0.25, a stored -0.5 gives 0.25 * 0.5 = 0.125.
double Automation::unregisteredParameterValue(int index) const {
    using namespace automation_detail;
    if (index < 0 || index >= size_) return 0;
    const double s = values_[std::size_t(index)].load(std::memory_order_relaxed);
    const double c = offset(index);
    if (c <= 0) return s;
    // The inverse of `value`'s bend, so a value set reads back as it was.
    const double x = s > 0 ? c + s * (1 - c) : c * (s + 1);
    return std::clamp(x, 0.0, 1.0);
}

// The pointer stays good for as long as this object lives, since the array is a member and never
// moves within it.
const std::atomic<float>* Automation::value_at(int i) const {
    using namespace automation_detail;
    checkIndex(i, size_);
    return &values_[std::size_t(i)];
}

// The first event wins: controller 7 followed by 11 before the next idle tick leaves 7. The
// callback is not run here, because this may be the render thread with the lock held.
void Automation::catchEvent(Learned event) noexcept {
    using namespace automation_detail;
    if (learning_ && !learned_) learned_ = event;
}

void Automation::controller(const ZEZuvu::MidiEvent& event) noexcept {
    using namespace automation_detail;
    const int number = event.data1 & 0x7F;
    const ZEZuvu::Midi::Channel channel = event.channel();
    // Full travel maps to exactly 1, as 127 / 127; 64 gives about 0.504.
    const double x = double(float(event.data2 & 0x7F) / 127.0f);
    // The 8-bit type selects the controller alternative of `Learned`; an `int` would read as a
    // host index.
    catchEvent(std::uint8_t(number));
    Performance* p = performance();
    if (!p) return;
    auto [first, last] = p->controllers.byControl.equal_range(std::uint8_t(number));
    if (first == last) return;
    for (auto it = first; it != last; ++it) {
        const auto& [key, param, filter] = it->second;
        if (param && passes(*p, filter, channel)) param->normalized(x);
    }
    poller_.changed();
}

void Automation::listen(LearnCallback callback, std::optional<mapping_key> key, const void* owner) {
    using namespace automation_detail;
    // Declared outside the locked block so that the old callback, and whatever it captured, is
    // destroyed after the lock is released.
    LearnCallback dropped;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (plugin_) lock = std::unique_lock(plugin_->processLock);
        dropped = std::exchange(learnCallback_, std::move(callback));
        learning_ = bool(learnCallback_);
        learnKey_ = key;
        learnOwner_ = learning_ ? owner : nullptr;
        // Discards an event caught for the previous listener, so the new callback cannot receive
        // it.
        learned_.reset();
    }
    mapped();
}

std::optional<mapping_key> Automation::listening() const {
    using namespace automation_detail;
    std::unique_lock<std::recursive_mutex> lock;
    if (plugin_) lock = std::unique_lock(plugin_->processLock);
    return learning_ ? learnKey_ : std::nullopt;
}

void Automation::stop() {
    using namespace automation_detail;
    LearnCallback dropped;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (plugin_) lock = std::unique_lock(plugin_->processLock);
        if (!learning_) return;
        dropped = std::move(learnCallback_);
        // A moved-from `std::function` has an unspecified value, so it is emptied explicitly.
        learnCallback_ = nullptr;
        learning_ = false;
        learnKey_.reset();
        learnOwner_ = nullptr;
        learned_.reset();
    }
    mapped();
}

void Automation::stop(const void* owner) {
    using namespace automation_detail;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (plugin_) lock = std::unique_lock(plugin_->processLock);
        // The lock is released before `stop()` takes it again; in between, `listen` cannot change
        // the owner, as it runs on this same main thread.
        if (!owner || !learning_ || learnOwner_ != owner) return;
    }
    stop();
}

void Automation::mapped() {
    using namespace automation_detail;
    bool any = false;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (plugin_) lock = std::unique_lock(plugin_->processLock);
        const Performance* p = performance();
        any = learning_ || (p && (!p->automation.empty() || !p->controllers.empty()));
    }
    if (any) enableIdle();
    else disableIdle();
}

void Automation::onIdle() {
    using namespace automation_detail;
    Learned event;
    LearnCallback callback;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (plugin_) lock = std::unique_lock(plugin_->processLock);
        if (!learning_ || !learned_) return;
        event = *learned_;
        learned_.reset();
        // Everything is taken out and learning switched off before the call, so the callback runs
        // once, without this lock, and may call `listen` again. `learnKey_` can stay behind
        // because `listening` ignores it while learning is off.
        callback = std::move(learnCallback_);
        learnCallback_ = nullptr;
        learning_ = false;
        learnOwner_ = nullptr;
    }
    if (callback) callback(event);
}

} // namespace QX
