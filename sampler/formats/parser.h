#pragma once
// The reader of the bank, program, performance and wave-matrix documents.
// Each kind has one reader per thread, a tree of handlers bound to path
// patterns with a scratch copy of the item being built; documents are
// validated against the bundle's schemas unless "NO_SCHEMA_VALIDATION" is
// set, and the items they refer to come through the DocumentLoader.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bind.h"
#include "foundation/stream.h"
#include "plugin/sounditem.h"
#include "sampler/formats/documentloader.h"
#include "sampler/formats/documentnames.h"
#include "sampler/formats/valuetext.h"
#include "sampler/model.h"

namespace QX {

class Parser {
public:
    class Base;

    explicit Parser(DocumentLoader& loader) : loader_(loader) {}

    // A performance, program or wave matrix document; std::out_of_range
    // "invalid index" for any other kind, before anything is read.
    LoadResult parse(Bank::Item kind, ZEZuvu::SoundItem item, KRLib::IO::InStream& in);
    // The same, from the item's URL.
    LoadResult parse(Bank::Item kind, ZEZuvu::SoundItem item);
    // A bank document into the loader's bank.
    void parseBank(ZEZuvu::SoundItem item, KRLib::IO::InStream& in);

    // The colour after the last one's in the palette of named colours, or
    // the next of this thread's palette cursor.
    static void next_color(Group& group, const std::vector<GroupRef>& groups);
    static void next_color(ProgramSlot& slot, const std::vector<ProgramSlotRef>& slots);

    DocumentLoader& loader() const noexcept { return loader_; }

    // While one lives, this thread reads documents as NO_SCHEMA_VALIDATION
    // has every thread read them: unchecked against the schemas.
    struct WithoutValidation {
        WithoutValidation();
        ~WithoutValidation();
        WithoutValidation(const WithoutValidation&) = delete;
        WithoutValidation& operator=(const WithoutValidation&) = delete;
    };

private:
    DocumentLoader& loader_;
};

// What every reader shares: the handler tree, the parser being served,
// the document's creator version and the thread's compatibility index.
class Parser::Base {
public:
    using Text = KRLib::XML::HandlerImpl::TextCallback;

    Base();
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual LoadResult parse(Parser& parser, ZEZuvu::SoundItem item, KRLib::IO::InStream& in) = 0;
    // Back to between documents.
    virtual void cleanup();

    // The "created-by" number of the document being read; 0 without one.
    int version() const noexcept { return version_; }
    bool older() const noexcept { return version_ < current_documents; }

    // Levels and pans of older documents were plain linear numbers; they
    // are read as such and limited to [lo, hi] before the form's bounds.
    template <class Form>
    float readVersioned(const std::string& text, float lo, float hi) const;

protected:
    // Reads the stream through the handler tree; on any failure runs
    // cleanup() and lets the failure pass.
    void run(Parser& parser, KRLib::IO::InStream& in);
    // Binds the prefix "qx" to the kind's namespaces of these versions.
    void mapNamespaces(std::string_view kind, std::initializer_list<std::string_view> versions);

    // An item a document names: "<none>" is the kind's placeholder; in
    // documents older than the current ones a number is an index into the
    // state being restored; other texts go to the loader. Anything but a
    // user's abort gives the fallback.
    template <class T>
    KRLib::Ref<T> load(Bank::Item kind, const std::string& reference, const KRLib::Ref<T>& fallback);

    // A binder that reads the text in the form and stores it.
    template <class Form, class T>
    Text set(T& target) {
        return [&target](const std::string& text) { target = T(read<Form>(text)); };
    }
    template <class Form>
    Text versioned(float& target, float lo, float hi) {
        return [this, &target, lo, hi](const std::string& text) { target = readVersioned<Form>(text, lo, hi); };
    }
    template <class Form>
    Text level(float& target) {
        return versioned<Form>(target, 0.f, 1.f);
    }
    template <class Form>
    Text pan(float& target) {
        return versioned<Form>(target, -1.f, 1.f);
    }
    DocumentLoader& loader() const;

    std::shared_ptr<KRLib::XML::HandlerImpl> handlers_;
    Parser* parser_ = nullptr;
    int version_ = 0;
    int savedIndex_ = -1;
};

template <class Form>
float Parser::Base::readVersioned(const std::string& text, float lo, float hi) const {
    if (!older()) return read<Form>(text);
    const float plain = read<ZEZuvu::Param<float, ZEZuvu::plain_type, ZEZuvu::_NoBounds<float>>>(text);
    return Form(std::clamp(plain, lo, hi)).value();
}

// An error's message followed by those of the errors nested in it.
std::string failure_text(const std::exception& e);

template <class T>
KRLib::Ref<T> Parser::Base::load(Bank::Item kind, const std::string& reference, const KRLib::Ref<T>& fallback) {
    if (reference == "<none>") return fallback;
    try {
        LoadResult result;
        const bool index = older() && !reference.empty() &&
                           reference.find_first_not_of("0123456789") == std::string::npos;
        if (index)
            result = loader().loaded(kind, KRLib::URL("idx://#" + reference));
        else
            result = loader().load(kind, reference);
        if (const KRLib::Ref<T>* item = std::get_if<KRLib::Ref<T>>(&result); item && *item) {
            // The placeholder of an item that failed, let go by the finder.
            if (!(*item)->active()) loader().dropped(kind, reference, "could not be loaded");
            return *item;
        }
        loader().dropped(kind, reference, index ? "no such item in the state" : "no item of its kind");
    } catch (const AbortLoading&) {
        throw;
    } catch (const std::exception& e) {
        loader().dropped(kind, reference, failure_text(e));
    } catch (...) {
        loader().dropped(kind, reference, "unknown error");
    }
    return fallback;
}

} // namespace QX
