#pragma once
// The progress of the editor's loads and saves. A load or save reports
// every item it reaches and its end to the editor's one Progress; whoever
// shows progress (the progress screen of a load that lasts) listens here.
// Main thread only, inside the load or save that reports.
#include "foundation/notifications.h"

#include <string>

namespace QX::Ui {

// One report of a load or save under way.
struct ProgressValue {
    enum class Mode { Load = 0, Save = 1 };
    Mode mode = Mode::Load;
    // The item at hand (a URL's text); empty in the report of the end.
    std::string item;
    // Set in the last report of a load or save, also of one that failed.
    bool done = false;
    // Whether the user may stop the work at this item.
    bool abortable = true;
    // The load or save that reports, so that a listener can keep to one
    // of several nested ones.
    void const* source = nullptr;
};

// Listeners may throw AbortLoading to stop the load or save they hear of
// at the item reported.
class Progress : public KRLib::Notifications<ProgressValue const&> {
public:
    using Value = ProgressValue;
    using Mode = ProgressValue::Mode;

    Progress() = default;
    ~Progress() override = default;
};

} // namespace QX::Ui
