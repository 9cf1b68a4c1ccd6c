#pragma once
// A missing-file finder that knows where some samples went, and a load
// filter that hears which waves a load left out: what an importer's load
// through the loader asks and reports of a sample its folders lack.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/filename.h"
#include "foundation/url.h"
#include "sampler/formats/loadfilter.h"

namespace movedsamples {

class MovedSamples final : public QX::FindMissing {
public:
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL& url) override {
        asked.push_back(url.str());
        const auto it = moved.find(url.str());
        if (it == moved.end()) return std::nullopt;
        return KRLib::URL(KRLib::FS::Filename(it->second.string()));
    }
    bool failIgnore(const KRLib::URL&) override { return false; }
    std::map<std::string, std::filesystem::path> moved;
    std::vector<std::string> asked;
};

class LeftOut final : public QX::LoadFilter {
public:
    QX::Bank::Loaded loaded(QX::Bank::Item, const KRLib::URL&) const override { return {}; }
    void dropped(QX::Bank::Item kind, const std::optional<KRLib::URL>&, const std::string& reference,
                 const std::string&) override {
        if (kind == QX::Bank::Item::Wave) waves.push_back(reference);
    }
    std::vector<std::string> waves;
};

} // namespace movedsamples
