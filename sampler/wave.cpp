#include "sampler/wave.h"

#include <stdexcept>

#include "foundation/file.h"
#include "foundation/vfs.h"
#include "sampler/wavemapper.h"

namespace QX {

namespace wave_detail {

ZEZuvu::Wave::File openFile(const KRLib::URL& url, WaveContext& context) {
    using Where = ZEZuvu::Wave::File::file_source_type;
    const Where where(&url, [&context](const ZEZuvu::Wave::DataInfo& info) { return context.shouldLoadStreaming(info); });
    return ZEZuvu::Wave::File(url, where);
}

} // namespace wave_detail

Wave::Wave() : ZEZuvu::Wave::Source(ZEZuvu::Wave::DataInfo()) {}

Wave::Wave(const KRLib::URL& url, WaveContext& context) : Wave(url, wave_detail::openFile(url, context), context) {}

Wave::Wave(const KRLib::URL& url, ZEZuvu::Wave::File file, WaveContext& context)
    : ZEZuvu::SoundItem(url), ZEZuvu::Wave::Source(file.info()), context_(&context), file_(std::move(file)) {}

Wave::Wave(const KRLib::URL& url, const ZEZuvu::Wave::DataInfo& info, ZEZuvu::Wave::File file, WaveContext& context)
    : ZEZuvu::SoundItem(url), ZEZuvu::Wave::Source(info), context_(&context), file_(std::move(file)) {}

Wave::Wave(const Wave& o)
    : ZEZuvu::SoundItem(o), ZEZuvu::Wave::Source(o.info_), buffers_(o.buffers_), peaks_(o.peaks_),
      context_(o.context_), file_(o.file_), processed_(o.processed_), embedded_(o.embedded_), ownFile_(o.ownFile_) {}

Wave::Wave(Wave&& o)
    : ZEZuvu::SoundItem(std::move(o)), ZEZuvu::Wave::Source(std::move(o.info_)), buffers_(std::move(o.buffers_)),
      peaks_(std::move(o.peaks_)), context_(o.context_), file_(std::move(o.file_)), processed_(o.processed_),
      embedded_(o.embedded_), ownFile_(std::move(o.ownFile_)) {
    o.file_ = ZEZuvu::Wave::File();
}

Wave& Wave::operator=(const Wave& o) {
    if (this == &o) return *this;
    ZEZuvu::SoundItem::operator=(o);
    info_ = o.info_;
    buffers_ = o.buffers_;
    peaks_ = o.peaks_;
    context_ = o.context_;
    file_ = o.file_;
    processed_ = o.processed_;
    embedded_ = o.embedded_;
    ownFile_ = o.ownFile_;
    return *this;
}

Wave& Wave::operator=(Wave&& o) {
    if (this == &o) return *this;
    ZEZuvu::SoundItem::operator=(std::move(o));
    info_ = std::move(o.info_);
    buffers_ = std::move(o.buffers_);
    peaks_ = std::move(o.peaks_);
    context_ = o.context_;
    file_ = std::move(o.file_);
    o.file_ = ZEZuvu::Wave::File();
    processed_ = o.processed_;
    embedded_ = o.embedded_;
    ownFile_ = std::move(o.ownFile_);
    return *this;
}

Wave::~Wave() = default;

void Wave::ownFile(KRLib::FS::FileDeleter file) {
    ownFile_ = std::make_shared<const KRLib::FS::FileDeleter>(std::move(file));
}

bool Wave::operator==(const Wave& o) const {
    return ZEZuvu::SoundItem::operator==(o) && file_ == o.file_ &&
           static_cast<const ZEZuvu::Wave::Info&>(info_) == static_cast<const ZEZuvu::Wave::Info&>(o.info_);
}

const KRLib::Ref<Wave>& Wave::none() {
    // Kept for the whole run, past the destruction of other statics that
    // may still hold it.
    static const KRLib::Ref<Wave>* wave = [] {
        auto* w = new KRLib::Ref<Wave>(KRLib::make_ref<Wave>());
        (*w)->name = "<none>";
        (*w)->reset();
        adopt(w->get());
        return w;
    }();
    return *wave;
}

KRLib::Ref<RangedWaveBuffer> Wave::buffer(std::uint32_t offset, std::uint32_t frames) {
    if (!active()) return {};
    const Key key(offset, frames);
    if (auto it = buffers_.find(key); it != buffers_.end()) {
        if (KRLib::Ref<RangedWaveBuffer> live = it->second.lock()) return live;
        buffers_.erase(it);
    }
    ZEZuvu::Wave::Data data = file_.source()->load(offset, frames);
    // The source shortens a range that runs past its end: the buffer says
    // which frames it really holds.
    const ZEZuvu::Wave::Range loaded(offset, offset + data.frames);
    auto made = KRLib::make_ref<RangedWaveBuffer>(context_, std::move(data), loaded);
    buffers_.insert_or_assign(key, KRLib::WeakRef<RangedWaveBuffer>(made));
    return made;
}

std::uint32_t Wave::played() const { return info_.end > info_.start ? info_.end - info_.start : 0; }

bool Wave::canStream() const {
    return file_.source()->streamable() && context_ && played() > context_->buffer_size();
}

bool Wave::streamable() const { return canStream() && played() > context_->head_size(info_); }

std::shared_ptr<ZEZuvu::Wave::Stream> Wave::stream() const { return file_.source()->stream(); }

ZEZuvu::Wave::Data Wave::load(unsigned offset, unsigned frames) const { return file_.source()->load(offset, frames); }

void Wave::process(const ZEZuvu::Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                   unsigned blockSize) const {
    file_.source()->process(callback, offset, frames, blockSize);
}

std::size_t Wave::usage() const {
    std::size_t bytes = ZEZuvu::SoundItem::usage() + sizeof(Wave);
    for (const auto& [key, weak] : buffers_)
        if (KRLib::Ref<RangedWaveBuffer> live = weak.lock())
            bytes += sizeof(float) * std::size_t(live->frames) * std::size_t(live->channels);
    return bytes;
}

// The sound item's own file test compares the name with the file name
// without its extension, while a wave opened from a URL is named with it;
// so the file is compared here by time, size and the name it was opened by.
// A wave read out of another file (a SoundFont's sample, whose URL names
// the font's file) has no file of its own to compare: it is read again from
// there. A wave from nowhere on disk (a recording, audio in memory) has
// changed.
bool Wave::fileChanged() const {
    if (!isFile()) return url.empty() || !KRLib::FS::isFile(KRLib::URLDecoder::decode(url.path()));
    const std::optional<FileInfo>& recorded = ZEZuvu::SoundItem::info;
    if (!recorded) return true;
    const KRLib::FS::Filename f = file();
    if (KRLib::FS::FileInfo(f.path()) != *recorded) return true;
    return name != f.file();
}

bool Wave::modified() const {
    if (!active()) return false;
    if (KRLib::ModCounted::modified() || fileChanged() || processed_) return true;
    const ZEZuvu::Wave::Info& reference = WaveMapper::mapped_info(*this, file_.info());
    return static_cast<const ZEZuvu::Wave::Info&>(info_) != reference;
}

bool Wave::can_reconstruct() const {
    if (embedded_ || processed_) return false;
    if (!fileChanged()) return true;
    try {
        KRLib::VFS::ItemRef item = KRLib::VFS::open(url);
        return item && item->isFile();
    } catch (...) {
        return false;
    }
}

void Wave::mapped_to(WaveMapper& mapper) const { mapper.map_info(*this, info_); }

void Wave::reset(ZEZuvu::Wave::File file) {
    file_ = std::move(file);
    info_ = file_.info();
    processed_ = false;
    buffers_.clear();
}

void Wave::source(std::shared_ptr<ZEZuvu::Wave::Source> source) {
    if (!source) throw std::invalid_argument("No wave source");
    file_ = ZEZuvu::Wave::File(std::move(source));
    info_ = file_.info();
    peaks_.reset();
    processed_ = true;
    buffers_.clear();
}

} // namespace QX
