#pragma once
// What the document reader needs of the loader that drives it: loading the
// items a document refers to, the items of a state being restored, the
// resolution of reference texts and the bank being filled. The loader
// implements it; tests implement it over files or tables of their own.
#include <functional>
#include <string>

#include "foundation/url.h"
#include "sampler/bank.h"
#include "sampler/instanceeditor.h"

namespace QX {

// Nothing, or the performance, program, wave matrix or wave that was loaded.
using LoadResult = Bank::Loaded;

// The user aborted a load or a save (AbortLoading, thrown by the
// instance's progress reports); never turned into a placeholder.

class DocumentLoader {
public:
    // The version number of the state or document being read on this
    // thread; 0 until one sets it.
    static inline thread_local int loading_compat_index = 0;

    virtual ~DocumentLoader() = default;

    // Loads a reference text of a document, relative to the document's
    // own place. Failures other than AbortLoading leave the reference empty.
    virtual LoadResult load(Bank::Item kind, const std::string& reference) = 0;
    // The item a state being restored holds under an "idx://#" URL, or
    // nothing.
    virtual LoadResult loaded(Bank::Item kind, const KRLib::URL& url) = 0;
    // The URL a reference text names (for pictures, which are not items).
    virtual KRLib::URL resolve(const std::string& reference) = 0;
    // The bank a bank document fills.
    virtual Bank& bank() = 0;
    // A reference of a document that gave no item of its kind and was left
    // out (a missing or unreadable file, an index the state does not hold).
    virtual void dropped(Bank::Item kind, const std::string& reference, const std::string& reason) {}
    // Runs a change a document makes to an item it did not load itself,
    // which may be one the engine plays.
    virtual void alter(const std::function<void()>& change) { change(); }
};

} // namespace QX
