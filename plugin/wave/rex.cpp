/*
 * Loads REX2 loops through a shared library that is looked up at run time. Building a Rex2Handler
 * builds an Impl, whose constructor runs load with bind as the callback: load walks the folders,
 * bind judges the version and collects the function pointers, and the accepted bundle is kept in
 * bundle_ because those pointers lead into it. parse then checks the signature, gives the bytes to
 * the library, gathers the slices as loops and renders them into one buffer that the returned
 * RamSource takes over. Library errors become exceptions in check, which this code also calls with
 * a fixed code to report its own findings.
 */
#include "plugin/wave/rex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/corefoundation/CFBundle.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFURL.h"
#include "platform/foundation/folders.h"

namespace ZEZuvu::Wave {

namespace {

// The order matters: load stops at the first library that is accepted, so one in the user's folder
// wins over a system-wide one.
constexpr unsigned Domains[] = {1, 2, 4, 8}; // user, local, network, system

// Turns a musical position into a frame number, rounded down. With 15360 pulses, a rate of 44100
// and a tempo of 120000 (thousandths of a beat per minute), per is 30720000 and the result is
// 22050 frames, half a second.
std::uint32_t pulsesToFrames(std::int64_t pulses, std::int32_t rate, std::int32_t nativeTempo) {
    // The product is formed unsigned because a large tempo from a file would overflow a signed
    // int, which is undefined. 16777216 wraps to 0 and is caught below; 8388608 turns negative, so
    // positive pulses give negative frames and count as corrupt.
    const std::int32_t per = static_cast<std::int32_t>(static_cast<std::uint32_t>(nativeTempo) * 256u);
    if (per == 0) Rex2Handler::Impl::check(REX::kREXError_InvalidTempo);
    const double frames = std::trunc(double(pulses) * double(rate) * 1000.0 / double(per));
    // Written as a negation so that NaN fails too. Both bounds have to be tested before the cast,
    // since converting a double outside the target's range is undefined.
    if (!(frames >= 0) || frames > 4294967295.0) Rex2Handler::Impl::check(REX::kREXError_FileCorrupt);
    return static_cast<std::uint32_t>(frames);
}

} // namespace

void Rex2Handler::BundleDeleter::operator()(__CFBundle* bundle) const noexcept {
    if (bundle) CFRelease(bundle);
}

// Gives null when the bundle does not export the name. The string comes from a Create function, so
// it is owned here and must be released.
void* Rex2Handler::FindRex(CFBundleRef bundle, const char* name) {
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    void* entry = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return entry;
}

// Returns the first bundle that the callback accepts. A callback that throws only rejects its
// candidate: the exception is kept, the bundle is released at the end of that round, and the
// search goes on. If nothing is accepted, the last refusal is rethrown, which tells the user more
// than the general message used when no bundle was found.
Rex2Handler::BundleHandle Rex2Handler::load(const LoadCallback& callback) {
    std::exception_ptr last;
    for (unsigned domain : Domains) {
        const auto folders = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, domain);
        if (folders.empty()) continue;
        const std::string path = folders.front() + "/Propellerhead Software/Rex/REX Shared Library.bundle";
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), true);
        BundleHandle bundle(url ? CFBundleCreate(nullptr, url) : nullptr);
        if (url) CFRelease(url);
        if (!bundle) continue;
        const UInt32 version = CFBundleGetVersionNumber(bundle.get());
        try {
            // The packed version holds the major number in the top byte and minor and patch in the
            // next two half bytes: 0x01710000 is passed on as 1, 7, 1.
            callback(bundle.get(), (version >> 24) & 0xFF, (version >> 20) & 0xF, (version >> 16) & 0xF);
            return bundle;
        } catch (...) {
            last = std::current_exception();
        }
    }
    if (last) std::rethrow_exception(last);
    throw std::runtime_error("Could not locate REX library");
}

Rex2Handler::Rex2Handler() {
    // The handler only forwards; its inner parser is the registered one.
    KRLib::AutoRegistry<File::Parser>::remove(this);
    impl_ = std::make_unique<Impl>();
}

Rex2Handler::~Rex2Handler() = default;

std::shared_ptr<Source> Rex2Handler::parse(KRLib::IO::Reader& reader, const File::file_source_type& where) {
    return impl_->parse(reader, where);
}

// Returns only for kREXError_NoError, so callers need no return or branch after passing a fixed
// error code. Codes that are not listed still throw, through the default.
void Rex2Handler::Impl::check(REX::REXError code) {
    switch (code) {
    case REX::kREXError_NoError: return;
    case REX::kREXError_OperationAbortedByUser: throw std::runtime_error("Operator aborted by user");
    case REX::kREXError_NoCreatorAvailable: throw std::runtime_error("No creator available");
    case REX::kREXError_OutOfMemory: throw std::runtime_error("Out of memory");
    case REX::kREXError_FileCorrupt: throw std::runtime_error("File corrupt");
    case REX::kREXError_REX2FileTooNew: throw std::runtime_error("Unsupported REX version");
    case REX::kREXError_FileHasZeroLoopLength: throw std::runtime_error("Zero loop length");
    case REX::kREXError_InvalidHandle: throw std::invalid_argument("Invalid handle");
    case REX::kREXError_InvalidSize: throw std::invalid_argument("Invalid size");
    case REX::kREXError_InvalidArgument: throw std::invalid_argument("Invalid argument");
    case REX::kREXError_InvalidSlice: throw std::invalid_argument("Invalid slice");
    case REX::kREXError_InvalidSampleRate: throw std::invalid_argument("Invalid samplerate");
    case REX::kREXError_BufferTooSmall: throw std::invalid_argument("Buffer too small");
    case REX::kREXError_InvalidTempo: throw std::invalid_argument("Invalid tempo");
    default: throw std::runtime_error("REX error");
    }
}

Rex2Handler::Impl::Impl() {
    // Registered by the base already; leaving by exception undoes it.
    bundle_ = load([this](CFBundleRef b, unsigned major, unsigned minor, unsigned patch) { bind(b, major, minor, patch); });
}

void Rex2Handler::Impl::bind(CFBundleRef b, unsigned major, unsigned minor, unsigned patch) {
    if (major < 1) throw std::runtime_error("Too old REX DLL");
    // Minor and patch are at most 15 each, so the weight of 1000 keeps them apart. 1.1.0 gives
    // 1000 and is refused; 1.1.1 gives 1001 and passes, as does 1.2.0 with 2000.
    if (major == 1 && minor * 1000 + patch <= 1000) throw std::runtime_error("Too old REX API");
    delete_ = reinterpret_cast<REX::REXDeleteProc>(FindRex(b, "REXDelete"));
    create_ = reinterpret_cast<REX::REXCreateProc>(FindRex(b, "REXCreate"));
    getInfo_ = reinterpret_cast<REX::REXGetInfoProc>(FindRex(b, "REXGetInfo"));
    getSliceInfo_ = reinterpret_cast<REX::REXGetSliceInfoProc>(FindRex(b, "REXGetSliceInfo"));
    setOutputSampleRate_ = reinterpret_cast<REX::REXSetOutputSampleRateProc>(FindRex(b, "REXSetOutputSampleRate"));
    renderSlice_ = reinterpret_cast<REX::REXRenderSliceProc>(FindRex(b, "REXRenderSlice"));
    open_ = reinterpret_cast<REX::REXOpenProc>(FindRex(b, "Open"));
    if (!open_) open_ = reinterpret_cast<REX::REXOpenProc>(FindRex(b, "REXInitializeDLL"));
    close_ = reinterpret_cast<REX::REXCloseProc>(FindRex(b, "Close"));
    if (!close_) close_ = reinterpret_cast<REX::REXCloseProc>(FindRex(b, "REXUninitializeDLL"));
    // A later major version is welcome as long as it still offers the
    // calls this reader makes.
    if (major >= 2 && (!delete_ || !create_ || !getInfo_ || !getSliceInfo_ || !setOutputSampleRate_ || !renderSlice_))
        throw std::runtime_error("Unsupported REX API version");
}

Rex2Handler::Impl::~Impl() {
    if (close_) close_();
}

// Returns null when the signature does not match, which means the data is not REX2; once it
// matches, problems are reported by exceptions. The signature is "CAT " at byte 0 and "REX2" at
// byte 8, and the four bytes between are read but not compared.
std::shared_ptr<Source> Rex2Handler::Impl::parse(KRLib::IO::Reader& reader, const File::file_source_type& where) {
    KRLib::IO::Reader::marker back(reader);
    {
        unsigned char head[12];
        if (reader.stream().read(head, 4) < 4 || std::memcmp(head, "CAT ", 4) != 0) return {};
        if (reader.stream().read(head + 4, 8) < 8 || std::memcmp(head + 8, "REX2", 4) != 0) return {};
    }
    // Tested after the signature, so other kinds of file still get null here instead of an error.
    // bind lets a library of major version 1 through with entries missing, and this is where that
    // shows.
    if (!delete_ || !create_ || !getInfo_ || !getSliceInfo_ || !setOutputSampleRate_ || !renderSlice_)
        throw std::runtime_error("REX error");

    // Both possible owners of the bytes are declared before the handle's guard, so they are
    // destroyed after it and the bytes stay valid until the library has deleted the handle.
    std::unique_ptr<KRLib::IO::MemoryMap> map;
    std::vector<char> buffer;
    const char* bytes;
    std::uint64_t size;
    if (auto name = where.file()) {
        map = std::make_unique<KRLib::IO::MemoryMap>(KRLib::FS::File(*name), 0, 0);
        bytes = reinterpret_cast<const char*>(map->data());
        size = map->size();
    } else {
        // The signature test has consumed 12 bytes, so reading restarts at the saved position. The
        // second resize cuts the buffer to what was really read.
        reader.seek(back.saved());
        buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(reader.avail(), 0)));
        buffer.resize(reader.stream().read(buffer.data(), buffer.size()));
        bytes = buffer.data();
        size = buffer.size();
    }
    // The library takes the size as a signed 32-bit number.
    if (size > 0x7FFFFFFF) check(REX::kREXError_InvalidSize);

    REX::REXHandle handle = nullptr;
    check(create_(&handle, bytes, static_cast<std::int32_t>(size), nullptr, nullptr));
    // Set up only after create_ has succeeded, so a failed creation is not followed by a delete,
    // while any later exception still frees the handle.
    struct Release {
        REX::REXDeleteProc del;
        REX::REXHandle* h;
        ~Release() { del(h); }
    } release{delete_, &handle};

    REX::REXInfo rex{};
    check(getInfo_(handle, sizeof rex, &rex));
    // The same rate goes into pulsesToFrames below, so slice positions and rendered audio count in
    // the same frames.
    check(setOutputSampleRate_(handle, rex.fSampleRate));
    if (rex.fChannels < 1 || rex.fSliceCount < 0) check(REX::kREXError_FileCorrupt);
    // Voices, the streamer and the views carry at most two channels, and
    // every other format refuses more when it is opened: a loop of more
    // would load and then play or draw wrongly.
    if (rex.fChannels > 2) throw std::runtime_error("Unsupported channel count");

    DataInfo info;
    // Starts as the loop's musical length and grows in the loop below when a slice rings on past
    // it. Positions use the original tempo; fTempo is only reported in info.
    std::uint32_t length = pulsesToFrames(rex.fPPQLength, rex.fSampleRate, rex.fOriginalTempo);
    for (std::int32_t i = 0; i < rex.fSliceCount; ++i) {
        REX::REXSliceInfo slice{};
        check(getSliceInfo_(handle, i, sizeof slice, &slice));
        if (slice.fSampleLength < 0) check(REX::kREXError_FileCorrupt);
        const std::uint32_t start = pulsesToFrames(slice.fPPQPos, rex.fSampleRate, rex.fOriginalTempo);
        // Added in 64 bits so that the overflow is visible: 4294967000 + 1000 is 4294968000 and is
        // refused, where 32 bits would wrap to 704.
        const std::uint64_t end = std::uint64_t(start) + std::uint32_t(slice.fSampleLength);
        if (end > 0xFFFFFFFFu) check(REX::kREXError_FileCorrupt);
        // The name is more than a label: the render loop reads the slice index back from it with
        // stoi, so it must stay a plain number.
        info.loops.emplace_back(std::to_string(i), start, static_cast<std::uint32_t>(end), LoopBase::Slice);
        length = std::max(length, static_cast<std::uint32_t>(end));
    }

    // The lengths are the library's reading of the file: a few bytes may
    // claim gigabytes of audio. What the loop may take is bounded by the
    // file's size (a generous compression ratio) with a floor for short
    // loops.
    const std::uint64_t samples = std::uint64_t(length) * std::uint64_t(rex.fChannels);
    // Must come before the allocation. For files below 131072 bytes the floor of 8388608 samples
    // decides, which is 4194304 stereo frames; above that the limit grows by 64 samples per byte.
    if (samples > std::max<std::uint64_t>(FreeSamples, size * SamplesPerFileByte)) check(REX::kREXError_FileCorrupt);

    Data data(length, static_cast<std::uint8_t>(rex.fChannels));
    std::vector<float*> outputs(data.channels);
    for (const Loop& slice : info.loops) {
        // The slice fits behind this pointer because length was raised to at least every slice's
        // end.
        for (unsigned c = 0; c < data.channels; ++c) outputs[c] = data.channel(c) + slice.start;
        check(renderSlice_(handle, std::stoi(slice.name), static_cast<std::int32_t>(slice.end - slice.start),
                           outputs.data()));
    }

    info.start = 0;
    info.end = length;
    info.rate = static_cast<std::uint32_t>(std::max(rex.fSampleRate, 0));
    // 120000 becomes 120.0, and anything above 300000 is held at 300.
    info.tempo = std::clamp(float(rex.fTempo) / 1000.0f, 0.0f, 300.0f);
    info.frames = length;
    info.bits = static_cast<std::uint32_t>(rex.fBitDepth);
    // Inside Impl this is Impl::Type, the "REX2" code, not the Type of the outer handler.
    info.type = Type;
    info.channels = data.channels;
    // Describes the file's samples, not the floats held in memory. 16 and 24 bits share Pcm and
    // are told apart by info.bits.
    info.format = rex.fBitDepth == 8                            ? AudioFormat::Pcm8
                  : rex.fBitDepth == 16 || rex.fBitDepth == 24 ? AudioFormat::Pcm
                                                                : AudioFormat::Unspecified;
    return std::make_shared<RamSource>(std::move(info), std::move(data));
}

} // namespace ZEZuvu::Wave
