#pragma once
// Sends of a sound or a program slot to an effect bus or an output.
#include <array>

namespace QX {

struct Send {
    static constexpr int None = -1;
    static constexpr float MaxLevel = 2.0f;

    // -1 none; then the output buses; then the send-effect buses in order.
    int dest = None;
    float level = 1.0f; // gain factor 0..2
    bool preFader = false;

    bool operator==(const Send&) const = default;
};

struct SendBase {
    static constexpr std::size_t Count = 3;
    std::array<Send, Count> sends{};
    bool operator==(const SendBase&) const = default;
};

} // namespace QX
