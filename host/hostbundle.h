#pragma once
// A plug-in bundle loaded the way a host loads it: the module opened with
// dlopen, its first Audio Component read from Info.plist and registered, so
// instances open through the Audio Unit calls alone.
#include "platform/audiounit/AudioUnit.h"

#include <string>

namespace qxhost {

class HostBundle {
public:
    // `viaDispatch` registers the older component entry instead of the factory.
    HostBundle(std::string const& path, bool viaDispatch);
    ~HostBundle();
    HostBundle(HostBundle const&) = delete;
    HostBundle& operator=(HostBundle const&) = delete;

    AudioComponent component() const { return component_; }
    AudioComponentDescription const& description() const { return description_; }
    std::string const& name() const { return name_; }
    std::string const& version() const { return version_; }
    UInt32 componentVersion() const { return componentVersion_; }

private:
    void* module_ = nullptr;
    AudioComponent component_ = nullptr;
    AudioComponentDescription description_{};
    std::string name_, version_;
    UInt32 componentVersion_ = 0;
};

// "aumu" and the like as a four-character code; throws for other lengths.
OSType fourcc(std::string const& text);
std::string fourccText(OSType code);

} // namespace qxhost
