/*
 * Tests buffered input and output streams, the typed readers and writers on top of them, and
 * memory maps. Two fixtures stand in for a real source and sink and count the calls that reach
 * them, which separates work done in the buffer from work passed on. Data flows from a Reader or
 * EWriter through the stream's buffer to do_read, do_write and do_seek. Output may stay in the
 * buffer, so a test has to flush before it compares the sink's bytes.
 */
#include "foundation/stream.h"
#include "foundation/utext.h"
#include "foundation/env.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/testenv.h"

using namespace KRLib::IO;

namespace {

// Gives bytes that depend on their index, such as 3, 10, 17, so a read from the wrong offset
// shows. The pattern repeats after 256 bytes, as 7 is odd.
std::vector<unsigned char> iota_bytes(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

// An input source that counts its calls, to prove which operations reach it.
class CountingInStream final : public InStream {
public:
    explicit CountingInStream(std::vector<unsigned char> data, std::int64_t capacity = 16)
        : data_(std::move(data)) {
        // The buffer is passed to the base class, which frees it because owns_buffer_ is set. The
        // small default of 16 bytes lets a short read reach past it.
        buffer_ = new unsigned char[capacity];
        owns_buffer_ = true;
        capacity_ = capacity;
    }
    int reads = 0, seeks = 0;

protected:
    // Counts what the source still has beyond its own position, not what already sits in the
    // buffer, and gives 0 when a seek went past the end.
    std::int64_t do_avail() const override {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(data_.size()) - pos_);
    }
    std::uint64_t do_read(void* dst, std::uint64_t n) override {
        ++reads;
        // Near the end a read is short, and at the end it returns 0, which is how the stream
        // learns that the source is exhausted.
        std::uint64_t k = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(do_avail()));
        std::memcpy(dst, data_.data() + pos_, k);
        pos_ += static_cast<std::int64_t>(k);
        return k;
    }
    std::int64_t do_seek(std::int64_t offset, Seek origin) override {
        ++seeks;
        if (origin == Seek::Set) pos_ = offset;
        else if (origin == Seek::Cur) pos_ += offset;
        else pos_ = static_cast<std::int64_t>(data_.size()) + offset;
        return pos_;
    }

private:
    std::vector<unsigned char> data_;
    std::int64_t pos_ = 0;
};

// An output sink that records each write it receives.
class RecordingOutStream final : public OutStream {
public:
    // The flush has to happen in this destructor, because by the time the base class is destroyed
    // the do_write below can no longer be called.
    ~RecordingOutStream() override { flush_quietly(); }
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> writes;
    int seeks = 0;
    std::size_t buffered() const { return count_; }

protected:
    std::size_t do_write(const void* src, std::size_t n) override {
        writes.push_back(n);
        auto* p = static_cast<const unsigned char*>(src);
        // Growing the vector fills a gap left by a seek with zeros, while a write inside the
        // existing bytes overwrites them and keeps the length.
        if (bytes.size() < pos_ + n) bytes.resize(pos_ + n);
        std::copy(p, p + n, bytes.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += n;
        return n;
    }
    std::int64_t do_seek(std::int64_t offset, Seek origin) override {
        ++seeks;
        if (origin == Seek::Set) pos_ = static_cast<std::size_t>(offset);
        else if (origin == Seek::Cur) pos_ += static_cast<std::size_t>(offset);
        else pos_ = bytes.size() + static_cast<std::size_t>(offset);
        return static_cast<std::int64_t>(pos_);
    }

private:
    std::size_t pos_ = 0;
};

} // namespace

TEST(InStreamTest, ReadPastEndReturnsWhatIsThereAndStopsCallingTheSource) {
    CountingInStream in(iota_bytes(20));
    unsigned char buf[64];
    // Asking for no bytes must not fill the buffer.
    EXPECT_EQ(in.read(buf, 0), 0u);
    EXPECT_EQ(in.reads, 0);
    EXPECT_EQ(in.read(buf, 30), 20u);
    EXPECT_TRUE(in.at_eos());
    int calls = in.reads;
    EXPECT_EQ(in.read(buf, 1), 0u);
    // Once the end is known, further reads are answered without another call to the source.
    EXPECT_EQ(in.reads, calls);
}

TEST(InStreamTest, SeekBackIntoBufferClearsEndAndRereads) {
    CountingInStream in(iota_bytes(10), 16);
    unsigned char buf[16];
    // 12 bytes fit the 16-byte buffer, so the 10 that exist stay there and the seek to 4 can be
    // served from it.
    ASSERT_EQ(in.read(buf, 12), 10u);
    ASSERT_TRUE(in.at_eos());
    int seeks = in.seeks;
    EXPECT_EQ(in.seek(4, Seek::Set), 4);
    EXPECT_EQ(in.seeks, seeks); // inside the buffer: no system call
    EXPECT_FALSE(in.at_eos());
    ASSERT_EQ(in.read(buf, 6), 6u);
    EXPECT_EQ(buf[0], iota_bytes(10)[4]);
}

TEST(InStreamTest, LargeReadWithPartBufferedDeliversExactCountInOrder) {
    auto data = iota_bytes(200);
    CountingInStream in(data, 16);
    unsigned char head[5], big[100];
    ASSERT_EQ(in.read(head, 5), 5u);
    // The rest of the first 16 bytes is still buffered after the small read. It must be delivered
    // first, with the source continuing behind it, or bytes would be lost or out of order.
    ASSERT_EQ(in.read(big, 100), 100u);
    EXPECT_TRUE(std::equal(big, big + 100, data.begin() + 5));
    EXPECT_EQ(in.position(), 105);
}

TEST(InStreamTest, PreadKeepsPositionInsideAndOutsideBuffer) {
    auto data = iota_bytes(100);
    CountingInStream in(data, 16);
    Reader r(in);
    unsigned char b[4];
    r.readx(b, 2);
    unsigned char x[4];
    // Offset 3 lies in the first 16 bytes, which are buffered by now, while 60 further down has to
    // go to the source. Both must leave the position at 2, so the next read returns byte 2.
    EXPECT_EQ(in.pread(3, x, 4), 4u);
    EXPECT_EQ(x[0], data[3]);
    EXPECT_EQ(in.pread(60, x, 4), 4u);
    EXPECT_EQ(x[3], data[63]);
    EXPECT_EQ(in.position(), 2);
    r.readx(b, 1);
    EXPECT_EQ(b[0], data[2]);
}

TEST(ByteInStreamTest, SeeksBeyondSizeOrNegativeLandAtEnd) {
    auto data = iota_bytes(10);
    ByteInStream in(data.data(), data.size());
    unsigned char b[4];
    // A target past the end and one before the start are both treated as the end, so a bad offset
    // from a file leads to an empty read and not to a read outside the memory.
    for (std::int64_t target : {std::int64_t{25}, std::int64_t{-3}}) {
        in.seek(0, Seek::Set);
        EXPECT_EQ(in.seek(target, Seek::Set), 10);
        EXPECT_EQ(in.read(b, 4), 0u);
    }
    // Two before the end of 10 bytes is 8, so only two of the four bytes asked for are left.
    EXPECT_EQ(in.seek(-2, Seek::End), 8);
    EXPECT_EQ(in.read(b, 4), 2u);
    EXPECT_EQ(b[1], data[9]);
}

// Bytes in memory read again after any read came to their end, also a read
// larger than all of them, which goes past the stream's buffer.
TEST(ByteInStreamTest, SeekBackAfterAReadPastTheEndReadsAgain) {
    auto data = iota_bytes(10);
    struct Case {
        std::int64_t offset;
        Seek origin;
        std::int64_t lands;
    } cases[] = {
        {0, Seek::Set, 0},
        {4, Seek::Set, 4},
        {-3, Seek::Cur, 7},
        {-2, Seek::End, 8},
    };
    for (std::size_t past : {std::size_t{12}, std::size_t{100}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(past) + " then " + std::to_string(c.lands));
            ByteInStream in(data.data(), data.size());
            std::vector<unsigned char> buf(past);
            ASSERT_EQ(in.read(buf.data(), past), 10u);
            ASSERT_TRUE(in.at_eos());
            EXPECT_EQ(in.seek(c.offset, c.origin), c.lands);
            EXPECT_FALSE(in.at_eos());
            unsigned char b[2] = {};
            ASSERT_EQ(in.read(b, 2), 2u);
            EXPECT_EQ(b[0], data[std::size_t(c.lands)]);
            EXPECT_EQ(b[1], data[std::size_t(c.lands) + 1]);
        }
    }
    // A reader that tries a header too long for the bytes and steps back.
    ByteInStream in(data.data(), data.size());
    Reader r(in);
    {
        // Remembers the position and goes back to it when the block ends, even though the read in
        // between failed at the end of the data.
        Reader::marker back(r);
        unsigned char header[64];
        EXPECT_THROW(r.readx(header, sizeof header), std::ios_base::failure);
    }
    EXPECT_EQ(r.read<std::uint8_t>(), data[0]);
}

TEST(SubInStreamTest, WindowDeliversItsLengthAndAdvancesParent) {
    auto data = iota_bytes(100);
    ByteInStream parent(data.data(), data.size());
    SubInStream sub(parent, 10);
    // Making the window moves the parent past it at once, so the parent can go on behind the
    // window whether or not the window is read.
    EXPECT_EQ(parent.position(), 10);
    unsigned char b[32];
    EXPECT_EQ(sub.read(b, 32), 10u);
    EXPECT_EQ(sub.read(b, 32), 0u);
    EXPECT_EQ(parent.position(), 10);
}

TEST(SubInStreamTest, WindowLongerThanBufferStopsAtItsEnd) {
    auto data = iota_bytes(10000);
    ByteInStream parent(data.data(), data.size());
    parent.seek(100, Seek::Set);
    SubInStream sub(parent, 6000);
    std::vector<unsigned char> out(8000);
    // The window is cut at its own length, although the parent has more bytes and the caller has
    // room for 8000.
    EXPECT_EQ(sub.read(out.data(), out.size()), 6000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 6000, data.begin() + 100));
    // The start at 100 plus the window's 6000 bytes.
    EXPECT_EQ(parent.position(), 6100);
    EXPECT_EQ(sub.avail(), 0);
}

TEST(ReaderTest, ExactReadFailsWithEofAndStreamCode) {
    auto data = iota_bytes(3);
    ByteInStream in(data.data(), data.size());
    Reader r(in);
    try {
        // Four bytes are asked for and three are there. A typed read never returns a partial value
        // but throws, with a text that starts with "eof".
        r.read<std::uint32_t>();
        FAIL() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
        EXPECT_EQ(std::string(e.what()).rfind("eof", 0), 0u);
    }
}

TEST(ReaderTest, PeekDoesNotConsumeAndReportsEnd) {
    unsigned char data[] = {0xAB};
    ByteInStream in(data, 1);
    Reader r(in);
    EXPECT_EQ(r.peek(), 0xAB);
    EXPECT_EQ(r.read<std::uint8_t>(), 0xAB);
    // The end is reported as -1, which no byte can be, since a byte comes back as 0 to 255.
    EXPECT_EQ(r.peek(), -1);
    EXPECT_EQ(in.position(), 1);
}

TEST(ReaderTest, EnsureCountsBufferedAndSourceBytes) {
    CountingInStream in(iota_bytes(40), 16);
    Reader r(in);
    r.read<std::uint8_t>();
    // One of 40 bytes has been read. The 39 left are partly in the buffer and partly in the
    // source, so only the sum of the two gives the right answer.
    EXPECT_NO_THROW(r.ensure(39));
    try {
        r.ensure(40);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "buffer underflow");
    }
}

TEST(ReaderTest, TypedReadsInBothOrders) {
    unsigned char data[] = {0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 0x02};
    ByteInStream in(data, sizeof data);
    Reader r(in);
    EXPECT_EQ((r.read<std::uint32_t, LE>()), 0x04030201u);
    EXPECT_EQ((r.read<std::uint32_t, BE>()), 0x01020304u);
    // The byte is 2, which is not a valid bool in memory, so it has to be compared with zero and
    // not copied into one.
    EXPECT_TRUE(r.read<bool>()); // any non-zero byte, without undefined behaviour
}

TEST(ReaderTest, ReadnAppendsValuesThroughIterator) {
    unsigned char data[] = {0, 1, 0, 2, 0, 3};
    ByteInStream in(data, sizeof data);
    // The byte order is fixed by the reader's type here, so the pairs 0 1, 0 2 and 0 3 read as 1,
    // 2 and 3.
    EReader<BE> r(in);
    std::vector<std::uint16_t> v;
    r.readn(std::back_inserter(v), 3);
    EXPECT_EQ(v, (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST(ReaderTest, MarkerRestoresPosition) {
    auto data = iota_bytes(50);
    ByteInStream in(data.data(), data.size());
    Reader r(in);
    r.read<std::uint16_t>();
    {
        Reader::marker m(r);
        r.seek(30);
        r.read<std::uint32_t>();
    }
    // The two bytes read before the marker are still consumed, and the seek and read inside the
    // block are undone.
    EXPECT_EQ(r.position(), 2);
}

TEST(ReaderTest, IteratorsReadWithoutMovingAndCopyThroughWriter) {
    std::string text = "hello world";
    ByteInStream in(text.data(), text.size());
    Reader r(in);
    // The iterators take absolute offsets, so 6 up to 11 covers the last five characters, and they
    // leave the reader's own position at 0.
    std::string word(r.at<char>(6), r.at<char>(11));
    EXPECT_EQ(word, "world");
    EXPECT_EQ(r.position(), 0);
    ByteStream out;
    EWriter<LE> w(out);
    w.write(r.at<unsigned char>(0), r.at<unsigned char>(5));
    out.flush();
    EXPECT_EQ(std::string(out.data().begin(), out.data().end()), "hello");
}

TEST(OutStreamTest, SeekByZeroFromCurrentDoesNotFlushOthersDo) {
    RecordingOutStream out;
    out.write("abc", 3);
    // This only asks for the position, and a flush here would turn each such question into a
    // write.
    out.seek(0, Seek::Cur);
    EXPECT_TRUE(out.writes.empty());
    EXPECT_EQ(out.seeks, 0);
    out.seek(1, Seek::Set);
    EXPECT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(out.position(), 1);
}

TEST(OutStreamTest, PwriteIntoBufferedBytesPatchesInPlace) {
    RecordingOutStream out;
    out.write("0123456789", 10);
    out.pwrite(2, "AB", 2);
    // The bytes at 2 and 3 have not left the buffer, so they are changed there and the sink later
    // gets a single, final version.
    EXPECT_TRUE(out.writes.empty());
    out.flush();
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "01AB456789");
}

TEST(OutStreamTest, PwriteIntoFlushedRegionReturnsToPosition) {
    RecordingOutStream out;
    out.write("0123456789", 10);
    out.flush();
    out.write("xy", 2);
    // Bytes 4 to 7 are already in the sink while "xy" still waits in the buffer. The waiting bytes
    // must be written first, then the patch, and then the position goes back to 12 so that "z"
    // follows "xy".
    out.pwrite(4, "ABCD", 4);
    EXPECT_EQ(out.position(), 12);
    out.write("z", 1);
    out.flush();
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "0123ABCD89xyz");
}

TEST(OutStreamTest, TypedWriteThatDoesNotFitFlushesFirstInOrder) {
    RecordingOutStream out;
    // Leaves room for two bytes, half of the value written next.
    std::vector<unsigned char> fill(OutStream::BufferSize - 2, 0x11);
    out.write(fill.data(), fill.size());
    EWriter<LE> w(out);
    w.write(std::uint32_t{0x44332211});
    // The full part goes out first and the value is put whole at the start of the empty buffer,
    // which is why 4 bytes are buffered and the value is not split.
    EXPECT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(out.buffered(), 4u);
    out.flush();
    ASSERT_EQ(out.bytes.size(), fill.size() + 4);
    EXPECT_EQ(out.bytes[fill.size()], 0x11);
    EXPECT_EQ(out.bytes[fill.size() + 3], 0x44);
}

TEST(OutStreamTest, LargeWriteGoesStraightToSink) {
    RecordingOutStream out;
    std::vector<unsigned char> big(5000, 7);
    out.write("a", 1);
    out.write(big.data(), big.size());
    // The one waiting byte is flushed before the large block, which keeps the order, and the block
    // then goes out in one piece and not buffer by buffer.
    ASSERT_EQ(out.writes.size(), 2u);
    EXPECT_EQ(out.writes[1], 5000u);
    EXPECT_EQ(out.position(), 5001);
}

// A disk that was full for a moment: one write fails, the ones after it
// succeed. A text stream over the stream drops what came after its
// failure and says nothing, so the stream itself must tell that what
// reached the sink is not the whole text.
TEST(OutStreamTest, AWriteThatFailedOnceMarksTheStreamThoughLaterOnesSucceed) {
    class FullOnce final : public OutStream {
    public:
        ~FullOnce() override { flush_quietly(); }
        std::string bytes;

    protected:
        std::size_t do_write(const void* src, std::size_t n) override {
            // Only the second write fails. The first and the later ones succeed, so the last
            // result alone would hide the loss.
            if (++calls == 2) throw std::system_error(ENOSPC, std::generic_category(), "Could not write to file");
            bytes.append(static_cast<const char*>(src), n);
            return n;
        }
        std::int64_t do_seek(std::int64_t, Seek) override { return std::int64_t(bytes.size()); }

    private:
        int calls = 0;
    };
    FullOnce out;
    EXPECT_FALSE(out.failed());
    std::string text;
    // About 55,000 bytes, many times the buffer, so the second write is reached while the text is
    // still going out.
    for (int i = 0; i < 2000; ++i) text += "<qx:region qx:wave=\"" + std::to_string(i) + "\"/>\n";
    {
        // The text stream is in a block of its own, so it has handed over what it holds and is
        // gone before the final flush of the stream below it.
        KRLib::IO::ucoutstream words(out, false);
        words << text;
        words.flush();
    }
    out.flush();
    // Makes sure that the failure did happen, since the check after it would mean little if the
    // text had arrived complete.
    EXPECT_NE(out.bytes, text) << "the sink got the whole text: the fixture failed no write";
    EXPECT_TRUE(out.failed());
}

TEST(EWriterTest, WritesEachOrderPerCall) {
    ByteStream out;
    EWriter<LE> w(out);
    // The BE order holds for that one call and the next goes back to the writer's own LE. 0x0102
    // becomes 02 01, the big-endian value spells RIFF, 1.0f is 0x3F800000 with its low byte first,
    // and a bool takes one byte.
    w.write(std::uint16_t{0x0102}).write<BE>(std::uint32_t{0x52494646}).write(1.0f).write(true);
    out.flush();
    std::vector<unsigned char> expect = {0x02, 0x01, 'R', 'I', 'F', 'F', 0, 0, 0x80, 0x3F, 1};
    EXPECT_EQ(out.data(), expect);
}

TEST(EWriterTest, CopiesStandardStreamUntilEnd) {
    std::istringstream s("chars");
    ByteStream out;
    // These iterators can be passed over only once and give no length in advance, so the writer
    // has to copy until it meets the end iterator.
    EWriter<LE>(out).write(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
    out.flush();
    EXPECT_EQ(std::string(out.data().begin(), out.data().end()), "chars");
}

TEST(ByteStreamTest, SeekPastEndLeavesZeroGap) {
    ByteStream out;
    out.write("ab", 2);
    // The end is at 2, so this moves to 12. The ten bytes between become zeros and "c" is byte 12
    // of 13.
    out.seek(10, Seek::End);
    out.write("c", 1);
    out.flush();
    std::vector<unsigned char> expect = {'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'c'};
    EXPECT_EQ(out.data(), expect);
}

TEST(ByteStreamTest, WriteBeforeStartIsRefused) {
    ByteStream out;
    out.seek(-4, Seek::Set);
    out.write("x", 1);
    // The seek and the write do not fail by themselves, because the byte waits in the buffer. The
    // negative position is found when the flush stores it.
    EXPECT_THROW(out.flush(), std::out_of_range);
}

TEST(FileStreamTest, RoundTripAndSeekFromEndGivesSize) {
    qxtest::TempDir dir;
    auto path = (dir / "sub" / "f.bin").string();
    auto data = iota_bytes(10000);
    {
        // The inner block ends the output stream, so its buffer reaches the file before the file
        // is opened for reading.
        FileOutStream out(path); // creates the missing folder
        EWriter<BE> w(out);
        w.write(std::uint32_t{0xDEADBEEF});
        out.write(data.data(), data.size());
    }
    FileInStream in(path);
    // Four bytes of the integer plus the 10000 of data.
    EXPECT_EQ(in.avail(), 10004);
    EXPECT_EQ(in.seek(0, Seek::End), 10004);
    in.seek(0, Seek::Set);
    Reader r(in);
    EXPECT_EQ((r.read<std::uint32_t, BE>()), 0xDEADBEEFu);
    std::vector<unsigned char> back(10000);
    r.readx(back.data(), back.size());
    EXPECT_EQ(back, data);
    EXPECT_THROW(r.read<std::uint8_t>(), std::ios_base::failure);
}

TEST(FileStreamTest, MissingFileNamesAbsolutePath) {
    qxtest::TempDir dir;
    auto path = (dir / "missing.bin").string();
    try {
        FileInStream in(path);
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        // The message must carry the path, since the error code alone does not tell which file was
        // missing.
        EXPECT_NE(std::string(e.what()).find("Could not open file: " + path), std::string::npos);
    }
}

TEST(MemoryMapTest, UnalignedOffsetMapsFromPageFloor) {
    qxtest::TempDir dir;
    auto path = (dir / "m.bin").string();
    auto data = iota_bytes(9000);
    qxtest::writeFile(path, std::string(data.begin(), data.end()));
    // A mapping has to start on a page boundary, and 5000 is not one, so it begins lower and
    // data() is moved up to the byte asked for. A length of 0 means up to the end: 9000 - 5000 is
    // 4000.
    MemoryMap m(path, 5000, 0);
    EXPECT_EQ(m.size(), 4000u);
    ASSERT_NE(m.data(), nullptr);
    EXPECT_EQ(m.data()[0], data[5000]);
    EXPECT_EQ(m.data()[3999], data[8999]);
    // With pages of 4096 bytes this starts one byte into the second page. Index 9 is then file
    // byte 4097 + 9, or 4106.
    MemoryMap part(path, 4097, 10);
    EXPECT_EQ(part.size(), 10u);
    EXPECT_EQ(part.data()[9], data[4106]);
}

TEST(MemoryMapTest, RangeOutsideFileIsRefused) {
    qxtest::TempDir dir;
    auto path = (dir / "m.bin").string();
    qxtest::writeFile(path, std::string(100, 'x'));
    struct Case { std::uint64_t offset, length; };
    // The file has 100 bytes: 101 starts past the end, 50 + 51 is one too many, and a megabyte is
    // far too long. In the last case offset plus length wraps round to 1, so a check on the plain
    // sum would accept it.
    for (Case c : {Case{101, 0}, Case{50, 51}, Case{0, 1u << 20}, Case{~0ull, 2}}) {
        try {
            MemoryMap m(path, c.offset, c.length);
            ADD_FAILURE() << c.offset << "+" << c.length;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Could not map file");
        }
    }
    // An offset equal to the size is still in range and gives an empty map, not an error.
    MemoryMap empty(path, 100, 0);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(FileStreamTest, ReadFailureIsSyscallError) {
    qxtest::TempDir dir;
    FileInStream in(dir.path().string()); // a folder opens, but cannot be read
    unsigned char b[4];
    try {
        in.read(b, 4);
        FAIL();
    } catch (const KRLib::syscall_error& e) {
        // The error code of the failed read is kept in the exception, so callers can tell a folder
        // from other failures.
        EXPECT_EQ(e.code().value(), EISDIR);
        EXPECT_NE(std::string(e.what()).find("Could not read from file"), std::string::npos);
    }
}

TEST(MemoryMapTest, MapFromCallersHandleOutlivesNothing) {
    qxtest::TempDir dir;
    auto path = (dir / "h.bin").string();
    qxtest::writeFile(path, "0123456789");
    // Declared before the map, so the file is still open while the map is in use and is closed
    // after it.
    KRLib::FS::OpenFile file(path, KRLib::FS::OpenFile::Read);
    MemoryMap m(file.handle(), 3, 4);
    // The length is passed to the string because mapped bytes have no terminator: four bytes from
    // offset 3 are "3456".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), m.size()), "3456");
}
