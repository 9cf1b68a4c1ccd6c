#pragma once
// The snapshot actions behind most undo steps. Opening an edit state copies
// what it covers; when the transaction ends each snapshot drops the items
// that did not change (and itself when none did); every later undo and redo
// exchanges the saved copies with the live data, so one action serves both
// directions and the live objects keep their identity. Exchanges of data
// the render thread reads run under the plug-in's lock.
#include "editor/core/editor.h"
#include "foundation/ref.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace QX::Ui {

// The class name of a type without its namespaces.
std::string unqualified_name(std::type_info const& type);
// The word for several items, as English has it: Waves, WaveMatrices, and
// SoundParams for a name that is plural already.
std::string plural_word(std::string word);

// The word an undo name uses for an item type: its unqualified class name,
// unless the type says otherwise.
template <class T>
struct undo_word {
    static std::string get() { return unqualified_name(typeid(T)); }
};
template <>
struct undo_word<float> {
    static std::string get() { return "AutomationParam"; }
};
template <class T>
struct undo_word<KRLib::copy_ptr<T>> {
    static std::string get() { return undo_word<T>::get(); }
};

namespace detail {
template <class T>
struct is_ref : std::false_type {};
template <class T, class... P>
struct is_ref<KRLib::Ref<T, P...>> : std::true_type {
    using item = T;
};

// The modification counter's pair, read and written as one.
struct CounterAccess : KRLib::ModCounted {
    static void set(KRLib::ModCounted& c, std::uint32_t count, std::uint32_t saved) {
        (c.*(&CounterAccess::setCounts))(count, saved);
    }
    // Gives `c` the count and saved mark held, and holds those it had.
    static void exchange(KRLib::ModCounted& c, std::uint32_t& count, std::uint32_t& saved) {
        const std::uint32_t now = c.modcount(), mark = c.savedcount();
        set(c, count, saved);
        count = now;
        saved = mark;
    }
};

// A save is no step of the history: an exchange made after one brings
// back a state the file does not hold, whatever pair of counts that state
// carried, so the item reads as one to save. Each action keeps the saved
// mark it last left on its item; a mark that moved since tells of a save.
// The mark it then leaves is one no count reaches by touches, which a
// later exchange of an older step of the item sees as moved too.
class SaveWatch {
public:
    static constexpr std::uint32_t Unsaved = 0xFFFFFFFFu;

    explicit SaveWatch(KRLib::ModCounted const& c) : mark_(c.savedcount()) {}
    bool savedSince(KRLib::ModCounted const& c) const noexcept { return c.savedcount() != mark_; }
    // After the exchange; `saved` is what `savedSince` said before it.
    void exchanged(KRLib::ModCounted& c, bool saved) {
        if (saved) CounterAccess::set(c, c.modcount(), Unsaved);
        mark_ = c.savedcount();
    }

private:
    std::uint32_t mark_;
};
} // namespace detail

// How a snapshot handle finds its live item: a counted reference names the
// item (or its part of type T), a pointer a field of a long-lived object, a
// shared pointer an item it keeps alive, and wrappers (InfoWrapper,
// Indirect) look it up through `get`.
template <class T, class H>
struct handle_traits {
    static T& live(H const& h) { return h.get(); }
    static void touch(H const& h) {
        if constexpr (requires { h.touch(); }) h.touch();
    }
};
template <class T, class X, class... P>
struct handle_traits<T, KRLib::Ref<X, P...>> {
    static T& live(KRLib::Ref<X, P...> const& h) { return static_cast<T&>(*h); }
    static void touch(KRLib::Ref<X, P...> const& h) {
        if constexpr (std::is_base_of_v<KRLib::ModCounted, X>) h->touch();
    }
};
template <class T>
struct handle_traits<T, T*> {
    static T& live(T* h) { return *h; }
    static void touch(T*) {}
};
// A shared item of a view the step may outlive: the step keeps it.
template <class T>
struct handle_traits<T, std::shared_ptr<T>> {
    static T& live(std::shared_ptr<T> const& h) { return *h; }
    static void touch(std::shared_ptr<T> const&) {}
};

// A wave's info or data info, found through the wave.
template <class T>
struct InfoWrapper {
    KRLib::Ref<QX::Wave> wave;
    T& get() const { return static_cast<T&>(wave->info()); }
};

// An item looked up again at every use: a loop by its position in a wave's
// loop list, a cell's mapping by its coordinate. A key that no longer
// designates an item raises std::out_of_range.
template <class C, class K, class T>
struct Indirect {
    using Lookup = T& (*)(C& container, K const& key);
    KRLib::Ref<C> container;
    K key;
    Lookup lookup;
    T& get() const { return lookup(*container, key); }
};

// Copies of individual items.
template <class T, class H>
class CopyItems : public Editor::Action {
public:
    using Pair = std::pair<H, T>;
    using Traits = handle_traits<T, H>;

    template <class It>
    CopyItems(Editor& editor, Editor::State state, std::string name, It first, It last)
        : plugin_(editor.plugin()), logger_(&editor.logger()), name_(std::move(name)), state_(state) {
        // Items carry run-time state that rendering writes (meters, round
        // robin counters, effect units): they are copied under the lock.
        std::lock_guard lock(plugin_.processLock);
        for (; first != last; ++first) {
            H h = *first;
            T copy(Traits::live(h));
            if constexpr (std::is_base_of_v<KRLib::ModCounted, T>) watches_.emplace_back(Traits::live(h));
            pairs_.emplace_back(std::move(h), std::move(copy));
        }
    }
    template <class It>
    CopyItems(Editor& editor, Editor::State state, It first, It last)
        : CopyItems(editor, state, "Edit " + undo_word<T>::get(), first, last) {}
    template <class Range>
    CopyItems(Editor& editor, Editor::State state, Range const& range)
        : CopyItems(editor, state, std::begin(range), std::end(range)) {}

    void apply() override { swap(); }
    void undo() override { swap(); }
    // Before the transaction ends no item's counter has moved: a revert
    // leaves the live items' counters and saved marks as they are.
    void revert() override {
        if constexpr (std::is_base_of_v<KRLib::ModCounted, T>) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;
            counts.reserve(pairs_.size());
            for (Pair const& p : pairs_) {
                T const& live = Traits::live(p.first);
                counts.emplace_back(live.modcount(), live.savedcount());
            }
            swap();
            for (std::size_t i = 0; i < pairs_.size(); ++i)
                detail::CounterAccess::set(Traits::live(pairs_[i].first), counts[i].first, counts[i].second);
        } else {
            swap();
        }
    }
    std::string name() const override { return name_; }
    void notify(Editor& editor) const override { editor.notify(state_, Editor::EditChange); }

    bool prune() override {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (same(pairs_[i].second, Traits::live(pairs_[i].first))) continue;
            if (kept != i) {
                pairs_[kept] = std::move(pairs_[i]);
                if constexpr (std::is_base_of_v<KRLib::ModCounted, T>) watches_[kept] = watches_[i];
            }
            ++kept;
        }
        pairs_.erase(pairs_.begin() + std::ptrdiff_t(kept), pairs_.end());
        if constexpr (std::is_base_of_v<KRLib::ModCounted, T>)
            watches_.erase(watches_.begin() + std::ptrdiff_t(kept), watches_.end());
        if (pairs_.empty()) return true;
        for (Pair const& p : pairs_) touched(p.first);
        check(true);
        return false;
    }

    void swap() {
        if (logger_->enabled(KRLib::Logger::DEBUG)) logger_->debug("Swapping {}", name_);
        {
            std::lock_guard lock(plugin_.processLock);
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                Pair& p = pairs_[i];
                T& live = Traits::live(p.first);
                if constexpr (std::is_base_of_v<KRLib::ModCounted, T>) {
                    // Some items copy where they cannot move, and a copy
                    // drops the saved mark: the pair goes across whole.
                    const bool saved = watches_[i].savedSince(live);
                    const std::uint32_t count = live.modcount(), mark = live.savedcount();
                    const std::uint32_t held = p.second.modcount(), heldMark = p.second.savedcount();
                    T temporary(std::move(live));
                    live = std::move(p.second);
                    p.second = std::move(temporary);
                    detail::CounterAccess::set(live, held, heldMark);
                    detail::CounterAccess::set(p.second, count, mark);
                    watches_[i].exchanged(live, saved);
                } else {
                    T temporary(std::move(live));
                    live = std::move(p.second);
                    p.second = std::move(temporary);
                }
            }
        }
        check(false);
    }

    std::vector<Pair> const& pairs() const noexcept { return pairs_; }
    Editor::State state() const noexcept { return state_; }

protected:
    // The equality that decides whether an item changed.
    virtual bool same(T const& saved, T const& live) const { return saved == live; }
    // Marks a changed item as modified when the transaction ends.
    virtual void touched(H const& handle) { Traits::touch(handle); }
    // Runs after every exchange (ending false) and, for the kinds that
    // need it, when the transaction ends (ending true). Kinds whose items
    // voices play stop them here; the default does nothing.
    virtual void check(bool ending) {}

    Plugin& plugin_;
    KRLib::Logger const* logger_;
    std::string name_;
    std::vector<Pair> pairs_;
    Editor::State state_;

private:
    // One per pair, for items that carry their own counts.
    std::vector<detail::SaveWatch> watches_;
};

// Copies of fields the bank keeps beside its lists (its parameters, the
// automation values, the external controls): the bank's file holds them,
// so a change marks the bank modified, and an exchange swaps the bank's
// count and saved mark as a list's does with its parent's.
template <class T>
class CopyBankFields : public CopyItems<T, T*> {
public:
    template <class Range>
    CopyBankFields(Editor& editor, Editor::State state, QX::Bank& bank, Range const& fields)
        : CopyItems<T, T*>(editor, state, fields), bank_(bank), count_(bank.modcount()), watch_(bank) {}

    void apply() override {
        exchange();
        CopyItems<T, T*>::apply();
    }
    void undo() override {
        exchange();
        CopyItems<T, T*>::undo();
    }

protected:
    void touched(T* const&) override { bank_.touch(); }

private:
    void exchange() {
        const bool saved = watch_.savedSince(bank_);
        detail::CounterAccess::exchange(bank_, count_, saved_);
        watch_.exchanged(bank_, saved);
    }

    QX::Bank& bank_;
    std::uint32_t count_;
    std::uint32_t saved_ = 0;
    detail::SaveWatch watch_;
};

// The base of actions that also carry a parent item's modification
// counter: every exchange swaps the parent's count and saved mark with the
// saved pair, so the first undo gives the parent the count it had at the
// snapshot with a saved mark of 0.
template <class P>
class ModCountParentAction : public Editor::Action {
public:
    explicit ModCountParentAction(P& parent) : parent_(parent), count_(parent.modcount()), saved_(0), watch_(parent) {}

    void apply() override { swap(); }
    void undo() override { swap(); }
    // Before its transaction ends the parent's counter has not moved: a
    // revert leaves it, and its saved mark, as they are.
    void revert() override {
        std::uint32_t const count = parent_.modcount(), saved = parent_.savedcount();
        swap();
        detail::CounterAccess::set(parent_, count, saved);
    }
    virtual void swap() = 0;

    P& parent() const noexcept { return parent_; }

protected:
    void swapCounter() {
        const bool saved = watch_.savedSince(parent_);
        detail::CounterAccess::exchange(parent_, count_, saved_);
        watch_.exchanged(parent_, saved);
    }

    P& parent_;
    std::uint32_t count_;
    std::uint32_t saved_;
    detail::SaveWatch watch_;
};

namespace detail {
template <class E>
struct list_traits {
    using item = typename is_ref<E>::item;
    static std::string word() { return undo_word<item>::get(); }
    static bool same(E const& a, E const& b) { return a.get() == b.get(); }
    static constexpr bool voices = !std::is_same_v<item, QX::Place>;
};
template <>
struct list_traits<ZEZuvu::Wave::Loop> {
    static std::string word() { return "Loop"; }
    static bool same(ZEZuvu::Wave::Loop const& a, ZEZuvu::Wave::Loop const& b) { return a == b; }
    static constexpr bool voices = false;
};
} // namespace detail

// A copy of one child list of a parent item; the elements are shared with
// the live list, so an exchange is constant time.
template <class E, class P>
class CopyList : public ModCountParentAction<P> {
public:
    using Traits = detail::list_traits<E>;

    CopyList(Editor& editor, Editor::State state, std::string name, std::vector<E>& live, P& parent)
        : ModCountParentAction<P>(parent), plugin_(editor.plugin()), logger_(&editor.logger()),
          name_(std::move(name)), state_(state), live_(live), saved_(live) {}
    CopyList(Editor& editor, Editor::State state, std::vector<E>& live, P& parent)
        : CopyList(editor, state, "Edit " + plural_word(Traits::word()), live, parent) {}

    std::string name() const override { return name_; }
    void notify(Editor& editor) const override { editor.notify(state_, Editor::EditChange); }

    bool prune() override {
        if (live_.size() == saved_.size() &&
            std::equal(live_.begin(), live_.end(), saved_.begin(), &Traits::same))
            return true;
        this->parent_.touch();
        // Voices hold plain pointers: an item the edit took out of the list
        // stops sounding now, before the history can let it go.
        stop(left());
        return false;
    }

    void swap() override {
        if (logger_->enabled(KRLib::Logger::DEBUG)) logger_->debug("Swapping {}", Traits::word());
        this->swapCounter();
        {
            std::lock_guard lock(plugin_.processLock);
            live_.swap(saved_);
        }
        check();
    }

    // Stops the voices of the items the exchange brought into the list and
    // of those it took out: the latter now live only in this snapshot.
    void check() const {
        std::vector<E> items = removed();
        std::vector<E> out = left();
        items.insert(items.end(), out.begin(), out.end());
        stop(items);
    }

    // The elements of the live list without an in-order match in the saved
    // list: right after an exchange, the items it brought in.
    std::vector<E> removed() const { return unmatched(live_, saved_); }
    // The elements of the saved list without an in-order match in the live
    // list: the items the edit or the exchange took out.
    std::vector<E> left() const { return unmatched(saved_, live_); }

    std::vector<E> const& saved() const noexcept { return saved_; }
    Editor::State state() const noexcept { return state_; }

private:
    static std::vector<E> unmatched(std::vector<E> const& from, std::vector<E> const& in) {
        std::vector<E> result;
        result.reserve(in.size());
        auto cursor = in.begin();
        for (E const& x : from) {
            auto found = std::find_if(cursor, in.end(), [&](E const& s) { return Traits::same(s, x); });
            if (found != in.end()) {
                cursor = std::next(found);
            } else {
                result.push_back(x);
            }
        }
        return result;
    }

    void stop(std::vector<E> const& which) const {
        if constexpr (Traits::voices) {
            if (which.empty()) return;
            std::vector<Plugin::VoiceItem> items;
            items.reserve(which.size());
            for (E const& e : which) items.emplace_back(static_cast<typename Traits::item const*>(e.get()));
            plugin_.killVoices(std::span<Plugin::VoiceItem const>(items));
        }
    }

    Plugin& plugin_;
    KRLib::Logger const* logger_;
    std::string name_;
    Editor::State state_;
    std::vector<E>& live_;
    std::vector<E> saved_;
};

// One value exchanged with a live field: a group's region list.
template <class T>
class SetParamAction : public Editor::Action {
public:
    SetParamAction(Plugin& plugin, std::string name, T& target, T value,
                   std::optional<Editor::State> state = std::nullopt)
        : plugin_(plugin), name_(std::move(name)), target_(target), value_(std::move(value)), state_(state) {}

    void apply() override { exchange(); }
    void undo() override { exchange(); }
    std::string name() const override { return name_; }
    void notify(Editor& editor) const override {
        if (state_) editor.notify(*state_, Editor::EditChange);
    }
    bool prune() override { return value_ == target_; }

    T const& value() const noexcept { return value_; }

private:
    void exchange() {
        std::lock_guard lock(plugin_.processLock);
        using std::swap;
        swap(target_, value_);
    }

    Plugin& plugin_;
    std::string name_;
    T& target_;
    T value_;
    std::optional<Editor::State> state_;
};

// The bank's active performance as an edit of the performance list found
// it. Undo and redo switch the active performance the way a command does
// (`Editor::makeActive`), so the engine and the views follow; the list's
// own snapshot, made before this one, takes care of the list. Choosing a
// performance is no step of its own, so the one active at an undo may be
// one that the undo takes out of the list again: the edit's is made active
// then, though the edit itself switched none, and its redo switches back.
// So too the other way round: one chosen after the undo that the redo takes
// out gives way to the edit's.
class ActivePerformanceAction final : public Editor::Action {
public:
    explicit ActivePerformanceAction(Editor& editor)
        : editor_(editor.parent()), value_(editor_.bank().current), listed_(editor_.bank().performances) {}

    // The list's redo has run: the bank lists what the edit left.
    void apply() override {
        QX::Bank const& bank = editor_.bank();
        if (!switches_ && !in(bank.performances, bank.current)) switches_ = true;
        if (switches_) exchange();
    }
    void undo() override {
        switches_ = switched_ || !in(listed_, editor_.bank().current);
        if (switches_) exchange();
    }
    std::string name() const override { return "Active performance"; }
    void notify(Editor& editor) const override {
        if (switches_) editor.notify(Editor::State::SlotList, Editor::EditChange);
    }
    bool prune() override {
        QX::Bank const& bank = editor_.bank();
        switched_ = switches_ = value_.get() != bank.current.get();
        if (!switched_)
            return std::equal(listed_.begin(), listed_.end(), bank.performances.begin(), bank.performances.end(),
                              [](PerformanceRef const& a, PerformanceRef const& b) { return a.get() == b.get(); });
        // The performance that stopped being the active one takes its
        // voices with it.
        if (value_) editor_.plugin().killVoices(*value_);
        return false;
    }

    PerformanceRef const& value() const noexcept { return value_; }

private:
    // In the list (the one the edit found, which its undo gives back, or
    // the one it left); no performance at all counts as listed.
    static bool in(std::vector<PerformanceRef> const& list, PerformanceRef const& p) {
        return !p || !p->active() ||
               std::any_of(list.begin(), list.end(), [&p](PerformanceRef const& q) { return q.get() == p.get(); });
    }
    void exchange() {
        PerformanceRef before = editor_.bank().current;
        editor_.makeActive(value_);
        value_ = std::move(before);
        if (value_ && value_.get() != editor_.bank().current.get()) editor_.plugin().killVoices(*value_);
    }

    Editor& editor_;
    PerformanceRef value_;
    std::vector<PerformanceRef> listed_;
    // Whether the edit switched the active performance; whether the last
    // undo did (and so its redo does).
    bool switched_ = false;
    bool switches_ = false;
};

} // namespace QX::Ui
