/*
 * Moves bytes between callers and a source or sink through one buffer, whose place in the stream
 * is base_. On input, reads and seeks are served from the buffered window where possible, and
 * otherwise reach the virtual do_read and do_seek with the source standing at base_ + fill_. On
 * output, bytes gather in the buffer until flush passes them through sink to do_write, which must
 * happen before any seek. Reader adds exactness on top, turning short reads into exceptions.
 */
#include "foundation/stream.h"

#include <algorithm>
#include <ios>
#include <stdexcept>
#include <system_error>

namespace KRLib::IO {

// ---- InStream

InStream::~InStream() {
    if (owns_buffer_) delete[] buffer_;
}

// Serves what the inline read cannot. It loops because do_read may deliver less than asked; only a
// result of 0 means the end. With a capacity of 4096, 100 bytes unread and n = 5000, it copies
// 100, asks for the missing 4900 directly, and fetches any later remainder of up to 4096 through
// the buffer.
std::uint64_t InStream::read0(void* dst, std::uint64_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    std::uint64_t delivered = 0;
    if (eos_) return 0;
    std::int64_t unread = fill_ - cursor_;
    if (unread > 0) {
        std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(unread), n);
        std::memcpy(out, buffer_ + cursor_, k);
        cursor_ += static_cast<std::int64_t>(k);
        delivered = k;
    }
    while (delivered < n && !eos_) {
        std::uint64_t missing = n - delivered;
        if (missing > static_cast<std::uint64_t>(capacity_)) {
            // Large requests go straight into the caller's memory.
            base_ += fill_;
            cursor_ = fill_ = 0;
            std::uint64_t got = do_read(out + delivered, missing);
            // Limits the count to the request, so delivered cannot pass n.
            if (got > missing) got = missing;
            base_ += static_cast<std::int64_t>(got);
            delivered += got;
            if (got == 0) eos_ = true;
        } else {
            std::int64_t old_fill = fill_;
            base_ += fill_;
            cursor_ = fill_ = 0;
            std::uint64_t got = do_read(buffer_, static_cast<std::uint64_t>(capacity_));
            if (got > static_cast<std::uint64_t>(capacity_)) got = static_cast<std::uint64_t>(capacity_);
            if (got == 0) {
                // Nothing was written over the old bytes: keep them, so a
                // seek back into them needs no call to the source.
                base_ -= old_fill;
                cursor_ = fill_ = old_fill;
                eos_ = true;
                break;
            }
            fill_ = static_cast<std::int64_t>(got);
            std::uint64_t k = std::min<std::uint64_t>(missing, got);
            std::memcpy(out + delivered, buffer_, k);
            cursor_ = static_cast<std::int64_t>(k);
            delivered += k;
        }
    }
    return delivered;
}

bool InStream::refill() {
    // Unread bytes are skipped, not kept: the position moves to the end of the old window even
    // when the function then returns false.
    base_ += fill_;
    cursor_ = fill_ = 0;
    if (eos_) return false;
    std::uint64_t got = do_read(buffer_, static_cast<std::uint64_t>(capacity_));
    if (got > static_cast<std::uint64_t>(capacity_)) got = static_cast<std::uint64_t>(capacity_);
    fill_ = static_cast<std::int64_t>(got);
    if (got == 0) eos_ = true;
    return got != 0;
}

std::int64_t InStream::seek(std::int64_t offset, Seek origin) {
    if (origin == Seek::Cur) {
        offset += base_ + cursor_;
        origin = Seek::Set;
    }
    if (origin == Seek::Set) {
        // The window is half open: with base_ 1000 and fill_ 200, offsets 1000 to 1199 only move
        // the cursor, while 1200 goes to the source unless the cursor is already there.
        if (offset >= base_ && offset < base_ + fill_) {
            cursor_ = offset - base_;
            eos_ = false;
            return base_ + cursor_;
        }
        if (offset == base_ + cursor_) return offset;
    }
    // Must come before do_seek, because ByteInStream::do_seek sets both fields again.
    cursor_ = fill_ = 0;
    base_ = do_seek(offset, origin);
    if (eos_ && do_avail() > 0) eos_ = false;
    return base_ + cursor_;
}

std::uint64_t InStream::pread(std::int64_t offset, void* dst, std::uint64_t n) {
    if (n == 0) return 0;
    // The comparison with n is strict: with base_ 0, fill_ 4096 and offset 4000, 95 bytes are
    // copied without touching the cursor, but 96 take the route through seek and read.
    if (offset >= base_ && static_cast<std::uint64_t>(offset - base_) <= static_cast<std::uint64_t>(fill_) &&
        n < static_cast<std::uint64_t>(base_ + fill_ - offset)) {
        std::memcpy(dst, buffer_ + (offset - base_), n);
        return n;
    }
    std::int64_t saved = position();
    seek(offset, Seek::Set);
    std::uint64_t got = read(dst, n);
    seek(saved, Seek::Set);
    return got;
}

// ---- ByteInStream

ByteInStream::ByteInStream(const void* data, std::size_t size) : size_(size) {
    // The caller's bytes are never written: do_read delivers nothing.
    buffer_ = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
    // With base_ at 0 the whole data is one filled window, so InStream::seek handles every offset
    // inside it by itself.
    capacity_ = fill_ = static_cast<std::int64_t>(size);
}

std::int64_t ByteInStream::seek(std::int64_t offset, Seek origin) {
    // Converted here because do_seek ignores its origin: with 100 bytes, -10 from the end becomes
    // offset 90.
    if (origin == Seek::End) {
        offset += static_cast<std::int64_t>(size_);
        origin = Seek::Set;
    }
    return InStream::seek(offset, origin);
}

std::int64_t ByteInStream::do_seek(std::int64_t offset, Seek) {
    // InStream::seek has just emptied the window; this makes all bytes visible again.
    fill_ = static_cast<std::int64_t>(size_);
    // Compared as unsigned numbers, so a negative offset lands at the end.
    cursor_ = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), size_));
    // Every byte is in the buffer, which the source's count of bytes left
    // does not include, so the seek's own test never clears the end after
    // a read past it: bytes from the cursor on are there to read again.
    if (cursor_ < fill_) eos_ = false;
    return 0;
}

// ---- SubInStream

SubInStream::SubInStream(InStream& parent, std::int64_t length)
    : parent_(parent), start_(parent.position()), end_(parent.position() + std::max<std::int64_t>(length, 0)) {
    buffer_ = new unsigned char[BufferSize];
    owns_buffer_ = true;
    capacity_ = BufferSize;
    // Positions are the parent's, so a window opened at 100 starts at position 100, not 0.
    base_ = start_;
    std::uint64_t first = static_cast<std::uint64_t>(std::min<std::int64_t>(end_ - start_, BufferSize));
    fill_ = static_cast<std::int64_t>(parent_.read(buffer_, first));
}

SubInStream::~SubInStream() = default;

std::int64_t SubInStream::do_avail() const {
    // The parent stands behind the bytes already buffered here. For a window from 100 to 10100, a
    // full first fill leaves the parent at 4196, so 5904 bytes remain; avail adds the buffered
    // ones.
    return std::max<std::int64_t>(0, end_ - parent_.position());
}

std::uint64_t SubInStream::do_read(void* dst, std::uint64_t n) {
    // Both callers, read0 and refill, zero cursor_ and fill_ first, so this is the distance from
    // the parent's position to end_. At the window's end it gives 0, which the caller takes as the
    // end of the stream.
    std::int64_t left = std::max<std::int64_t>(0, fill_ - cursor_ + end_ - parent_.position());
    std::uint64_t k = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(left));
    return k ? parent_.read(dst, k) : 0;
}

std::int64_t SubInStream::do_seek(std::int64_t offset, Seek origin) {
    return parent_.seek(offset, origin);
}

// ---- OutStream

OutStream::~OutStream() = default;

// The failure flag stays set after a result of 0 or an exception, and the exception still reaches
// the caller.
std::size_t OutStream::sink(const void* src, std::size_t n) {
    try {
        const std::size_t k = do_write(src, n);
        if (k == 0) failed_ = true;
        return k;
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void OutStream::write0(const void* src, std::size_t n) {
    // Pending bytes go out first to keep the order. With 2000 pending, 100 more do not fit into
    // the 48 free, so the 2000 are flushed and the 100 start a new buffer.
    flush();
    if (n <= BufferSize) {
        std::memcpy(buffer_, src, n);
        count_ = n;
        return;
    }
    auto* p = static_cast<const unsigned char*>(src);
    std::size_t done = 0;
    while (done < n) {
        std::size_t k = sink(p + done, n - done);
        if (k == 0) throw std::ios_base::failure("Could not write to stream");
        done += k;
        // Advanced per accepted piece, so the position counts what was written even if a later
        // piece fails.
        base_ += static_cast<std::int64_t>(k);
    }
}

void OutStream::flush() {
    std::size_t done = 0;
    while (done < count_) {
        std::size_t k = sink(buffer_ + done, count_ - done);
        if (k == 0) {
            // Keep what was not written, so nothing is lost silently.
            std::memmove(buffer_, buffer_ + done, count_ - done);
            // With 100 pending and 60 accepted before the failure, 40 stay and base_ has grown by
            // 60, so the position is unchanged.
            count_ -= done;
            throw std::ios_base::failure("Could not write to stream");
        }
        done += k;
        base_ += static_cast<std::int64_t>(k);
    }
    count_ = 0;
    sync();
}

void OutStream::flush_quietly() noexcept {
    try {
        flush();
    } catch (...) {
        // A destructor cannot report it; callers that must know flush first.
    }
}

void OutStream::seek(std::int64_t offset, Seek origin) {
    if (origin == Seek::Cur && offset == 0) return;
    // Pending bytes belong at the old position, and a relative seek must start from behind them.
    flush();
    base_ = do_seek(offset, origin);
}

void OutStream::pwrite(std::int64_t offset, const void* src, std::size_t n) {
    // A range wholly inside the pending bytes is patched in memory: with base_ 4096 and count_
    // 100, four bytes at 4100 need no seek, while four at offset 4 do.
    if (offset >= base_ && offset + static_cast<std::int64_t>(n) <= base_ + static_cast<std::int64_t>(count_)) {
        if (n) std::memcpy(buffer_ + (offset - base_), src, n);
        return;
    }
    std::int64_t end = position();
    flush();
    base_ = do_seek(offset, Seek::Set);
    write(src, n);
    // The patch may still be in the buffer, and it must reach the sink before the sink moves back
    // to end.
    flush();
    base_ = do_seek(end, Seek::Set);
}

// ---- ByteStream

ByteStream::~ByteStream() { flush_quietly(); }

std::size_t ByteStream::do_write(const void* src, std::size_t n) {
    // do_seek accepts a negative position; it is rejected only here, when something is written.
    if (pos_ < 0) throw std::out_of_range("Write before the start of the stream");
    std::size_t at = static_cast<std::size_t>(pos_);
    // Grows but never shrinks. With 10 bytes held, writing 3 at position 4 keeps the size at 10,
    // while writing 3 at 15 makes it 18 with zeros in 10 to 14.
    if (data_.size() < at + n) data_.resize(at + n);
    if (n) std::memcpy(data_.data() + at, src, n);
    pos_ += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t ByteStream::do_seek(std::int64_t offset, Seek origin) {
    switch (origin) {
    case Seek::Set: pos_ = offset; break;
    case Seek::Cur: pos_ += offset; break;
    case Seek::End: pos_ = static_cast<std::int64_t>(data_.size()) + offset; break;
    }
    return pos_;
}

// ---- Reader

void Reader::readx(void* dst, std::uint64_t n) {
    // On failure the bytes that were there are already consumed and stored in dst.
    if (stream_->read(dst, n) != n)
        throw std::ios_base::failure("eof", std::make_error_code(std::io_errc::stream));
}

void Reader::preadx(std::int64_t offset, void* dst, std::uint64_t n) {
    if (stream_->pread(offset, dst, n) != n)
        throw std::ios_base::failure("eof", std::make_error_code(std::io_errc::stream));
}

int Reader::peek() {
    unsigned char b;
    if (stream_->read(&b, 1) != 1) return -1;
    stream_->seek(-1, Seek::Cur);
    // The unsigned byte gives 0 to 255, so a 0xFF byte is 255 and cannot be confused with -1.
    return b;
}

void Reader::ensure(std::uint64_t n) const {
    std::int64_t left = stream_->avail();
    // The sign is tested before the cast, since a negative count would become a huge unsigned
    // number and pass.
    if (left < 0 || static_cast<std::uint64_t>(left) < n) throw std::runtime_error("buffer underflow");
}

} // namespace KRLib::IO
