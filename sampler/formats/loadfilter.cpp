/*
 * Supplies the neutral filter and finder, the default reuse of bank items, and the sorting of URLs
 * into item kinds. Loader asks the form of loaded that takes a bank, which falls back on the
 * filter's own form; the none() objects are shared by every loader that uses the defaults.
 */
#include "sampler/formats/loadfilter.h"

#include "sampler/formats/filetypes.h"
#include "sampler/formats/sfvfs.h"

namespace QX {

namespace {

class NoLoadFilter final : public LoadFilter {
public:
    // Only this form is empty. The inherited form with a bank still finds that bank's entries, so
    // they are reused.
    Bank::Loaded loaded(Bank::Item, const KRLib::URL&) const override { return {}; }
};

class NoFindMissing final : public FindMissing {
public:
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL&) override {
        return std::nullopt;
    }
    // False makes Loader::failed rethrow, so errors surface by default.
    bool failIgnore(const KRLib::URL&) override { return false; }
};

} // namespace

Bank::Loaded LoadFilter::loaded(Bank::Item kind, const Bank& bank, const KRLib::URL& url) const {
    Bank::Loaded found = bank.find(kind, url);
    if (!std::holds_alternative<std::monostate>(found)) return found;
    return loaded(kind, url);
}

LoadFilter& LoadFilter::none() {
    static NoLoadFilter filter;
    return filter;
}

FindMissing& FindMissing::none() {
    static NoFindMissing finder;
    return finder;
}

bool URLFilter::accept(const KRLib::URL& url) const {
    // Banks pass only an unrestricted filter; with kinds set, say to waves, a bank is refused
    // unless type() accepts it.
    if (kinds_.empty() && is_bank(url)) return true;
    return type(url).has_value();
}

std::optional<Bank::Item> URLFilter::type(const KRLib::URL& url) const {
    const std::optional<Bank::Item> kind = is_loadable(url);
    if (kind && !kinds_.empty() && !kinds_.contains(*kind)) return std::nullopt;
    return kind;
}

bool URLFilter::is_bank(const KRLib::URL& url) {
    return Formats::matches(url, {&Formats::Banks});
}

std::optional<Bank::Item> URLFilter::is_loadable(const KRLib::URL& url) {
    // The first match wins, so the order matters for a type listed in two groups.
    if (Formats::matches(url, {&Formats::Waves})) return Bank::Item::Wave;
    if (Formats::matches(url, {&Formats::Matrices})) return Bank::Item::WaveMatrix;
    if (Formats::matches(url, {&Formats::Performances})) return Bank::Item::Performance;
    if (Formats::matches(url, {&Formats::Programs})) return Bank::Item::Program;
    return SFVFSItem::type(url);
}

bool URLFilter::is_quick_load_wave(const KRLib::URL& url) {
    if (url.scheme() == SFVFSItem::sf2_scheme) return SFVFSItem::type(url) == Bank::Item::Wave;
    static const FileTypes quick("quick", {&Formats::Wave, &Formats::Aiff});
    return quick.find(url.path()) != nullptr;
}

} // namespace QX
