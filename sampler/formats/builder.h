#pragma once
// The writer of the bank, program, performance and wave-matrix documents.
// Every document has the same frame: a UTF-8 byte-order mark, the XML
// declaration and a root "qx:" + kind element that declares the document
// namespace and the schema-instance namespace and carries the writer's
// version and the schema location. Items refer to one another through the
// texts a PathInfo gives them.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/stream.h"
#include "foundation/xml.h"
#include "plugin/dsp/curve.h"
#include "sampler/formats/documentnames.h"
#include "sampler/formats/valuetext.h"
#include "sampler/model.h"

namespace QX {

// Under which text a document names another item.
class PathInfo {
public:
    virtual ~PathInfo() = default;
    virtual std::string path_for(const WaveMatrix& matrix) const = 0;
    virtual std::string path_for(const Program& program) const = 0;
    virtual std::string path_for(const Performance& performance) const = 0;
    virtual std::string path_for(const Wave& wave) const = 0;
    virtual std::string path_for(const Icon& icon) const = 0;
    // Whether the program is one the document's readers will find again
    // (a state holds only those of its bank).
    virtual bool lists(const Program&) const { return true; }
    // What the document's reader finds of a wave before the document's
    // "wave" element says its part: what the wave's file says, else null
    // when nothing of it is known (the element then says it all).
    virtual const ZEZuvu::Wave::DataInfo* found_for(const Wave& wave) const;
};

class Builder {
public:
    class Writer;
    class Tag;

    // A document for files, which people read and tools compare, or for a
    // plug-in state, which only this reader reads: no layout between the
    // elements, and a sound's parts that hold what a new sound holds
    // (which is what the reader starts each sound from) are left out.
    enum class Form { File, State };

    explicit Builder(PathInfo& info, Form form = Form::File) : info_(info), form_(form) {}

    void store(KRLib::IO::OutStream& out, const WaveMatrix& matrix) const;
    void store(KRLib::IO::OutStream& out, const Program& program) const;
    void store(KRLib::IO::OutStream& out, const Performance& performance) const;
    void store(KRLib::IO::OutStream& out, const Bank& bank) const;
    // One "wave" element with its loops, into an open document.
    void store(Writer& writer, const Wave& wave, unsigned id) const;
    // One curve element; a mapping without a shape writes nothing.
    template <typename T, std::size_t N, int Lo, int Hi>
    void store(Writer& writer, std::string_view element,
               const ZEZuvu::Modulation::Curve::Mapping<T, N, Lo, Hi>& curve) const;

    // "<none>" for an item's placeholder (and for a wave that is not
    // active), else the PathInfo's text.
    std::string path_for(const Wave& wave) const;
    std::string path_for(const WaveMatrix& matrix) const;
    std::string path_for(const Program& program) const;
    std::string path_for(const Performance& performance) const;
    bool lists(const Program& program) const { return info_.lists(program); }

private:
    void storeSound(Writer& writer, const SoundParams& sound) const;
    void storeModulation(Writer& writer, const SoundParams& sound) const;
    void storeSwitcher(Writer& writer, const KeySwitch& conditions) const;
    // Whether a mapping's root is written: one of its own. A mapping keeps
    // no root of its own that its wave's is, so one that the wave's root has
    // come to match since reads back as none.
    static bool writesRoot(const Mapping& mapping);
    bool state() const noexcept { return form_ == Form::State; }
    KRLib::XML::XMLWriter::Layout layout() const noexcept {
        return state() ? KRLib::XML::XMLWriter::Layout::Compact : KRLib::XML::XMLWriter::Layout::Indented;
    }

    PathInfo& info_;
    Form form_;
};

// The frame of one document; the kind writers add their elements through
// it, all in the "qx" namespace.
class Builder::Writer : public KRLib::XML::XMLWriter {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // Opens a document of the kind ("bank", "program", "performance",
    // "wavematrix") whose root carries the given attributes, already in
    // their text forms.
    Writer(KRLib::IO::OutStream& out, std::string_view kind, const Pairs& rootAttributes,
           Layout layout = Layout::Indented);
    // Closes the root element and ends the document.
    ~Writer() override;

    const Namespace& qx() const noexcept { return qx_; }

    // An attribute list for one start tag, empty, handed back when the tag
    // is written: the lists keep their memory from tag to tag, and a state
    // writes a hundred thousand tags.
    Attributes& takeAttributes();
    void giveBack(Attributes& attributes) noexcept { spare_.push_back(&attributes); }

private:
    std::vector<std::unique_ptr<Attributes>> attributeLists_;
    std::vector<Attributes*> spare_;
    KRLib::XML::XMLWriter::Document document_;
    KRLib::XML::XMLWriter::Namespace qx_;
    KRLib::XML::XMLWriter::Namespace xsi_;
    KRLib::XML::XMLWriter::Attributes rootAttributes_;
    std::optional<KRLib::XML::XMLWriter::Element> root_;
};

// The attributes of one start tag, then the element itself: started by
// open(), ended when the Tag goes.
class Builder::Tag {
public:
    Tag(Writer& writer, std::string_view name)
        : writer_(writer), name_(name), attributes_(&writer.takeAttributes()) {}
    // A tag that only finds out whether its values read back other than
    // their blanks: it keeps no attribute and makes no text it need not
    // compare, and is never opened.
    struct Probe {};
    Tag(Writer& writer, std::string_view name, Probe) : probe_(true), writer_(writer), name_(name) {}
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;
    // The element ends before its attribute list goes back.
    ~Tag() {
        element_.reset();
        if (attributes_) writer_.giveBack(*attributes_);
    }

    Tag& operator()(std::string_view attribute, std::string_view value) {
        if (!probe_) attributes_->add(writer_.qx(), attribute, value);
        return *this;
    }
    Tag& when(bool condition, std::string_view attribute, const std::string& value) {
        if (condition) (*this)(attribute, value);
        return *this;
    }
    // A value beside what the reader starts from (`blank`), both in their
    // texts: written when `always`, else only when the texts differ, since
    // a value that reads back as the blank's is the blank's to the reader.
    // A difference counts as a change of the element.
    Tag& unlessBlank(bool always, std::string_view attribute, const std::string& value, const std::string& blank) {
        const bool differs = value != blank;
        changed_ = changed_ || differs;
        return when(always || differs, attribute, value);
    }
    template <class Form>
    Tag& unlessBlank(bool always, std::string_view attribute, typename Form::value_type value,
                     typename Form::value_type blank) {
        // The same value has the same text: only a written one is made.
        if (valuetext_detail::bitsOf(value) == valuetext_detail::bitsOf(blank)) {
            if (always && !probe_) (*this)(attribute, text<Form>(value));
            return *this;
        }
        return unlessBlank(always, attribute, text<Form>(value), text<Form>(blank));
    }
    // The same for a level a fine drag sets: one between two whole
    // percents is written as its fraction (exactText), so that it reads
    // back as it was set, and counts as a change of the blank it is near.
    template <class Form>
    Tag& unlessBlankExact(bool always, std::string_view attribute, float value, float blank) {
        if (valuetext_detail::bitsOf(value) == valuetext_detail::bitsOf(blank)) {
            if (always && !probe_) (*this)(attribute, exactText<Form>(value));
            return *this;
        }
        return unlessBlank(always, attribute, exactText<Form>(value), exactText<Form>(blank));
    }
    // Whether a value given with unlessBlank reads back other than the blank.
    bool changed() const noexcept { return changed_; }
    // Writes the start tag; the element ends when the Tag goes.
    Tag& open() {
        if (probe_) throw std::logic_error("A probing tag is not written");
        if (!element_) element_.emplace(writer_, writer_.qx(), name_, *attributes_);
        return *this;
    }

private:
    bool probe_ = false;
    Writer& writer_;
    std::string name_;
    KRLib::XML::XMLWriter::Attributes* attributes_ = nullptr; // none for a probe
    std::optional<KRLib::XML::XMLWriter::Element> element_;
    bool changed_ = false;
};

} // namespace QX
