/*
 * Chunk files are built here with chunk writers or spelled out byte by byte, then read back with
 * chunk marks; two tests exchange files with sox and Python instead. A writer object stands for an
 * open chunk, so the C++ scope that holds it decides where the chunk ends and which chunk it lies
 * in. A mark takes the 8-byte header at the reader's position, and its skip moves the shared
 * reader past the data and the pad. A walk is therefore a loop of mark, optional descent and skip,
 * in that order.
 */
#include "foundation/chunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testenv.h"

using namespace KRLib::IO;

namespace {

// The flush must come before data() is read, or bytes still on their way would be left out. One
// test calls this for the flush alone and drops the result.
std::string bytes_of(ByteStream& out) {
    out.flush();
    return std::string(out.data().begin(), out.data().end());
}

// The tree written by write_tree: RIFF "TEST" { "abc " (3 bytes), "LIST" { "one " (1 byte) }, "zero" }.
void write_tree(EWriter<LE>& w) {
    // Stays open until the function returns. Locals are destroyed in reverse order, so "zero"
    // closes before RIFF does, and the outer size covers all children: 4 + 12 + 18 + 8 = 42.
    FourCCChunkWriter riff(w, KRLib::make_fourcc("RIFF"));
    // Written big-endian although the file is little-endian, so that the four letters stand in
    // reading order. The tag counts as the first 4 bytes of the RIFF data.
    w.write<BE>(KRLib::make_fourcc("TEST"));
    {
        FourCCChunkWriter c(w, KRLib::make_fourcc("abc "));
        w.write("xyz", 3);
    }
    {
        FourCCChunkWriter list(w, KRLib::make_fourcc("LIST"));
        // Declared after list in the same scope, so it closes first. Its pad byte is then part of
        // the LIST data: 8 + 1 + 1 = 10.
        FourCCChunkWriter one(w, KRLib::make_fourcc("one "));
        w.write(std::uint8_t{42});
    }
    // Opened and closed with nothing written: a bare header of size 0, with no pad.
    FourCCChunkWriter zero(w, KRLib::make_fourcc("zero"));
}

// Walks a chunk sequence into "id:size" lines, descending into RIFF and LIST.
template <class Order>
void walk(Reader& r, std::int64_t end, std::string& out, int depth = 0) {
    // A header takes 8 bytes, so a shorter remainder ends the walk. The comparison must allow
    // equality: in the written tree "zero" starts at 42 and 42 + 8 is exactly the total of 50.
    while (r.position() + 8 <= end) {
        FourCCChunkMark<Order> m(r, 2);
        out += std::string(depth * 2, ' ') + KRLib::fourcc_text(m.id()) + ":" + std::to_string(m.size()) + "\n";
        if (m.id() == KRLib::make_fourcc("RIFF") || m.id() == KRLib::make_fourcc("FORM")) {
            // The form type lies between the header and the first child and has to be consumed
            // before descending. The LIST chunks used here carry no such tag, so that branch
            // descends at once.
            r.read<std::uint32_t, BE>();
            walk<Order>(r, m.end(), out, depth + 1);
        } else if (m.id() == KRLib::make_fourcc("LIST")) {
            walk<Order>(r, m.end(), out, depth + 1);
        }
        // Needed after a descent as well as for a leaf: it brings the reader from wherever it
        // stands to the next header, over the pad if the size is odd.
        m.skip();
    }
}

// Sizes are those in the headers, without the chunk's own pad: "abc " shows 3 although it fills 4
// bytes, while LIST shows 10 because the pad of its child is inside it.
const char* const TreeWalk = "RIFF:42\n  abc :3\n  LIST:10\n    one :1\n  zero:0\n";

} // namespace

TEST(ChunkWriterTest, TreeSizesPadsAndNesting) {
    ByteStream out;
    EWriter<LE> w(out);
    write_tree(w);
    std::string b = bytes_of(out);
    // RIFF header, form, "abc " 8+3+1, "LIST" 8+(8+1+1), "zero" 8.
    ASSERT_EQ(b.size(), 8u + 4 + 12 + 18 + 8);
    // The explicit lengths are needed because the literals contain zero bytes, at which a plain C
    // string would end. The offsets follow from the layout: 8 + 4 = 12, 12 + 12 = 24, 24 + 18 =
    // 42.
    EXPECT_EQ(b.substr(0, 8), std::string("RIFF\x2a\0\0\0", 8));
    EXPECT_EQ(b.substr(12, 12), std::string("abc \x03\0\0\0xyz\0", 12));
    EXPECT_EQ(b.substr(24, 8), std::string("LIST\x0a\0\0\0", 8));
    EXPECT_EQ(b.substr(42, 8), std::string("zero\0\0\0\0", 8));

    ByteInStream in(out.data().data(), out.data().size());
    Reader r(in);
    std::string walked;
    walk<LE>(r, static_cast<std::int64_t>(b.size()), walked);
    EXPECT_EQ(walked, TreeWalk);
}

// FORM's 26 is 4 for the type, 12 for COMM with its pad and 10 for SSND; with the outer header
// that makes 34 bytes. The literal is split after the hex escapes because a following "A" or "a"
// would be taken as another hex digit.
TEST(ChunkMarkTest, BigEndianTreeWalksBack) {
    // "FORM" size 26 "AIFF" { "COMM" size 3 + pad, "SSND" size 2 }, big-endian sizes.
    std::string b("FORM\0\0\0\x1a" "AIFF" "COMM\0\0\0\x03" "abc\0" "SSND\0\0\0\x02" "xy", 34);
    ByteInStream in(b.data(), b.size());
    Reader r(in);
    std::string walked;
    walk<BE>(r, static_cast<std::int64_t>(b.size()), walked);
    EXPECT_EQ(walked, "FORM:26\n  COMM:3\n  SSND:2\n");
    EXPECT_EQ(r.position(), 34);
}

TEST(ChunkMarkTest, AlignmentDecidesWhereOddChunkEnds) {
    std::string b("abcd\3\0\0\0xyz\0next\0\0\0\0", 20);
    // Three data bytes end at 8 + 3 = 11. Alignment 2 rounds this up to 12, where "next" begins;
    // alignment 1 leaves it at 11, on the pad byte.
    for (std::uint32_t alignment : {2u, 1u}) {
        ByteInStream in(b.data(), b.size());
        Reader r(in);
        FourCCChunkMark<LE> m(r, alignment);
        m.skip();
        EXPECT_EQ(r.position(), alignment == 2 ? 12 : 11);
        // Skipping also ends the mark's tie to the reader.
        EXPECT_EQ(m.reader(), nullptr);
    }
}

TEST(ChunkMarkTest, TruncatedAndOverreadChunksFail) {
    struct Case { std::string bytes; const char* message; };
    const Case cases[] = {
        {std::string("abcd\5\0", 6), "eof"},                       // header cut short
        {std::string("abcd\x10\0\0\0xyz", 11), "buffer underflow"}, // size beyond the data
        {std::string("abcd\xff\xff\xff\xff", 8), "buffer underflow"},
    };
    for (const Case& c : cases) {
        ByteInStream in(c.bytes.data(), c.bytes.size());
        Reader r(in);
        try {
            // The constructor itself has to throw, before any data is touched. A size of
            // 0xffffffff must fail like any other excess and not pass as -1.
            FourCCChunkMark<LE> m(r, 2);
            ADD_FAILURE() << c.message;
        } catch (const std::exception& e) {
            // rfind with start 0 matches at the beginning only, so the expected message is a
            // prefix and the exception may append further text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    std::string b("abcd\2\0\0\0xyz", 11);
    ByteInStream in(b.data(), b.size());
    Reader r(in);
    FourCCChunkMark<LE> m(r, 2);
    // Consumes both data bytes: the reader is now at 10, the end of the chunk.
    r.read<std::uint16_t>();
    {
        // The marker restores the position when the block ends. Within it the extra byte takes the
        // reader to 11, one past the chunk, and skip must refuse; afterwards it is back at 10 and
        // the last skip can succeed on the same mark.
        Reader::marker keep(r);
        r.read<std::uint8_t>();
        try {
            m.skip();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stream read past end of chunk");
        }
    }
    m.skip(); // exactly the data consumed: no error
}

TEST(ChunkMarkTest, ChunkReaderCoversRestOfData) {
    std::string b("abcd\6\0\0\0uvwxyz", 14);
    ByteInStream in(b.data(), b.size());
    Reader r(in);
    FourCCChunkMark<LE> m(r, 2);
    r.read<std::uint16_t>();
    // Covers what is left of the chunk, not the whole of it: 6 data bytes less the 2 already read.
    Reader sub = m.chunk();
    EXPECT_EQ(sub.avail(), 4);
    char rest[4];
    sub.readx(rest, 4);
    EXPECT_EQ(std::string(rest, 4), "wxyz");
    EXPECT_THROW(sub.read<std::uint8_t>(), std::ios_base::failure);
    // With the rest consumed through sub, a second reader has nothing left to cover, and skip
    // still finds the mark in order.
    EXPECT_EQ(m.chunk().avail(), 0);
    m.skip();
}

TEST(ChunkStringTest, StringsAndValuesRoundTrip) {
    ByteStream out;
    EWriter<LE> w(out);
    write_riff_string(w, KRLib::make_fourcc("name"), std::string("odd"));
    {
        FourCCChunkWriter c(w, KRLib::make_fourcc("utf "));
        for (char16_t u : std::u16string(u"h\u00e9")) w.write(u);
    }
    {
        FourCCChunkWriter c(w, KRLib::make_fourcc("vers"));
        w.write(std::int32_t{-7});
    }
    // Called only to flush the stream before its data is read.
    bytes_of(out);
    ByteInStream in(out.data().data(), out.data().size());
    Reader r(in);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. The first argument is the stored unit, the second the unit of the result,
    // so the UTF-16 case below comes back as UTF-8.
    EXPECT_EQ((read_riff_string<char, char>(r, KRLib::make_fourcc("name"))), "odd");
    EXPECT_EQ(r.position(), 12); // past the pad byte
    EXPECT_EQ((read_riff_string<char16_t, char>(r, KRLib::make_fourcc("utf "))), "h\xc3\xa9");
    try {
        // The message names the tag that was found, "vers", and not the one asked for.
        read_riff_value<std::int32_t>(r, KRLib::make_fourcc("xxxx"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid tag: vers");
    }
}

TEST(ChunkStringTest, NullTerminatedUnitsStopAtZero) {
    std::string b("ab\0c", 4);
    ByteInStream in(b.data(), b.size());
    Reader r(in);
    EXPECT_EQ((read_nullterm<char, char>(r)), "ab");
    // The terminating zero is consumed but not returned, so the next byte is the one after it.
    EXPECT_EQ(r.peek(), 'c');
    std::string u("h\0\0\xd8", 4); // "h", then an unpaired high surrogate
    ByteInStream in16(u.data(), u.size());
    Reader r16(in16);
    // The count is in 16-bit units, not bytes. The lone surrogate has no valid UTF-8 form and
    // comes out as a question mark.
    EXPECT_EQ((read_string<char16_t, char>(r16, 2)), "h?");
}

TEST(ChunkWriterTest, MinimalWaveIsAcceptedBySoxAndPythonChunk) {
    qxtest::TempDir dir;
    auto path = (dir / "tone.wav").string();
    {
        // The inner block makes the chunks close first, then the file, before another program
        // opens it.
        FileOutStream file(path);
        EWriter<LE> w(file);
        FourCCChunkWriter riff(w, KRLib::make_fourcc("RIFF"));
        w.write<BE>(KRLib::make_fourcc("WAVE"));
        {
            FourCCChunkWriter fmt(w, KRLib::make_fourcc("fmt "));
            // The usual 16-byte PCM format: format 1, one channel, 8000 samples a second, 8000
            // bytes a second, 1 byte per frame, 8 bits per sample.
            w.write(std::uint16_t{1}).write(std::uint16_t{1}).write(std::uint32_t{8000});
            w.write(std::uint32_t{8000}).write(std::uint16_t{1}).write(std::uint16_t{8});
        }
        FourCCChunkWriter data(w, KRLib::make_fourcc("data"));
        // An odd number of one-byte samples, so the data chunk needs a pad that must not appear in
        // its size.
        for (int i = 0; i < 801; ++i) w.write(static_cast<std::uint8_t>(128 + (i % 16) * 4));
    }
    std::string out;
    ASSERT_EQ(qxtest::runCommand({"soxi", "-s", path}, &out), 0) << out;
    EXPECT_EQ(out.substr(0, 3), "801");
    std::string script =
        "import chunk,sys\n"
        "f=open(sys.argv[1],'rb')\n"
        "r=chunk.Chunk(f,bigendian=False)\n"
        "print(r.getname().decode(),r.getsize(),r.read(4).decode())\n"
        "while True:\n"
        "  try: c=chunk.Chunk(r,bigendian=False)\n"
        "  except EOFError: break\n"
        "  print(c.getname().decode(),c.getsize()); c.skip()\n";
    out.clear();
    ASSERT_EQ(qxtest::runCommand({"python3", "-W", "ignore", "-c", script, path}, &out), 0) << out;
    // 838 is 4 for the form type, 8 + 16 for the format and 8 + 801 + 1 for the data. Two blanks
    // follow "fmt" because the tag itself ends in one.
    EXPECT_EQ(out, "RIFF 838 WAVE\nfmt  16\ndata 801\n");
}

TEST(ChunkMarkTest, WalksBigEndianAiffMadeBySox) {
    qxtest::TempDir dir;
    auto path = (dir / "tone.aiff").string();
    std::string log;
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.01", "sine",
                                  "440"}, &log), 0) << log;
    FileInStream in(path);
    Reader r(in);
    FourCCChunkMark<BE> form(r, 2);
    ASSERT_EQ(form.id(), KRLib::make_fourcc("FORM"));
    EXPECT_EQ(form.end(), in.seek(0, Seek::End));
    // The check above left the file at its end. The first child starts at 12, after the 8-byte
    // header and the 4-byte form type.
    in.seek(12, Seek::Set);
    std::uint32_t frames = 0, sound_bytes = 0;
    while (r.avail() >= 8) {
        FourCCChunkMark<BE> m(r, 2);
        if (m.id() == KRLib::make_fourcc("COMM")) {
            // Only the first two COMM fields are read, and in file order; skip passes over the
            // rest.
            EXPECT_EQ((r.read<std::uint16_t, BE>()), 1); // channels
            frames = r.read<std::uint32_t, BE>();
        } else if (m.id() == KRLib::make_fourcc("SSND")) {
            sound_bytes = m.size();
        }
        m.skip();
    }
    // 0.01 seconds at 8000 samples a second give 80 frames, which at 16 bits and one channel are
    // 160 bytes.
    EXPECT_EQ(frames, 80u);
    EXPECT_EQ(sound_bytes, 8u + 160u); // offset and block size, then the samples
}
