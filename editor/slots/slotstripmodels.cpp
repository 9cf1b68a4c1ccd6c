/*
 * Binds a slot's fields to value models that work on the live slot by reference, so the slot and
 * the editor must outlive the models. Colour and name are polled and written straight to their
 * fields. Mute and solo change the slot under the plugin's process lock and then notify the
 * editor, whose events make both flags read again. Activity is polled from the plugin and refuses
 * writes.
 */
#include "editor/slots/slotstripmodels.h"

#include "sampler/bank.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "sampler/soloable.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace QX::Ui::slotstrip {

namespace {

template <class T>
std::shared_ptr<KRUi::ValueModel> polled_simple(Editor& editor, T& field) {
    using M = ZEZuvu::PollingValueModel<KRUi::SimpleModel<T&>, ZEZuvu::PollSource>;
    return std::make_shared<M>(editor.poller(), field);
}

// Read again on every editor event: a solo elsewhere changes this slot's
// mute without an edit.
template <class G, class S>
std::shared_ptr<KRUi::NumberModel> flag(Editor& editor, G get, S set) {
    using W = KRUi::get_set_wrapper<G, S>;
    using M = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<W>, Editor::Events>;
    return std::make_shared<M>(editor.events(), W{std::move(get), std::move(set)}, 0LL, 1LL, 0LL);
}

} // namespace

void tuning_traits::read(std::istream& in, std::int8_t& v) {
    // Blank text counts as a valid 0: only failbit is cleared, so the read does not look failed,
    // while an end-of-input state stays set.
    if (!ZEZuvu::text::more(in)) {
        v = 0;
        in.clear(in.rdstate() & ~std::ios::failbit);
        return;
    }
    long long n = 0;
    // Clamped while still wide: 200 becomes 127 and -300 becomes -128, where a bare cast would
    // wrap 200 to -56. Text that is no number, or one too large for long long, fails the stream
    // and leaves v as it was.
    if (in >> n) v = std::int8_t(std::clamp<long long>(n, -128, 127));
}

std::shared_ptr<KRUi::ValueModel> color(Editor& editor, ProgramSlot& slot) { return polled_simple(editor, slot.color); }

std::shared_ptr<KRUi::ValueModel> name(Editor& editor, ProgramSlot& slot) { return polled_simple(editor, slot.name); }

std::shared_ptr<KRUi::NumberModel> activity(Editor& editor, ProgramSlot& slot) {
    QX::Plugin* plugin = &editor.plugin();
    // The channel is looked up at each read, so the light follows the slot when its channel
    // changes.
    auto get = [plugin, &slot] { return ActivityParam(plugin->channel(slot.channel).active() ? 1.f : 0.f); };
    auto set = [](ActivityParam) { throw std::runtime_error("read-only value"); };
    using A = decltype(KRUi::make_get_set(get, set));
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<A>, ZEZuvu::PollSource>;
    return std::make_shared<M>(plugin->poller(), KRUi::make_get_set(std::move(get), std::move(set)));
}

// Notes that start read the mute states under the lock; the generic change
// event then lets every strip show the new states.
std::shared_ptr<KRUi::NumberModel> mute(Editor& editor, ProgramSlot& slot) {
    Editor* owner = &editor;
    return flag(
        editor, [&slot] { return slot.mute(); },
        [owner, &slot](bool on) {
            {
                std::lock_guard lock(owner->plugin().processLock);
                slot.mute(on);
            }
            // Sent once the inner block has released the lock, so the listeners do not run while
            // it is held.
            owner->notify();
        });
}

std::shared_ptr<KRUi::NumberModel> solo(Editor& editor, ProgramSlot& slot) {
    Editor* owner = &editor;
    return flag(
        editor, [&slot] { return slot.solo; },
        [owner, &slot](bool on) {
            {
                std::lock_guard lock(owner->plugin().processLock);
                // The slot list is fetched at the click, not when the model is made, so the group
                // is that of the performance current by then.
                solo_in_group(slot, owner->performance().slots, on);
            }
            owner->notify();
        });
}

} // namespace QX::Ui::slotstrip
