// Building and walking MIDI packet lists. Packets lie one after another,
// each as long as its data, starting on 4-byte boundaries.
#include "platform/audiounit/AudioUnit.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr std::size_t kHeader = offsetof(MIDIPacket, data);

std::uintptr_t align4(std::uintptr_t p) { return (p + 3) & ~std::uintptr_t(3); }
} // namespace

MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist) {
    if (!pktlist) return nullptr;
    pktlist->numPackets = 0;
    return pktlist->packet;
}

const MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt) {
    return reinterpret_cast<const MIDIPacket*>(align4(reinterpret_cast<std::uintptr_t>(pkt->data + pkt->length)));
}

// Every call starts a new packet; events with equal time stamps are not merged,
// so a receiver sees one packet per added message.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, std::size_t listSize, MIDIPacket* curPacket,
                              MIDITimeStamp time, std::size_t nData, const Byte* data) {
    if (!pktlist || !curPacket || nData > sizeof(curPacket->data)) return nullptr;
    MIDIPacket* next = pktlist->numPackets == 0 ? curPacket : const_cast<MIDIPacket*>(MIDIPacketNext(curPacket));
    const auto base = reinterpret_cast<std::uintptr_t>(pktlist);
    const auto end = reinterpret_cast<std::uintptr_t>(next) + kHeader + nData;
    if (end > base + listSize) return nullptr;
    next->timeStamp = time;
    next->length = UInt16(nData);
    if (nData) std::memcpy(next->data, data, nData);
    ++pktlist->numPackets;
    return next;
}
