/*
 * Exercises the bridge between C++ and Apple's CoreFoundation, Foundation and Objective-C runtime:
 * status codes and errors as exceptions, strings, data and URLs, and classes built at run time.
 * Conversions are checked by a round trip or against known bytes. The class tests log destruction
 * through a global pointer, which each sets before an object can be released and clears after its
 * class is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/coresupport.h"
#include "foundation/nssupport.h"

using namespace KRLib;

TEST(MacOSException, NamesKnownStatusesAndNumbersOthers) {
    // A status without a known name is printed as a number; -50 has one and gets its text. A
    // context string leaves the status as it was.
    EXPECT_STREQ(MacOSException(-12345).what(), "Error code -12345");
    EXPECT_STREQ(MacOSException(-50).what(), "paramErr: error in user parameter list");
    EXPECT_STREQ(MacOSException(-50).code().category().name(), "OSStatus");
    EXPECT_EQ(MacOSException(-43, "open").status(), -43);
}

TEST(CFError, ThrowsTheReportedErrorWhenItsScopeEnds) {
    bool thrown = false;
    try {
        // The address-of operator gives the slot that a CoreFoundation call would fill with its
        // error. The object lives inside the try block, so the exception thrown as its scope ends
        // is still caught below.
        CFError error;
        *&error = CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -36, nullptr);
    } catch (const MacOSException& e) {
        thrown = true;
        EXPECT_EQ(e.status(), -36);
        EXPECT_NE(std::string(e.what()).find("NSOSStatusErrorDomain error -36"), std::string::npos) << e.what();
    }
    // Without this flag the test would pass even if nothing were thrown.
    EXPECT_TRUE(thrown);
    // An error slot that was never filled must end quietly.
    EXPECT_NO_THROW({ CFError none; });
}

TEST(CFWCS, TakesRangesOfMultiByteText) {
    const std::string text = "R\xC3\xA9gion \xF0\x9F\x8E\xB9!"; // "Région 🎹!"
    auto s = makeCFString(text);
    EXPECT_EQ(CFWCS(s.get()).str(), text);
    // Offset and length count UTF-16 units, not bytes or characters: the accented letter is one
    // unit but two bytes in UTF-8.
    EXPECT_EQ(CFWCS(s.get(), 1, 1).str(), "\xC3\xA9");
    // The emoji starts at unit 7 and takes two units, 7 and 8. A length beyond the end is cut to
    // what is there.
    EXPECT_EQ(CFWCS(s.get(), 7, 100).str(), "\xF0\x9F\x8E\xB9!");
    EXPECT_EQ(__CFWCS<char16_t>(s.get(), 7, 2).str(), u"\U0001F3B9");
    EXPECT_EQ(CFWCS(nullptr).str(), "");
    EXPECT_EQ(NSWCS(NSString(text).get()).str(), text);
}

TEST(CFData, CopiesAStreamAndStreamsBackWithSeeksFromTheEnd) {
    const std::string bytes = "0123456789";
    IO::ByteInStream in(bytes.data(), bytes.size());
    // The copy starts at the stream's current position, so "01" is left out and 8 bytes remain.
    in.seek(2, IO::Seek::Set);
    CFData data(in);
    EXPECT_EQ(data.copy(), std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end()));
    CFDataInStream stream(std::move(data));
    // 4 before the end of 8 bytes is position 4, counted within the copy, where "6" stands.
    EXPECT_EQ(stream.seek(-4, IO::Seek::End), 4);
    char four[4];
    EXPECT_EQ(stream.read(four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), "6789");
    EXPECT_EQ(CFData().range().first, nullptr);
}

namespace {

// A source that counts the calls made into it, behind a buffer of its own.
class CountingInStream final : public IO::InStream {
public:
    static constexpr std::int64_t BufferSize = 4096;
    explicit CountingInStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
        // Fields of the base class: the array is handed to it as its buffer, and owns_buffer_
        // marks it as the stream's own.
        buffer_ = new unsigned char[BufferSize];
        owns_buffer_ = true;
        capacity_ = BufferSize;
    }
    // Counts do_read only; seeks and avail are free.
    std::size_t calls = 0;

protected:
    // Cannot wrap below zero, because do_read and do_seek both keep at_ within the size.
    std::int64_t do_avail() const override { return std::int64_t(bytes_.size() - at_); }
    std::uint64_t do_read(void* dst, std::uint64_t n) override {
        ++calls;
        const std::size_t k = std::min<std::size_t>(std::size_t(n), bytes_.size() - at_);
        std::memcpy(dst, bytes_.data() + at_, k);
        at_ += k;
        return k;
    }
    std::int64_t do_seek(std::int64_t offset, IO::Seek origin) override {
        const std::int64_t from = origin == IO::Seek::Set ? 0 : origin == IO::Seek::End ? std::int64_t(bytes_.size()) : std::int64_t(at_);
        // Offsets are added for each origin, so one from the end must be negative to go back.
        // Results outside the data are clamped rather than refused.
        at_ = std::size_t(std::clamp<std::int64_t>(from + offset, 0, std::int64_t(bytes_.size())));
        return std::int64_t(at_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace

TEST(CFData, ReadsTheRestOfAStreamInBlocksAndLeavesItsPosition) {
    // The extra 123 bytes make the last block a short one.
    std::vector<std::uint8_t> source(256 * 1024 + 123);
    // i * 7 alone repeats every 256 bytes; the slowly growing second term makes neighbouring
    // blocks differ, so one copied from the wrong place is noticed.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7 + i / 251);
    struct Case {
        const char* what;
        std::int64_t from;
    };
    const Case cases[] = {{"from the start", 0}, {"from inside the buffer", 10}, {"from past many blocks", 200000},
                          {"from the last byte", std::int64_t(source.size()) - 1}, {"at the end", std::int64_t(source.size())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingInStream in(source);
        in.seek(c.from, IO::Seek::Set);
        // Reset after the seek, so that only reads made by the copy are counted.
        in.calls = 0;
        CFData data(in);
        EXPECT_EQ(data.copy(), std::vector<std::uint8_t>(source.begin() + c.from, source.end()));
        EXPECT_EQ(in.position(), c.from);
        // Far fewer calls than bytes: at most one per buffer's worth.
        EXPECT_LE(in.calls, source.size() / CountingInStream::BufferSize + 2);
    }
}

TEST(CFURL, KeepsTheUrlText) {
    const URL url("file:///tmp/a%20b/c.wav");
    EXPECT_EQ(CFURL(url).url().str(), url.str());
}

TEST(ExceptionOutput, PrintsNestedChainsOneLinePerLevel) {
    std::exception_ptr chain;
    try {
        try {
            try {
                throw std::runtime_error("inner");
            } catch (...) {
                // throw_with_nested has to run inside the handler, since it attaches the exception
                // being handled at that moment.
                std::throw_with_nested(std::runtime_error("middle"));
            }
        } catch (...) {
            std::throw_with_nested(std::invalid_argument("outer"));
        }
    } catch (...) {
        chain = std::current_exception();
    }
    std::ostringstream out;
    out << chain;
    // One tab for each level below the first, whatever the depth, and no line break at the end.
    EXPECT_EQ(out.str(), "outer\n\tmiddle\n\tinner");
    std::ostringstream ns, other;
    ns << std::make_exception_ptr(NSException("NSRangeException", "index 3 beyond bounds"));
    // An int is no std::exception and has no text to print.
    other << std::make_exception_ptr(42);
    EXPECT_EQ(ns.str(), "NSRangeException: index 3 beyond bounds");
    EXPECT_EQ(other.str(), "Unknown exception");
}

namespace {
// Method implementations are plain functions and cannot capture a local log, hence this pointer.
// It must be set whenever ownDealloc or ~Tracked can run.
std::vector<std::string>* events = nullptr;
void ownDealloc(id self, SEL) { events->push_back("own dealloc"); }
// Its destructor shows when the last reference, the one held in an object's field, is dropped.
struct Tracked : RefCountedT<> {
    ~Tracked() override { events->push_back("field destroyed"); }
};
int answer(id, SEL) { return 7; }
} // namespace

TEST(ObjCClass, UniqueNamesDiffer) {
    const ObjC::UniqueName a("QxView"), b("QxView");
    // The runtime knows classes by name across the whole process, so equal prefixes must still
    // give different names.
    EXPECT_NE(a.str(), b.str());
    EXPECT_EQ(a.str().rfind("QxView", 0), 0u);
}

TEST(ObjCClass, DestroysFieldsAndRunsTheClassesOwnDealloc) {
    std::vector<std::string> log;
    events = &log;
    {
        ObjC::Class cls(ObjC::UniqueName("QxTracked"), NSObjectClass(), {},
                        {ObjC::FieldT<Ref<Tracked>>("tracked"), ObjC::FieldT<int>("count")},
                        {ObjC::Method("dealloc", ownDealloc), ObjC::Method("answer", answer)});
        id obj = objc::msg<id>(cls.get(), "new");
        // The field takes the only reference, so destroying the field destroys the Tracked object.
        ObjC::IVarAccess<Ref<Tracked>>(cls.get(), "tracked")(obj) = make_ref<Tracked>();
        ObjC::IVarAccess<int>(cls.get(), "count")(obj) = 3;
        EXPECT_EQ(objc::msg<int>(obj, "answer"), 7);
        // With a field that needs destruction, the dealloc that was passed in is found under this
        // second selector.
        EXPECT_TRUE(class_respondsToSelector(cls.get(), sel_registerName("__actual_dealloc")));
        objc_release(obj);
        // The class's own dealloc runs first, so it can still use its fields.
        EXPECT_EQ(log, (std::vector<std::string>{"own dealloc", "field destroyed"}));
        EXPECT_THROW(ObjC::IVarAccess<int>(cls.get(), "none"), std::runtime_error);
    }
    events = nullptr;
}

TEST(ObjCClass, WithoutDestructibleFieldsKeepsTheGivenDealloc) {
    std::vector<std::string> log;
    events = &log;
    // Kept as a string because the name is looked up again after the class is gone.
    const std::string name = ObjC::UniqueName("QxPlain");
    {
        ObjC::Class cls(name, NSObjectClass(), {}, {ObjC::FieldT<int>("n")}, {ObjC::Method("dealloc", ownDealloc)});
        EXPECT_EQ(objc_getClass(name.c_str()), cls.get());
        // An int needs no destructor, so the given dealloc is not moved to another selector.
        EXPECT_FALSE(class_respondsToSelector(cls.get(), sel_registerName("__actual_dealloc")));
        id obj = objc::msg<id>(cls.get(), "new");
        objc_release(obj); // ownDealloc does not free: the test frees
        EXPECT_EQ(log, std::vector<std::string>{"own dealloc"});
        // Has to happen before the block ends, because a class must not be taken down while an
        // instance exists.
        object_dispose(obj);
    }
    EXPECT_EQ(objc_getClass(name.c_str()), nullptr);
    // The runtime's type encoding: v for void, @ for an object, : for a selector.
    EXPECT_EQ((std::string(ObjC::Signature<void, id, SEL>())), "v@:");
    events = nullptr;
}
