/*
 * Moves wave data from files to the render thread through ring buffers that one worker thread
 * fills. trigger takes a record from the free pool and leaves a Trigger in the pending list; run
 * gives it to a Reader and refills the active readers pass after pass. fill answers at once when
 * the ring holds enough, otherwise it parks the record in waiting with a target, and poll settles
 * it when the worker reports data or the deadline passes. The free pool and waiting belong to the
 * render thread, and pending, retired and workPending to triggerMutex; records and readers are
 * shared through atomics.
 */
#include "plugin/wave/streamer.h"

#include <algorithm>
#include <stdexcept>

#include "plugin/wave/streamreader.h"

namespace ZEZuvu::Wave {

using KRLib::Async::Deadline;
using KRLib::Async::Future;

// The lists get their full capacity here so that later appends do not allocate on the render
// thread. Records and readers are held by pointer, so their addresses stay fixed while the pools
// pass them around.
Streamer::Impl::Impl(unsigned n, std::uint32_t s) : size(s), count(n) {
    records.reserve(n);
    freePool.reserve(n);
    waiting.reserve(n);
    readerStore.reserve(n);
    readerPool.reserve(n);
    pending.reserve(n);
    retired.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        records.push_back(std::make_unique<BufferRecord>());
        records.back()->owner = this;
        freePool.push_back(records.back().get());
    }
    for (unsigned i = 0; i < n; ++i) {
        readerStore.push_back(std::make_unique<Reader>(*this, s));
        readerPool.push_back(readerStore.back().get());
    }
    for (auto& c : crossfade) c.assign(s, 0.0f);
    // Started last, because run uses the pools and lists at once.
    worker = std::thread([this] { run(); });
}

// The wake is needed after setting quit: a worker without active streams sleeps with no timeout
// and would never see the flag, and join would hang.
Streamer::Impl::~Impl() {
    quit.store(true, std::memory_order_release);
    wake();
    if (worker.joinable()) worker.join();
}

// The flag is set under the mutex so that a worker that has just tested it and is about to sleep
// cannot miss the wake-up.
void Streamer::Impl::wake() {
    {
        std::lock_guard<std::mutex> hold(triggerMutex);
        workPending = true;
    }
    work.notify_one();
}

// One pass collects new triggers and released readers, refills the active streams, reports to the
// render thread and sleeps. active, taken and gone are used by this thread alone.
void Streamer::Impl::run() {
    KRLib::Async::IO::IOPollQueue queue;
    KRLib::Async::Scheduler scheduler(queue);
    KRLib::Async::Scheduler::Enable current(scheduler);
    std::vector<Reader*> active;
    active.reserve(count);
    std::vector<Trigger> taken;
    taken.reserve(count);
    std::vector<std::shared_ptr<Stream>> gone;
    gone.reserve(count);
    while (!quit.load(std::memory_order_acquire)) {
        notifications.store(0, std::memory_order_relaxed);
        {
            // Swapping keeps the lock short. taken and gone are empty at this point and have their
            // capacity reserved, so the render thread gets back empty lists it can append to
            // without allocating.
            std::lock_guard<std::mutex> hold(triggerMutex);
            std::swap(pending, taken);
            std::swap(retired, gone);
        }
        // Streams dropped here may close their files, so this happens after the mutex is released.
        gone.clear();
        // Runs before the triggers are handed out. A buffer's old reader is marked released before
        // the render thread can queue its next trigger, so by now that reader can be returned to
        // the pool and used again.
        std::erase_if(active, [this](Reader* r) {
            if (!r->released.load(std::memory_order_acquire)) return false;
            readerPool.push_back(r);
            return true;
        });
        for (Trigger& t : taken) {
            // A reader that already serves this record is reused, so a buffer does not end up with
            // two active readers.
            auto it = std::find_if(active.begin(), active.end(), [&](Reader* r) { return r->record() == t.buffer; });
            Reader* reader = nullptr;
            if (it != active.end()) {
                reader = *it;
            } else if (!readerPool.empty()) {
                reader = readerPool.back();
                readerPool.pop_back();
                active.push_back(reader);
            }
            if (reader) reader->trigger(std::move(t));
        }
        taken.clear();
        // Failures are handled per reader, so one unreadable stream does not stop the refill of
        // the others.
        auto pass = KRLib::Async::parallel_for_each(active, [](Reader* r) {
            return r->refill().then_wrapped([r](Future<>&& done) {
                if (done.failed()) {
                    done.get_exception();
                    r->fail();
                }
            });
        });
        scheduler.run(Deadline{});
        (void)pass.available();
        // dataReady is set once for the whole pass, however many readers had news, and poll then
        // checks all waiting records itself.
        if (notifications.load(std::memory_order_relaxed) != 0) {
            {
                std::lock_guard<std::mutex> hold(dataMutex);
                dataReady = true;
            }
            data.notify_all();
        }
        if (quit.load(std::memory_order_acquire)) break;
        std::unique_lock<std::mutex> lock(triggerMutex);
        // With no stream to refill there is nothing to look at until a
        // trigger comes: an instance at rest keeps this thread asleep.
        if (active.empty()) work.wait(lock, [this] { return workPending; });
        else if (!workPending) work.wait_for(lock, waitInterval, [this] { return workPending; });
        workPending = false;
    }
}

// Returns a record to the free pool on the render thread. It must leave waiting first, or settle
// would go on looking at a free record. The reader is only marked released; the worker moves it
// back to its own pool in run. The new generation makes the number in a Trigger still under way
// differ from the record's.
void Streamer::Impl::recycle(BufferRecord* record) noexcept {
    record->promise.reset();
    std::erase(waiting, record);
    Reader* reader = record->reader.exchange(nullptr, std::memory_order_acq_rel);
    record->generation.fetch_add(1, std::memory_order_release);
    record->baseStart = 0;
    record->padding = 0;
    record->target.store(0, std::memory_order_release);
    record->channels = 0;
    record->starved = false;
    freePool.push_back(record);
    if (reader) {
        reader->released.store(true, std::memory_order_release);
        try {
            wake();
        } catch (...) {
            // A failing mutex leaves the worker to its 10 ms wake-up.
        }
    }
}

// Settles one waiting record if it can, and returns whether it may leave the waiting list. With a
// target of 1256, a ring end of 1200 keeps it waiting and 1300 settles it. An ended stream settles
// at any fill level, because no more frames will come.
bool Streamer::Impl::process(BufferRecord& record) {
    Reader* reader = record.reader.load(std::memory_order_acquire);
    if (!reader) return false;
    const bool ended = reader->ended.load(std::memory_order_acquire);
    const std::uint32_t target = record.target.load(std::memory_order_relaxed);
    if (!ended && (target == 0 || reader->ring().end.load(std::memory_order_acquire) < target)) return false;
    record.target.store(0, std::memory_order_relaxed);
    if (record.promise) {
        // The promise leaves the record before it is fulfilled, since fill refuses a record that
        // still holds one.
        auto promise = std::move(*record.promise);
        record.promise.reset();
        promise.set_value(&reader->ring(), ended);
    }
    return true;
}

// Gives up on everything still waiting. Consumers get the ring as it stands, or null if no reader
// has taken the buffer up, and the false says that the stream itself has not ended.
void Streamer::Impl::starve() noexcept {
    for (BufferRecord* record : waiting) {
        record->target.store(0, std::memory_order_relaxed);
        record->starved = true;
        if (!record->promise) continue;
        Reader* reader = record->reader.load(std::memory_order_acquire);
        auto promise = std::move(*record->promise);
        record->promise.reset();
        promise.set_value(reader ? &reader->ring() : nullptr, false);
    }
    waiting.clear();
}

bool Streamer::Impl::settle() {
    bool any = false;
    for (std::size_t i = 0; i < waiting.size();) {
        if (process(*waiting[i])) {
            // The last entry fills the gap and the index stays, so the moved record is tested
            // next: with A settled, A, B, C becomes C, B. The order of waiting carries no meaning.
            waiting[i] = waiting.back();
            waiting.pop_back();
            any = true;
        } else {
            ++i;
        }
    }
    return any;
}

// Returns true when there was progress: something happened in io, a record was settled, or the
// deadline starved the rest. A default Deadline means waiting without limit. Data reported between
// settle and the wait is not lost, because dataReady stays set and the wait returns at once.
bool Streamer::Impl::poll(Deadline deadline) {
    const bool a = io.poll(deadline);
    if (waiting.empty()) return a;
    for (;;) {
        if (settle() || a) return true;
        {
            std::unique_lock<std::mutex> lock(dataMutex);
            auto ready = [this] { return dataReady; };
            if (deadline == Deadline{}) {
                data.wait(lock, ready);
            } else if (!data.wait_until(lock, deadline, ready)) {
                // Promises are fulfilled without dataMutex, which the worker needs to report its
                // next data.
                lock.unlock();
                // The render thread waits no longer: what arrived in the
                // meantime is taken as usual, the rest plays short.
                settle();
                starve();
                return true;
            }
            // Cleared here, so the next wait sleeps until the worker's next
            // notification instead of spinning.
            dataReady = false;
        }
        if (waiting.empty()) return false;
    }
}

Streamer::Streamer(unsigned count, std::uint32_t size) : impl_(std::make_unique<Impl>(count, size)) {}

Streamer::~Streamer() = default;

// Used by trigger and by Buffer::loop, so a loop changed during playback obeys the same rules as
// the one at the start. For a range of 0 to 1000, a forward loop of 200 to 1200 becomes no loop.
LoopBase Streamer::adjustLoop(const LoopBase& loop, Range range, bool reverse) noexcept {
    LoopBase none;
    // A loop without frames would end the stream where its bounds meet, and
    // one reaching out of the range would read past the range's bounds: each
    // plays as no loop, as a note started with it does.
    const bool looping =
        loop.mode == LoopBase::Forward || loop.mode == LoopBase::Backward || loop.mode == LoopBase::Bidirectional;
    if (looping && (loop.end <= loop.start || loop.start < range.start || loop.end > range.end)) return none;
    // Modes other than the three above are tested only here, for lying on the right side of the
    // range's edge.
    if (!reverse) return range.start < loop.end ? loop : none;
    if (!(range.end > loop.start)) return none;
    LoopBase l = loop;
    // The bounds stay as they are and only the direction is exchanged; Bidirectional is the same
    // both ways.
    if (l.mode == LoopBase::Forward) l.mode = LoopBase::Backward;
    else if (l.mode == LoopBase::Backward) l.mode = LoopBase::Forward;
    return l;
}

// Runs on the render thread. The checks come before a record is taken, so a throw or an empty
// range leaves the pool unchanged. An empty range gives an empty Buffer, whose fill reports the
// end at once.
Streamer::Buffer Streamer::trigger(Range range, const LoopBase& loop, std::shared_ptr<Stream> stream,
                                   std::uint32_t position, std::uint32_t padding, std::int32_t direction) {
    Impl& impl = *impl_;
    if (impl.freePool.empty()) throw std::out_of_range("No stream buffers available");
    if (range.start == range.end) return Buffer();
    if (!stream || stream->channels() < 1 || stream->channels() > 2)
        throw std::invalid_argument("Unsupported channel count");
    const bool reverse = direction < 0;
    const LoopBase adjusted = adjustLoop(loop, range, reverse);
    BufferRecord* record = impl.freePool.back();
    impl.freePool.pop_back();
    record->promise.reset();
    // Distance already covered from the edge where playback begins. For a range of 1000 to 5000,
    // position 1500 forward gives 500 and position 4000 in reverse gives 1000. fill counts from it
    // until a reader has taken over.
    if (!reverse) record->baseStart = position >= range.start ? position - range.start : 0;
    else record->baseStart = position <= range.end ? range.end - position : 0;
    record->padding = padding;
    record->target.store(0, std::memory_order_relaxed);
    record->channels = stream->channels();
    record->reader.store(nullptr, std::memory_order_release);
    record->range = range;
    record->reverse = reverse;
    // The trigger carries the number the record has from now on; a later discard raises it again.
    const std::uint32_t generation = record->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    Trigger next{std::move(stream), record, adjusted, range, position, padding, reverse ? -1 : 1, generation};
    {
        std::lock_guard<std::mutex> hold(impl.triggerMutex);
        // A buffer discarded and triggered again before the worker came
        // round replaces its stale trigger, so the list holds at most one
        // trigger per buffer and never outgrows what it reserved, however
        // long the worker is kept from running.
        auto stale = std::find_if(impl.pending.begin(), impl.pending.end(),
                                  [record](const Trigger& t) { return t.buffer == record; });
        if (stale == impl.pending.end()) {
            impl.pending.push_back(std::move(next));
        } else {
            // The stale trigger's stream goes to the worker too, unless
            // the new one holds it as well: it may be the stream's last
            // owner, and closing a file is no work for this thread.
            if (stale->stream != next.stream && impl.retired.size() < impl.retired.capacity())
                impl.retired.push_back(std::move(stale->stream));
            *stale = std::move(next);
        }
        impl.workPending = true;
    }
    impl.work.notify_one();
    return Buffer(record);
}

bool Streamer::poll(Deadline deadline) { return impl_->poll(deadline); }

std::size_t Streamer::available() const noexcept { return impl_->freePool.size(); }

std::uint64_t Streamer::underruns() const noexcept { return impl_->underruns.load(std::memory_order_relaxed); }

void Streamer::attach(Op& op) { impl_->io.attach(op); }

// The buffer held so far goes back to the pool first. Without the self test, moving a buffer onto
// itself would discard it.
Streamer::Buffer& Streamer::Buffer::operator=(Buffer&& o) noexcept {
    if (this != &o) {
        discard();
        record_ = o.record_;
        o.record_ = nullptr;
    }
    return *this;
}

// The returned future is ready at once for an empty buffer, an ended stream or enough frames;
// otherwise poll completes it. The request must stay below maxFrames: with a size of 8192 and a
// padding of 64, 8127 is accepted and 8128 throws.
Future<StreamBuffer*, bool> Streamer::Buffer::fill(std::uint32_t frames) {
    if (!record_) return KRLib::Async::make_ready_future<StreamBuffer*, bool>(nullptr, true);
    if (frames >= maxFrames()) throw std::invalid_argument("size");
    record_->starved = false;
    Reader* reader = record_->reader.load(std::memory_order_acquire);
    if (reader) {
        const bool ended = reader->ended.load(std::memory_order_acquire);
        StreamBuffer& ring = reader->ring();
        const std::uint32_t available =
            ring.end.load(std::memory_order_acquire) - ring.start.load(std::memory_order_relaxed);
        if (available >= frames || ended) return KRLib::Async::make_ready_future<StreamBuffer*, bool>(&ring, ended);
    }
    // Only one request per buffer may be open. This keeps a record from entering waiting twice, so
    // the list stays within its reserved capacity.
    if (record_->promise) throw std::runtime_error("Already waiting?");
    const std::uint64_t base = reader ? reader->ring().start.load(std::memory_order_relaxed) : record_->baseStart;
    // 0 means no target, which nobody would ever meet or notify: a request
    // for nothing at ring position 0 waits for the first frame instead.
    record_->target.store(static_cast<std::uint32_t>(std::clamp<std::uint64_t>(base + frames, 1, 0xFFFFFFFFu)),
                          std::memory_order_release);
    record_->promise.emplace();
    auto future = record_->promise->get_future();
    record_->owner->waiting.push_back(record_);
    // Comes last, so the target is in place before the worker is woken for it.
    record_->owner->wake();
    return future;
}

bool Streamer::Buffer::starved() const noexcept { return record_ && record_->starved; }

void Streamer::Buffer::underrun() noexcept {
    // Relaxed is enough, as the count orders no other data.
    if (record_) record_->owner->underruns.fetch_add(1, std::memory_order_relaxed);
}

// The flag passes pendingLoop from one side to the other: it is written only while the flag is
// clear and published by setting it. Before a reader exists, or while an earlier change is still
// pending, the call has no effect.
void Streamer::Buffer::loop(const LoopBase& loop) {
    if (!record_) return;
    Reader* reader = record_->reader.load(std::memory_order_acquire);
    if (!reader || reader->pendingFlag.load(std::memory_order_acquire)) return;
    reader->pendingLoop = adjustLoop(loop, record_->range, record_->reverse);
    reader->pendingFlag.store(true, std::memory_order_release);
}

// Clearing record_ makes a second call harmless, which matters because the destructor also calls
// this; a record must enter the free pool only once.
void Streamer::Buffer::discard() noexcept {
    if (!record_) return;
    record_->owner->recycle(record_);
    record_ = nullptr;
}

std::uint32_t Streamer::Buffer::size() const noexcept { return record_ ? record_->owner->size : 0; }

std::uint32_t Streamer::Buffer::padding() const noexcept { return record_ ? record_->padding : 0; }

// Gives 0 as long as no reader has taken the buffer up, which looks the same as wave frame 0.
std::uint32_t Streamer::Buffer::samplePos(std::uint32_t ringPosition) const noexcept {
    if (!record_) return 0;
    Reader* reader = record_->reader.load(std::memory_order_acquire);
    return reader ? reader->find(ringPosition) : 0;
}

} // namespace ZEZuvu::Wave
