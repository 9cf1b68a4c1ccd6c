/*
 * Adds, merges, finds and removes the shared items of a bank while keeping its current performance
 * in step with the list. Single additions pass through append, which compares addresses; addAll
 * first walks what an item maps and adds that before the item. Merging is built on the same
 * additions and then settles the current performance. Items are held by reference, so copying a
 * bank copies its lists and not the sounds in them, and modified and reset reach through the lists
 * to the items.
 */
#include "sampler/bank.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "sampler/model.h"

namespace QX {

namespace bank_detail {

template <class R>
bool listed(const std::vector<R>& list, const void* item) {
    return std::any_of(list.begin(), list.end(), [item](const R& r) { return r.get() == item; });
}

// Null, the placeholder and an item already present are passed over silently. A reference into the
// list itself does no harm: it is found as listed before push_back could move the storage.
template <class R>
void append(std::vector<R>& list, const R& item, bool placeholder) {
    if (!item || placeholder || listed(list, item.get())) return;
    list.push_back(item);
}

template <class R>
void erase(std::vector<R>& list, const void* item) {
    std::erase_if(list, [item](const R& r) { return r.get() == item; });
}

// The first match wins and no match gives a null reference. Entries are dereferenced without a
// test, so the list must hold no null.
template <class R>
R findIn(const std::vector<R>& list, const KRLib::URL& url) {
    for (const R& r : list)
        if (r->url == url) return r;
    return R();
}

[[noreturn]] void missing() { throw std::invalid_argument("Missing item"); }

} // namespace bank_detail

Bank::Bank() : ZEZuvu::SoundItem(KRLib::URL(), "New Bank"), current(Performance::none()) {}

Bank::Bank(const Bank& o) = default;
Bank& Bank::operator=(const Bank& o) = default;

// Handing `o` to the base moves its SoundItem part alone, so the members of `o` read after it are
// still intact.
Bank::Bank(Bank&& o) noexcept
    : ZEZuvu::SoundItem(std::move(o)), BankParams(o), current(std::move(o.current)), programs(std::move(o.programs)),
      performances(std::move(o.performances)), waves(std::move(o.waves)), matrices(std::move(o.matrices)),
      xctrl(o.xctrl), automationOffsets(o.automationOffsets), outputs(std::move(o.outputs)) {
    o.programs.clear();
    o.performances.clear();
    o.waves.clear();
    o.matrices.clear();
}

Bank& Bank::operator=(Bank&& o) noexcept {
    // Without this, a self-move would run into the clears below and lose the lists.
    if (this == &o) return *this;
    ZEZuvu::SoundItem::operator=(std::move(o));
    static_cast<BankParams&>(*this) = o;
    current = std::move(o.current);
    programs = std::move(o.programs);
    performances = std::move(o.performances);
    waves = std::move(o.waves);
    matrices = std::move(o.matrices);
    xctrl = o.xctrl;
    automationOffsets = o.automationOffsets;
    outputs = std::move(o.outputs);
    // A vector that was moved from in an assignment is valid but has unspecified contents, hence
    // the explicit clears.
    o.programs.clear();
    o.performances.clear();
    o.waves.clear();
    o.matrices.clear();
    return *this;
}

Bank::~Bank() = default;

Bank& Bank::add(const ProgramRef& p) {
    bank_detail::append(programs, p, p == Program::none());
    return *this;
}

Bank& Bank::add(const PerformanceRef& p) {
    bank_detail::append(performances, p, p == Performance::none());
    return *this;
}

Bank& Bank::add(const KRLib::Ref<WaveMatrix>& m) {
    bank_detail::append(matrices, m, m == WaveMatrix::none());
    return *this;
}

Bank& Bank::add(const KRLib::Ref<Wave>& w) {
    // Waves are judged by active() and not by comparison with a placeholder. The null test is
    // needed here because this argument is evaluated before append looks at the reference.
    bank_detail::append(waves, w, w && !w->active());
    return *this;
}

Bank& Bank::add(const Loaded& item) {
    if (std::holds_alternative<std::monostate>(item)) bank_detail::missing();
    std::visit(
        [this](const auto& r) {
            // visit compiles the lambda for each alternative, so monostate has to be excluded here
            // although it has already raised above.
            if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) add(r);
        },
        item);
    return *this;
}

Bank& Bank::add(const Bank& other) {
    // The bank's own content in front of itself is that content.
    if (this == &other) return *this;
    // The own content is moved aside, the other bank copied over it, and the old items appended.
    // With [A, B] here and [C, A] there the list becomes [C, A, B]; settings, controllers, offsets
    // and outputs are the other bank's, because += does not touch them.
    Bank previous(std::move(*this));
    *this = other;
    *this += previous;
    return *this;
}

// Each public call starts with an empty visited set, so calling again walks the item afresh and
// picks up what it has come to map since.
Bank& Bank::addAll(const Wave* w) {
    Visited visited;
    addAllOf(w, visited);
    return *this;
}
Bank& Bank::addAll(const WaveMatrix* m) {
    Visited visited;
    addAllOf(m, visited);
    return *this;
}
Bank& Bank::addAll(const Mapping& m) {
    Visited visited;
    addAllOf(m, visited);
    return *this;
}
Bank& Bank::addAll(const Program* p) {
    Visited visited;
    addAllOf(p, visited);
    return *this;
}
Bank& Bank::addAll(const ProgramSlot& s) {
    Visited visited;
    addAllOf(s.program.get(), visited);
    return *this;
}
Bank& Bank::addAll(const Performance* p) {
    Visited visited;
    addAllOf(p, visited);
    return *this;
}

Bank& Bank::addAll(const Loaded& item) {
    if (std::holds_alternative<std::monostate>(item)) bank_detail::missing();
    std::visit(
        [this](const auto& r) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) addAll(r.get());
        },
        item);
    return *this;
}

// Regions share their waves: each is looked for in the list once a walk.
void Bank::addAllOf(const Wave* w, Visited& visited) {
    if (w && visited.insert(w).second) add(KRLib::Ref<Wave>(const_cast<Wave*>(w)));
}

// An item already in the bank may still need what it maps: a document or
// an edit can have added it without them.
void Bank::addAllOf(const WaveMatrix* m, Visited& visited) {
    // Marked as visited before its cells are walked, so a matrix that maps itself returns here at
    // the second meeting. For an inactive matrix the cells are not walked either.
    if (!m || !m->active() || !visited.insert(m).second) return;
    for (const Mapping& cell : m->cells()) addAllOf(cell, visited);
    // Added after its cells, so apart from cycles a new matrix follows what it maps. The lists
    // hold writable references, hence the cast.
    add(KRLib::Ref<WaveMatrix>(const_cast<WaveMatrix*>(m)));
}

// Wave and matrix are both tried whatever the mapping's type, since the overloads return on null.
void Bank::addAllOf(const Mapping& mapping, Visited& visited) {
    addAllOf(mapping.wave().get(), visited);
    addAllOf(mapping.matrix().get(), visited);
}

void Bank::addAllOf(const Program* p, Visited& visited) {
    if (!p || !p->active() || !visited.insert(p).second) return;
    for (const GroupRef& g : p->groups)
        for (const RegionRef& r : g->regions) addAllOf(static_cast<const Mapping&>(*r), visited);
    add(ProgramRef(const_cast<Program*>(p)));
}

void Bank::addAllOf(const Performance* p, Visited& visited) {
    if (!p || !p->active() || !visited.insert(p).second) return;
    for (const ProgramSlotRef& s : p->slots) addAllOf(s->program.get(), visited);
    add(PerformanceRef(const_cast<Performance*>(p)));
}

// A current performance that is listed stays; otherwise the first one takes its place, or the
// placeholder when there is none. Merging into a new bank, which starts with the placeholder, thus
// makes the first merged performance current.
void Bank::keepCurrent() {
    if (bank_detail::listed(performances, current.get())) return;
    current = performances.empty() ? Performance::none() : performances.front();
}

Bank& Bank::operator+=(const Bank& other) {
    if (this == &other) return *this;
    add(other.performances);
    add(other.programs);
    add(other.matrices);
    add(other.waves);
    // Comes last because it chooses from the merged list.
    keepCurrent();
    return *this;
}

Bank Bank::operator+(const Bank& other) const {
    Bank sum(*this);
    sum += other;
    return sum;
}

// Only removing the current performance chooses another one.
void Bank::remove(const PerformanceRef& p) {
    auto it = std::find(performances.begin(), performances.end(), p);
    if (it == performances.end()) return;
    // Compared before the erase, since `p` may refer to an entry of this very list, which the
    // erase shifts or destroys. The index is taken here for the same reason: the iterator does not
    // survive.
    const bool wasCurrent = current == p;
    const std::size_t at = std::size_t(it - performances.begin());
    performances.erase(it);
    if (!wasCurrent) return;
    // The next performance takes over, or the new last one. Removing B from [A, B, C] keeps index
    // 1, which is now C; removing C from [A, C] gives min(1, 0), which is A.
    if (performances.empty()) current = Performance::none();
    else current = performances[std::min(at, performances.size() - 1)];
}

// The address is passed by value, so this works even when `p` is the list's own entry. What the
// program maps stays in the bank.
void Bank::remove(const ProgramRef& p) { bank_detail::erase(programs, p.get()); }
void Bank::remove(const KRLib::Ref<WaveMatrix>& m) { bank_detail::erase(matrices, m.get()); }
void Bank::remove(const KRLib::Ref<Wave>& w) { bank_detail::erase(waves, w.get()); }

// The program change mode, the quality and the bank select flag keep their values.
void Bank::clear() {
    ZEZuvu::SoundItem::operator=(ZEZuvu::SoundItem());
    current = Performance::none();
    programs.clear();
    performances.clear();
    waves.clear();
    matrices.clear();
    outputs.clear();
    // A fresh XControl has offset 64, so this is not the same as zeroing the array.
    xctrl.fill(XControl{});
    automationOffsets.fill(0.0f);
}

// Null entries go too, and are tested first because active() needs an object. The current
// performance is not chosen anew here.
void Bank::prune() {
    std::erase_if(waves, [](const KRLib::Ref<Wave>& w) { return !w || !w->active(); });
    std::erase_if(programs, [](const ProgramRef& p) { return !p || p == Program::none(); });
    std::erase_if(performances, [](const PerformanceRef& p) { return !p || p == Performance::none(); });
    std::erase_if(matrices, [](const KRLib::Ref<WaveMatrix>& m) { return !m || m == WaveMatrix::none(); });
}

// Looks at the four lists alone; settings and the current performance do not count.
bool Bank::empty() const noexcept { return programs.empty() && performances.empty() && waves.empty() && matrices.empty(); }

template <> KRLib::Ref<Program> Bank::find<Program>(const KRLib::URL& url) const { return bank_detail::findIn(programs, url); }
template <> KRLib::Ref<Performance> Bank::find<Performance>(const KRLib::URL& url) const {
    return bank_detail::findIn(performances, url);
}
template <> KRLib::Ref<Wave> Bank::find<Wave>(const KRLib::URL& url) const { return bank_detail::findIn(waves, url); }
template <> KRLib::Ref<WaveMatrix> Bank::find<WaveMatrix>(const KRLib::URL& url) const {
    return bank_detail::findIn(matrices, url);
}

Bank::Loaded Bank::find(Item kind, const KRLib::URL& url) const {
    switch (kind) {
    case Item::Performance:
        // The test keeps a null reference out of the result: a variant holding one would pass the
        // monostate check in add, whereas the empty variant returned below raises "Missing item"
        // there.
        if (auto p = find<Performance>(url)) return p;
        break;
    case Item::Program:
        if (auto p = find<Program>(url)) return p;
        break;
    case Item::WaveMatrix:
        if (auto m = find<WaveMatrix>(url)) return m;
        break;
    case Item::Wave:
        if (auto w = find<Wave>(url)) return w;
        break;
    }
    return {};
}

bool Bank::modified() const {
    if (changedSinceStored(*this)) return true;
    auto any = [](const auto& list) { return std::any_of(list.begin(), list.end(), [](const auto& i) { return i->modified(); }); };
    if (any(performances) || any(programs) || any(matrices)) return true;
    // A wave that a program or matrix maps is compared with what their
    // documents say of it, which they have just been asked; alone, against
    // its file, it would read as modified for ever when a document gives
    // it loops or markers of its own.
    std::vector<const Wave*> alone;
    for (const auto& w : waves)
        if (w->modified()) alone.push_back(w.get());
    // With no modified wave there is no need to walk the regions and cells.
    if (alone.empty()) return false;
    std::unordered_set<const Wave*> mapped;
    for (const auto& p : programs)
        for (const GroupRef& g : p->groups)
            for (const RegionRef& r : g->regions)
                if (r->type() == Mapping::WaveType) mapped.insert(r->wave().get());
    // Cells that map another matrix are passed over; its waves are collected when that matrix is
    // listed itself.
    for (const auto& m : matrices)
        for (int c = 0; c < m->columns(); ++c)
            for (int r = 0; r < m->rows(); ++r)
                if (m->cell(c, r).type() == Mapping::WaveType) mapped.insert(m->cell(c, r).wave().get());
    // With W1 mapped and W2 not, and both modified, it is W2 that makes the bank modified.
    return std::any_of(alone.begin(), alone.end(), [&](const Wave* w) { return !mapped.contains(w); });
}

void Bank::reset() {
    ZEZuvu::SoundItem::reset();
    for (const auto& p : performances) p->reset();
    for (const auto& p : programs) p->reset();
    for (const auto& w : waves) w->reset();
    for (const auto& m : matrices) m->reset();
}

} // namespace QX
