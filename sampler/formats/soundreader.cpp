#include "sampler/formats/soundreader.h"

#include <algorithm>
#include <cmath>

namespace QX {

SoundReader::SoundReader(const Parser::Base& reader, KRLib::XML::HandlerImpl& handlers, SoundParams& sound)
    : reader_(reader), sound_(sound) {
    bindSends(handlers);
}

void SoundReader::reset() {
    send_ = Send();
    sendCount_ = 0;
}

void SoundReader::bindSends(KRLib::XML::HandlerImpl& h) {
    h.attribute("*/qx:send/@qx:dest", [this](const std::string& t) { send_.dest = read<Forms::Bus>(t); });
    h.attribute("*/qx:send/@qx:level",
                [this](const std::string& t) { send_.level = reader_.readVersioned<Forms::Gain>(t, 0.f, 1.f); });
    h.attribute("*/qx:send/@qx:pre-fader", [this](const std::string& t) { send_.preFader = read<Forms::Flag>(t); });
    // The set holds three sends; further "send" elements are ignored.
    h.endElement("*/qx:send", [this] {
        if (sendCount_ < sound_.sends.size()) sound_.sends[sendCount_] = send_;
        ++sendCount_;
        send_ = Send();
    });
}

void SoundReader::finish(const Group& group) {
    convertOlder(group);
}

void SoundReader::endSound() { sendCount_ = 0; }

// Older versions stored some values on other scales, by version number.
void SoundReader::convertOlder(const Group& group) {
    const int v = reader_.version();
    auto clampTime = [](double t) { return float(std::clamp(t, 0.0, double(SoundParamsBase::MaxTime))); };
    if (v <= 19999 && sound_.glide != 0) {
        const float g = sound_.glide;
        const float converted = std::pow(2.0f, -14.0f * (0.4f * g + 0.55f)) * 12.0f * 0.01f / 44.1f;
        sound_.glide = std::min(100000.0f, converted);
    }
    (void)clampTime;
    if (v <= 29999 && group.polyMode == GroupParams::PolyMode::Poly && sound_.glide > 0)
        sound_.glideMode = GlideMode::All;
}

} // namespace QX
