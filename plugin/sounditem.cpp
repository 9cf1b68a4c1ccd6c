#include "plugin/sounditem.h"

namespace ZEZuvu {

namespace {

// A file's URL is read as its file name is, where "+" is itself; other
// schemes keep the form encoding of their parts.
std::string decodedLastComponent(KRLib::URL const& url) {
    if (url.scheme().empty() || url.scheme() == "file") return std::string(KRLib::FS::Filename(url).file());
    return KRLib::URLDecoder::decode(KRLib::FS::file(url.path()));
}

std::optional<KRLib::FS::FileInfo> infoOf(KRLib::URL const& url) {
    if (url.scheme() != "file") return std::nullopt;
    return KRLib::FS::FileInfo(KRLib::FS::Filename(url).path());
}

} // namespace

SoundItem::SoundItem(KRLib::URL u) : SoundItem(u, decodedLastComponent(u)) {}

SoundItem::SoundItem(KRLib::URL u, std::string n) : url(std::move(u)), name(std::move(n)), info(infoOf(url)) {}

SoundItem::SoundItem(KRLib::URL u, std::string n, std::optional<FileInfo> i)
    : url(std::move(u)), name(std::move(n)), info(i) {}

SoundItem::SoundItem(KRLib::URL u, KRLib::FS::Timestamp time, std::uint64_t size)
    : url(std::move(u)), name(decodedLastComponent(url)), info(FileInfo(time, size)) {}

// A copy takes the original's count and a saved count of 0, in one step
// (the count of a long-lived item may be in the billions).
void SoundItem::copyCount(ModCounted const& o) { setCounts(o.modcount(), 0); }

SoundItem::SoundItem(SoundItem const& o)
    : WeakRefCountedT(), ModCounted(), MemUsage(), url(o.url), name(o.name), info(o.info) {
    copyCount(o);
}

SoundItem::SoundItem(SoundItem&& o) noexcept
    : WeakRefCountedT(), ModCounted(static_cast<ModCounted&&>(o)), MemUsage(), url(std::move(o.url)),
      name(std::move(o.name)), info(std::move(o.info)) {
    static_cast<ModCounted&>(o) = ModCounted();
}

SoundItem& SoundItem::operator=(SoundItem const& o) {
    if (this != &o) {
        url = o.url;
        name = o.name;
        info = o.info;
        static_cast<ModCounted&>(*this) = o;
    }
    return *this;
}

SoundItem& SoundItem::operator=(SoundItem&& o) noexcept {
    if (this != &o) {
        url = std::move(o.url);
        name = std::move(o.name);
        info = std::move(o.info);
        static_cast<ModCounted&>(*this) = static_cast<ModCounted&&>(o);
    }
    return *this;
}

KRLib::FS::Filename SoundItem::file() const { return isFile() ? KRLib::FS::Filename(url) : KRLib::FS::Filename(); }

std::string SoundItem::path() const { return isFile() ? KRLib::FS::Filename(url).path() : std::string(url.path()); }

bool SoundItem::fileModified() const {
    if (!info) return true;
    KRLib::FS::Filename f = file();
    KRLib::FS::FileInfo now(f.path());
    if (now != *info) return true;
    return name != f.name();
}

bool SoundItem::modified() const { return ModCounted::modified() || fileModified(); }

void SoundItem::update(KRLib::FS::Filename const& f, std::optional<std::string> n) {
    url = KRLib::URL(f);
    // The file name is already decoded: decoding it again would read a
    // "%" as an escape and a "+" as a space.
    name = n ? std::move(*n) : std::string(f.file());
    info = KRLib::FS::FileInfo(f.path());
}

} // namespace ZEZuvu
