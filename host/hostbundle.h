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
    // The plug-in's reports of failures go to standard error, as a
    // command-line tool gives them; with a person at its window the host
    // takes its handler away, and the plug-in shows its own warning there,
    // as it does in a workstation.
    void reportInWindows() const;

private:
    void* module_ = nullptr;
    void (*setHandler_)(void (*)(const char*, const char*)) = nullptr;
    AudioComponent component_ = nullptr;
    AudioComponentDescription description_{};
    std::string name_, version_;
    UInt32 componentVersion_ = 0;
};

// "aumu" and the like as a four-character code; throws for other lengths.
OSType fourcc(std::string const& text);
std::string fourccText(OSType code);

} // namespace qxhost
