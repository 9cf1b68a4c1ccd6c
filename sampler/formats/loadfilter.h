#pragma once
// The callbacks of every load: progress, the reuse of items already at
// hand, and the finding of files that are not where a reference says; and
// the classification of URLs by the kind of bank item they hold.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "foundation/url.h"
#include "sampler/bank.h"

namespace QX {

class ProcessCallbacks {
public:
    virtual ~ProcessCallbacks() = default;
    // An item is about to be loaded or saved.
    virtual void process(const KRLib::URL&) {}
    // An item is being loaded for a base.
    virtual void process(const KRLib::URL& /*base*/, const KRLib::URL& /*item*/) {}
    virtual void finish() {}
};

// Brackets one item: process now, finish when the scope ends, also by an
// exception.
class ProcessScope {
public:
    ProcessScope(ProcessCallbacks& callbacks, const KRLib::URL& url) : callbacks_(callbacks) { callbacks_.process(url); }
    ProcessScope(ProcessCallbacks& callbacks, const KRLib::URL& base, const KRLib::URL& url) : callbacks_(callbacks) {
        callbacks_.process(base, url);
    }
    ~ProcessScope() { callbacks_.finish(); }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    ProcessCallbacks& callbacks_;
};

class LoadFilter : public ProcessCallbacks {
public:
    // An item to take instead of loading the URL, or nothing.
    virtual Bank::Loaded loaded(Bank::Item kind, const KRLib::URL& url) const = 0;
    // The bank's item of that kind from that URL, else the first form's.
    virtual Bank::Loaded loaded(Bank::Item kind, const Bank& bank, const KRLib::URL& url) const;
    // Whether every item the second form gives for this bank is an entry of
    // its own lists: a wave from there is in the bank already, and a load
    // need not look for it among the bank's thousand others.
    virtual bool givesOwnEntries(const Bank&) const { return false; }
    // A document at base left out a reference that gave no item (the
    // loader has logged it too).
    virtual void dropped(Bank::Item /*kind*/, const std::optional<KRLib::URL>& /*base*/,
                         const std::string& /*reference*/, const std::string& /*reason*/) {}
    // Runs a change that a document makes to an item loaded() gave. That
    // item may be one the engine plays: a filter that gives such items
    // runs the change while no block renders.
    virtual void alter(const std::function<void()>& change) const { change(); }

    static LoadFilter& none();
};

class FindMissing {
public:
    virtual ~FindMissing() = default;
    // Where the missing file is now, if anyone knows.
    virtual std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>& base, const KRLib::URL& url) = 0;
    // Whether a failed item gives way to an empty placeholder.
    virtual bool failIgnore(const KRLib::URL& url) = 0;

    static FindMissing& none();
};

class URLFilter {
public:
    using Kinds = std::set<Bank::Item>;
    explicit URLFilter(Kinds kinds = {}) : kinds_(std::move(kinds)) {}

    bool accept(const KRLib::URL& url) const;
    std::optional<Bank::Item> type(const KRLib::URL& url) const;

    static bool is_bank(const KRLib::URL& url);
    // Bank files are not loadable items.
    static std::optional<Bank::Item> is_loadable(const KRLib::URL& url);
    static bool is_quick_load_wave(const KRLib::URL& url);

private:
    Kinds kinds_;
};

} // namespace QX
