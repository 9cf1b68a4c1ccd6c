#pragma once
// The identity of a stored thing of the sampler (bank, program, performance,
// wave, matrix, preset): where it lives, the name the user sees and, for a
// local file, the file's time and size when last read or written, so it can
// tell whether it needs saving.
#include "foundation/file.h"
#include "foundation/filename.h"
#include "foundation/ref.h"
#include "foundation/url.h"

#include <optional>
#include <ostream>
#include <string>

namespace ZEZuvu {

class SoundItem : public KRLib::WeakRefCountedT, public KRLib::ModCounted, public KRLib::MemUsage {
public:
    using FileInfo = KRLib::FS::FileInfo;

    SoundItem() = default;
    explicit SoundItem(KRLib::URL url);
    SoundItem(KRLib::URL url, std::string name);
    SoundItem(KRLib::URL url, std::string name, std::optional<FileInfo> info);
    SoundItem(KRLib::URL url, KRLib::FS::Timestamp time, std::uint64_t size);
    // A copy is a new item: it counts as modified when the original was touched.
    SoundItem(SoundItem const& o);
    SoundItem(SoundItem&& o) noexcept;
    SoundItem& operator=(SoundItem const& o);
    SoundItem& operator=(SoundItem&& o) noexcept;

    bool modified() const override;
    std::size_t usage() const override { return url.str().size() + name.size(); }

    bool isFile() const { return url.scheme() == "file"; }
    KRLib::FS::Filename file() const;
    std::string path() const;
    KRLib::FS::Timestamp timestamp() const { return info ? info->time : KRLib::FS::Timestamp{}; }
    std::uint64_t size() const { return info ? info->size : 0; }
    bool fileModified() const;
    void update(FileInfo const& i) { info = i; }
    void update(KRLib::FS::Filename const& file, std::optional<std::string> name = std::nullopt);

    bool operator==(SoundItem const& o) const { return url.str() == o.url.str() && name == o.name && info == o.info; }
    friend std::ostream& operator<<(std::ostream& out, SoundItem const& s) { return out << s.name; }

    KRLib::URL url;
    std::string name;
    std::optional<FileInfo> info;

private:
    void copyCount(ModCounted const& o);
};

} // namespace ZEZuvu
