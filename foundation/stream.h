#pragma once
// Buffered, seekable byte streams and the typed readers and writers over them.
// Every binary file of the system is read and written through this layer.
// Nothing here is locked: a stream and everything built on it (readers,
// sub-streams, markers, iterators) belongs to one thread at a time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/file.h"

namespace KRLib::IO {

// Origin of a seek. File streams hand it to the system as SEEK_SET/CUR/END.
enum class Seek : int { Set = 0, Cur = 1, End = 2 };

// Byte orders of the typed readers and writers. The host is little-endian;
// SameEndian reads and writes in the host's order without conversion.
struct LE { static constexpr std::endian order = std::endian::little; };
struct BE { static constexpr std::endian order = std::endian::big; };
struct SameEndian { static constexpr std::endian order = std::endian::native; };

template <class Order, class T>
inline T convert_order(T v) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) > 1 && Order::order != std::endian::native) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
    }
    return v;
}

class iostream_buffer;

// Abstract buffered input stream. Invariants: 0 <= cursor <= fill <= capacity,
// the position is base + cursor and buffer[0, fill) holds the source's bytes
// at base .. base + fill.
class InStream {
public:
    virtual ~InStream();
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // At most n bytes; fewer mean the source ended. Never throws at the end.
    std::uint64_t read(void* dst, std::uint64_t n) {
        if (eos_) return 0;
        if (static_cast<std::uint64_t>(fill_ - cursor_) >= n) {
            if (n) std::memcpy(dst, buffer_ + cursor_, n);
            cursor_ += static_cast<std::int64_t>(n);
            return n;
        }
        return read0(dst, n);
    }
    std::uint64_t read0(void* dst, std::uint64_t n);
    virtual std::int64_t seek(std::int64_t offset, Seek origin);
    // Reads at an absolute offset; the position is the same afterwards.
    std::uint64_t pread(std::int64_t offset, void* dst, std::uint64_t n);

    std::int64_t position() const noexcept { return base_ + cursor_; }
    std::int64_t buffered() const noexcept { return fill_ - cursor_; }
    // Bytes still to come: the unread buffered bytes and what the source holds.
    std::int64_t avail() const { return buffered() + do_avail(); }
    bool at_eos() const noexcept { return eos_; }

protected:
    InStream() = default;
    virtual std::int64_t do_avail() const = 0;
    virtual std::uint64_t do_read(void* dst, std::uint64_t n) = 0;
    virtual std::int64_t do_seek(std::int64_t offset, Seek origin) = 0;

    unsigned char* buffer_ = nullptr;
    std::int64_t capacity_ = 0;
    std::int64_t cursor_ = 0;
    std::int64_t fill_ = 0;
    std::int64_t base_ = 0;
    bool owns_buffer_ = false;
    bool eos_ = false;

private:
    friend class iostream_buffer;
    // Drops the buffered bytes and reads a whole buffer; false at the end.
    bool refill();
};

// Reads bytes that the caller keeps alive; they are the buffer itself.
class ByteInStream final : public InStream {
public:
    ByteInStream(const void* data, std::size_t size);
    std::int64_t seek(std::int64_t offset, Seek origin) override;
    std::size_t size() const noexcept { return size_; }

protected:
    std::int64_t do_avail() const override { return 0; }
    std::uint64_t do_read(void*, std::uint64_t) override { return 0; }
    std::int64_t do_seek(std::int64_t offset, Seek origin) override;

private:
    std::size_t size_;
};

// A window of another input stream, in the parent's coordinates. Reading it
// advances the parent; it stops at the window's end.
class SubInStream final : public InStream {
public:
    static constexpr std::int64_t BufferSize = 4096;
    SubInStream(InStream& parent, std::int64_t length);
    ~SubInStream() override;
    std::int64_t start() const noexcept { return start_; }
    std::int64_t end() const noexcept { return end_; }

protected:
    std::int64_t do_avail() const override;
    std::uint64_t do_read(void* dst, std::uint64_t n) override;
    std::int64_t do_seek(std::int64_t offset, Seek origin) override;

private:
    InStream& parent_;
    std::int64_t start_;
    std::int64_t end_;
};

// Abstract buffered output stream: 2048 bytes held inside the object; the
// position is base + count.
class OutStream {
public:
    static constexpr std::size_t BufferSize = 2048;
    virtual ~OutStream();
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    void write(const void* src, std::size_t n) {
        if (BufferSize - count_ >= n) {
            if (n) std::memcpy(buffer_ + count_, src, n);
            count_ += n;
        } else {
            write0(src, n);
        }
    }
    void write0(const void* src, std::size_t n);
    void flush();
    void seek(std::int64_t offset, Seek origin);
    // Writes at an absolute offset and returns to the position it had; used
    // to patch sizes into headers already written.
    void pwrite(std::int64_t offset, const void* src, std::size_t n);
    std::int64_t position() const noexcept { return base_ + static_cast<std::int64_t>(count_); }
    // Whether a write to the sink has failed since the stream was made. A
    // text stream over this one drops what follows its failure without a
    // word, so a writer checks this before it takes the output as whole.
    bool failed() const noexcept { return failed_; }

protected:
    OutStream() = default;
    virtual std::size_t do_write(const void* src, std::size_t n) = 0;
    virtual std::int64_t do_seek(std::int64_t offset, Seek origin) = 0;
    virtual void sync() {}
    // For destructors, which cannot report a failed final flush.
    void flush_quietly() noexcept;

    unsigned char buffer_[BufferSize];
    std::size_t count_ = 0;
    std::int64_t base_ = 0;
    bool failed_ = false;

private:
    friend class iostream_buffer;
    // do_write, noting a failure.
    std::size_t sink(const void* src, std::size_t n);
};

// Output into a growable byte vector. Flush before taking the bytes.
class ByteStream final : public OutStream {
public:
    ByteStream() = default;
    ~ByteStream() override;
    std::vector<unsigned char>& data() noexcept { return data_; }
    const std::vector<unsigned char>& data() const noexcept { return data_; }

protected:
    std::size_t do_write(const void* src, std::size_t n) override;
    std::int64_t do_seek(std::int64_t offset, Seek origin) override;

private:
    std::vector<unsigned char> data_;
    std::int64_t pos_ = 0;
};

// Buffered input from a file (4096 bytes).
class FileInStream final : public InStream {
public:
    static constexpr std::int64_t BufferSize = 4096;
    explicit FileInStream(const FS::Filename& name);
    ~FileInStream() override;
    int fd() const noexcept { return fd_.get(); }

protected:
    std::int64_t do_avail() const override;
    std::uint64_t do_read(void* dst, std::uint64_t n) override;
    std::int64_t do_seek(std::int64_t offset, Seek origin) override;

private:
    FS::FileHandle fd_;
};

// Buffered output into a file, which is created (with its folder) or
// truncated. The destructor flushes; callers that must know flush first.
class FileOutStream final : public OutStream {
public:
    explicit FileOutStream(const FS::Filename& name);
    ~FileOutStream() override;
    int fd() const noexcept { return fd_.get(); }

protected:
    std::size_t do_write(const void* src, std::size_t n) override;
    std::int64_t do_seek(std::int64_t offset, Seek origin) override;

private:
    FS::FileHandle fd_;
};

// A read-only, shared mapping of a file region. A length of 0 maps from the
// offset to the end of the file; the region must lie inside the file.
class MemoryMap {
public:
    // The caller keeps the handle; the mapping does not need it afterwards.
    MemoryMap(const FS::FileHandle& handle, std::uint64_t offset, std::uint64_t length);
    // Opens the file for the call only; the mapping outlives the descriptor.
    MemoryMap(const FS::File& file, std::uint64_t offset, std::uint64_t length);
    ~MemoryMap();
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;
    const unsigned char* data() const noexcept { return data_; }
    std::uint64_t size() const noexcept { return size_; }

private:
    void map(int fd, std::uint64_t offset, std::uint64_t length);
    FS::FileHandle fd_;
    void* address_ = nullptr;
    std::size_t length_ = 0;
    const unsigned char* data_ = nullptr;
    std::uint64_t size_ = 0;
};

namespace detail {
template <class It, class = void>
struct output_value { using type = typename std::iterator_traits<It>::value_type; };
template <class It>
struct output_value<It, std::void_t<typename It::container_type>> {
    using type = typename It::container_type::value_type;
};
} // namespace detail

// Typed front end of one input stream; it has no buffer or position of its
// own. It may own its stream (a chunk's sub-stream, for instance).
class Reader {
public:
    explicit Reader(InStream& stream) noexcept : stream_(&stream) {}
    explicit Reader(std::unique_ptr<InStream> owned) noexcept
        : stream_(owned.get()), owned_(std::move(owned)) {}
    Reader(Reader&&) noexcept = default;
    Reader& operator=(Reader&&) noexcept = default;

    InStream& stream() const noexcept { return *stream_; }

    // Exactly n bytes, or the standard I/O failure "eof".
    void readx(void* dst, std::uint64_t n);
    void preadx(std::int64_t offset, void* dst, std::uint64_t n);
    // The next byte without consuming it, -1 at the end.
    int peek();
    // "buffer underflow" unless at least n bytes are still to come.
    void ensure(std::uint64_t n) const;
    std::int64_t avail() const { return stream_->avail(); }
    std::int64_t position() const noexcept { return stream_->position(); }
    std::int64_t seek(std::int64_t offset, Seek origin = Seek::Set) { return stream_->seek(offset, origin); }

    template <class T, class Order = LE>
    T read() {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            unsigned char b;
            readx(&b, 1);
            return b != 0;
        } else {
            T v;
            readx(&v, sizeof(T));
            if constexpr (std::is_arithmetic_v<T>) v = convert_order<Order>(v);
            return v;
        }
    }
    template <class Order = LE, class T>
    void read(T& v) { v = read<T, Order>(); }

    // count values of the iterator's value type, one exact read each.
    template <class Order = LE, class OutIt>
    OutIt readn(OutIt out, std::size_t count) {
        using T = typename detail::output_value<OutIt>::type;
        for (std::size_t i = 0; i < count; ++i) *out++ = read<T, Order>();
        return out;
    }

    // Restores the stream position when it leaves its scope.
    class marker {
    public:
        explicit marker(Reader& r) : reader_(r), pos_(r.position()) {}
        ~marker() {
            if (pos_ >= 0) {
                try { reader_.seek(pos_, Seek::Set); } catch (...) {}
            }
        }
        marker(const marker&) = delete;
        marker& operator=(const marker&) = delete;
        void release() noexcept { pos_ = -1; }
        std::int64_t saved() const noexcept { return pos_; }

    private:
        Reader& reader_;
        std::int64_t pos_;
    };

    // Walks values at absolute offsets with exact preads; the stream's own
    // position never moves.
    template <class T, class Order = LE>
    class t_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        t_iterator() = default;
        t_iterator(Reader& r, std::int64_t offset) : reader_(&r), offset_(offset) {}
        const T& operator*() const {
            if (!valid_) {
                T v;
                reader_->preadx(offset_, &v, sizeof(T));
                if constexpr (std::is_arithmetic_v<T>) v = convert_order<Order>(v);
                value_ = v;
                valid_ = true;
            }
            return value_;
        }
        t_iterator& operator++() {
            offset_ += static_cast<std::int64_t>(sizeof(T));
            valid_ = false;
            return *this;
        }
        t_iterator operator++(int) { t_iterator t = *this; ++*this; return t; }
        bool operator==(const t_iterator& o) const noexcept {
            return reader_ == o.reader_ && offset_ == o.offset_;
        }
        std::int64_t offset() const noexcept { return offset_; }
        Reader* reader() const noexcept { return reader_; }

    private:
        Reader* reader_ = nullptr;
        std::int64_t offset_ = 0;
        mutable T value_{};
        mutable bool valid_ = false;
    };

    template <class T, class Order = LE>
    t_iterator<T, Order> at(std::int64_t offset) { return t_iterator<T, Order>(*this, offset); }

private:
    InStream* stream_;
    std::unique_ptr<InStream> owned_;
};

// A reader whose typed reads convert from one byte order.
template <class Order>
class EReader : public Reader {
public:
    using Reader::Reader;
    template <class T>
    T read() { return Reader::read<T, Order>(); }
    template <class T>
    void read(T& v) { v = Reader::read<T, Order>(); }
    template <class OutIt>
    OutIt readn(OutIt out, std::size_t count) { return Reader::readn<Order>(out, count); }
};

// Typed writer over one output stream; copies share the stream. The byte
// order may be given per call, so a little-endian writer can put big-endian
// four-character codes.
template <class Order>
class EWriter {
public:
    explicit EWriter(OutStream& stream) noexcept : stream_(&stream) {}
    OutStream& stream() const noexcept { return *stream_; }
    std::int64_t position() const noexcept { return stream_->position(); }

    template <class O = Order, class T>
    EWriter& write(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (std::is_arithmetic_v<T>) {
            T v = convert_order<O>(value);
            stream_->write(&v, sizeof(T));
        } else {
            stream_->write(&value, sizeof(T));
        }
        return *this;
    }
    EWriter& write(const void* data, std::size_t n) {
        stream_->write(data, n);
        return *this;
    }
    // Copies bytes of a reader's stream, one exact pread each.
    template <class T, class O>
    EWriter& write(Reader::t_iterator<T, O> first, Reader::t_iterator<T, O> last) {
        static_assert(sizeof(T) == 1);
        for (; !(first == last); ++first) write<Order>(*first);
        return *this;
    }
    // Copies the characters of a standard stream until its end.
    template <class C, class Tr>
    EWriter& write(std::istreambuf_iterator<C, Tr> first, std::istreambuf_iterator<C, Tr> last) {
        for (; first != last; ++first) write<Order>(static_cast<C>(*first));
        return *this;
    }

private:
    OutStream* stream_;
};

} // namespace KRLib::IO
