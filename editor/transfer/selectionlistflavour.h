#pragma once
// The in-process form of the editor's items in drags and on the clipboard:
// a payload of item addresses that only this process and this loaded copy
// of the module can read, so that two instances of the plug-in in one
// host exchange items while anything written elsewhere is refused. The
// source's transferable holds references to the items for as long as the
// payload may be read. What arrives from another instance's bank is copied
// deeply into the receiving editor's bank (deep_clone_foreign).
#include "foundation/env.h"
#include "foundation/ref.h"
#include "editor/core/regionsnapshots.h"
#include "editor/core/undoactions.h"
#include "foundation/stream.h"
#include "sampler/model.h"
#include "ui/transfer.h"

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace QX::Ui {

class Editor;
class SlotEditor;

// The part of a type name after its last ':'.
std::string unqualified(std::string const& name);

// The payload's header, written and checked by every flavour.
struct FlavourHeader {
    static constexpr std::size_t Size = 28;
    static void write(KRLib::IO::EWriter<KRLib::IO::LE>& out, void const* flavour, std::uint64_t count);
    // "Cannot read foreign memory" unless this process, this module and
    // this flavour wrote it; the item count.
    static std::uint64_t read(KRLib::IO::EReader<KRLib::IO::LE>& in, void const* flavour);
};

// The address of the item a source entry stands for: the referenced item,
// or the mapping a cell handle finds in its matrix's grid (a coordinate
// outside the grid raises the grid's range error).
template <class T>
T* address_of(KRLib::Ref<T> const& r) {
    return r.get();
}
template <class C, class K, class T>
T* address_of(Indirect<C, K, T> const& h) {
    return &h.get();
}

template <class T, class S = std::vector<KRLib::Ref<T>>>
class SelectionListFlavour : public KRUi::DataFlavour {
public:
    using Source = S;              // what the source holds
    using Items = std::vector<T*>; // what a receiver reads

    explicit SelectionListFlavour(std::string name) : KRUi::DataFlavour(std::move(name)) {}

    KRUi::Bytes pack(std::any const& value) const override {
        Source const* source = std::any_cast<Source>(&value);
        if (!source) throw std::invalid_argument("Could not pack value");
        KRLib::IO::ByteStream stream;
        KRLib::IO::EWriter<KRLib::IO::LE> out(stream);
        FlavourHeader::write(out, this, source->size());
        for (auto const& item : *source) out.write(std::uint64_t(reinterpret_cast<std::uintptr_t>(address_of(item))));
        stream.flush();
        return KRUi::Bytes(stream.data().begin(), stream.data().end());
    }

    std::any unpack(KRUi::ByteRange bytes) const override {
        KRLib::IO::ByteInStream stream(bytes.begin(), std::size_t(bytes.end() - bytes.begin()));
        KRLib::IO::EReader<KRLib::IO::LE> in(stream);
        std::uint64_t const count = FlavourHeader::read(in, this);
        // The count is only trusted as far as the bytes go.
        std::uint64_t const room = (std::uint64_t(bytes.end() - bytes.begin()) - FlavourHeader::Size) / 8;
        Items items;
        items.reserve(std::size_t(std::min(count, room)));
        for (std::uint64_t i = 0; i < count; ++i)
            items.push_back(reinterpret_cast<T*>(std::uintptr_t(in.template read<std::uint64_t>())));
        return items;
    }

    bool is_supported(KRUi::Transferable const& t) const {
        if (!t.supports(*this)) return false;
        try {
            (void)t.data(*this);
        } catch (std::invalid_argument const&) {
            return false;
        }
        return true;
    }

    // The receiving side's items; the source's own transferable answers
    // with its references.
    Items get(KRUi::Transferable const& t) const {
        std::any const value = t.data(*this);
        if (auto const* items = std::any_cast<Items>(&value)) return *items;
        Items items;
        for (auto const& r : std::any_cast<Source const&>(value)) items.push_back(address_of(r));
        return items;
    }
    Source src(KRUi::Transferable const& t) const { return std::any_cast<Source>(t.data(*this)); }
};

using CellFlavour = SelectionListFlavour<QX::Mapping, std::vector<CellHandle>>;
extern CellFlavour const& cell_flavour;
extern SelectionListFlavour<QX::WaveMatrix> const& matrix_flavour;
extern SelectionListFlavour<QX::Wave> const& wave_flavour;
extern SelectionListFlavour<QX::Group> const& group_flavour;
extern SelectionListFlavour<QX::Region> const& region_flavour;
extern SelectionListFlavour<QX::ProgramSlot> const& slot_flavour;

// The flavour of an item type of the other lists (programs, performances),
// made on first use and named after the type.
template <class T>
SelectionListFlavour<T> const& list_flavour() {
    static SelectionListFlavour<T> const flavour("application-x/quillo-" + unqualified(typeid(T).name()) + "-item");
    return flavour;
}

template <class T> SelectionListFlavour<T> const& flavour_of();
template <> inline SelectionListFlavour<QX::WaveMatrix> const& flavour_of() { return matrix_flavour; }
template <> inline SelectionListFlavour<QX::Wave> const& flavour_of() { return wave_flavour; }
template <> inline SelectionListFlavour<QX::Group> const& flavour_of() { return group_flavour; }
template <> inline SelectionListFlavour<QX::Region> const& flavour_of() { return region_flavour; }
template <> inline SelectionListFlavour<QX::ProgramSlot> const& flavour_of() { return slot_flavour; }
template <> inline SelectionListFlavour<QX::Program> const& flavour_of() { return list_flavour<QX::Program>(); }
template <> inline SelectionListFlavour<QX::Performance> const& flavour_of() { return list_flavour<QX::Performance>(); }

// The selected items in selection order in the flavour; none when nothing
// is selected.
template <class T, class Selection>
std::unique_ptr<KRUi::Transferable> make_raw_list_transferable(SelectionListFlavour<T> const& flavour,
                                                               Selection const& selection) {
    typename SelectionListFlavour<T>::Source items;
    for (auto const& [pos, item] : selection.indexed()) items.push_back(item);
    if (items.empty()) return nullptr;
    return std::make_unique<KRUi::SimpleSelection<typename SelectionListFlavour<T>::Source>>(flavour, std::move(items));
}

// Copies to insert into the editor's bank. What the editor's bank holds is
// copied as it is; the parts of a foreign item that belong to another bank
// are copied too and join this bank (inside edits). Inactive items give
// the shared empty ones. Within one call of a list, a foreign wave or
// matrix that several items share is copied once, and so are a sound that
// several groups share and a program that several slots play.
struct ForeignCopies {
    std::map<QX::Wave const*, KRLib::Ref<QX::Wave>> waves;
    std::map<QX::WaveMatrix const*, KRLib::Ref<QX::WaveMatrix>> matrices;
    // The sounds that groups bring into the receiving program: groups that
    // shared one go on sharing its copy.
    std::map<QX::SoundParams const*, KRLib::Ref<QX::SoundParams>> sounds;
    // The foreign programs that slots bring into the bank, likewise.
    std::map<QX::Program const*, KRLib::Ref<QX::Program>> programs;
    // Copied slots and sound sets take new identities, as automation and
    // MIDI learn find them by identity and a twin would answer for them;
    // a performance's copy keeps those its automation tables name.
    bool keepIdentities = false;
};
KRLib::Ref<QX::Wave> deep_clone_foreign(Editor& editor, QX::Wave const& wave, ForeignCopies* copies = nullptr);
KRLib::Ref<QX::WaveMatrix> deep_clone_foreign(Editor& editor, QX::WaveMatrix const& matrix,
                                              ForeignCopies* copies = nullptr);
KRLib::Ref<QX::Region> deep_clone_foreign(Editor& editor, QX::Region const& region, ForeignCopies* copies = nullptr);
// The editor is a slot editor: a sound its program lacks joins it.
KRLib::Ref<QX::Group> deep_clone_foreign(Editor& editor, QX::Group const& group, ForeignCopies* copies = nullptr);
KRLib::Ref<QX::SoundParams> deep_clone_foreign(Editor& editor, QX::SoundParams const& sound,
                                               ForeignCopies* copies = nullptr);
KRLib::Ref<QX::Program> deep_clone_foreign(Editor& editor, QX::Program const& program, ForeignCopies* copies = nullptr);
KRLib::Ref<QX::ProgramSlot> deep_clone_foreign(Editor& editor, QX::ProgramSlot const& slot,
                                               ForeignCopies* copies = nullptr);
KRLib::Ref<QX::Performance> deep_clone_foreign(Editor& editor, QX::Performance const& performance,
                                               ForeignCopies* copies = nullptr);

// A deep copy of every item the transfer carries in the flavour, in order.
template <class T>
std::vector<KRLib::Ref<T>> extract_deep_copy_list(Editor& editor, SelectionListFlavour<T> const& flavour,
                                                  KRUi::Transferable const& t) {
    ForeignCopies copies;
    std::vector<KRLib::Ref<T>> out;
    for (T* item : flavour.get(t)) out.push_back(deep_clone_foreign(editor, *item, &copies));
    return out;
}

} // namespace QX::Ui
