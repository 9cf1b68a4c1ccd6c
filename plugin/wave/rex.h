#pragma once
// REX2 loops through the vendor's REX Shared Library, found and loaded at
// run time. While a handler lives, its inner parser is registered (last) and
// REX2 files load like other waves: rendered slice by slice into memory,
// each slice a loop of mode Slice.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/ustring.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/rex/REX.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Rex2Handler final : public File::Parser {
public:
    static constexpr std::uint32_t Type = 0x52455800u; // "REX" and a zero byte

    // Releases the bundle it owns.
    struct BundleDeleter {
        void operator()(__CFBundle* bundle) const noexcept;
    };
    using BundleHandle = std::unique_ptr<__CFBundle, BundleDeleter>;
    // Checks a found library and binds it; throws to try the next folder.
    using LoadCallback = std::function<void(CFBundleRef bundle, unsigned major, unsigned minor, unsigned patch)>;

    class Impl;

    // Throws "Could not locate REX library" (or why the library found was
    // refused); then no REX2 parser is registered.
    Rex2Handler();
    ~Rex2Handler() override;

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;

    static BundleHandle load(const LoadCallback& callback);
    static void* FindRex(CFBundleRef bundle, const char* name);

private:
    std::unique_ptr<Impl> impl_;
};

class Rex2Handler::Impl final : public File::Parser {
public:
    static constexpr std::uint32_t Type = KRLib::make_fourcc("REX2");
    // Samples (frames times channels) a loop may hold: this many per byte
    // of the file, and never fewer than FreeSamples (32 MB of floats).
    static constexpr std::uint64_t SamplesPerFileByte = 64;
    static constexpr std::uint64_t FreeSamples = std::uint64_t(1) << 23;

    Impl();
    ~Impl() override;

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;

    // Returns for success; throws the library's error otherwise.
    static void check(REX::REXError code);

private:
    void bind(CFBundleRef bundle, unsigned major, unsigned minor, unsigned patch);

    REX::REXDeleteProc delete_ = nullptr;
    REX::REXCreateProc create_ = nullptr;
    REX::REXGetInfoProc getInfo_ = nullptr;
    REX::REXGetSliceInfoProc getSliceInfo_ = nullptr;
    REX::REXSetOutputSampleRateProc setOutputSampleRate_ = nullptr;
    REX::REXRenderSliceProc renderSlice_ = nullptr;
    REX::REXOpenProc open_ = nullptr;
    REX::REXCloseProc close_ = nullptr;
    BundleHandle bundle_;
};

} // namespace ZEZuvu::Wave
