#pragma once
// The desks the window suites run on: a bare private X server, and the same
// under a window manager (openbox) that frames the windows. A suite's
// fixture derives from OnDeskServer<Desk> and is typed over Desks; its
// tests skip where the server or the window manager cannot start.
// Include it with the Xlib headers, after the toolkit's.
#include "platform/appkit/x11.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <string>

// Xlib last: its macros would rename the toolkit's words. Included after
// the toolkit's headers, as xuser.h is.
#include "tests/support/xuser.h"

namespace qxtest {

struct Bare {
    static constexpr bool managed = false;
};
struct UnderOpenbox {
    static constexpr bool managed = true;
};

using Desks = testing::Types<Bare, UnderOpenbox>;
struct DeskName {
    template <class T>
    static std::string GetName(int) {
        return T::managed ? "UnderOpenbox" : "Bare";
    }
};

// One server (and window manager) for the suite; the adaptor connects to
// it for each test.
template <class Desk>
class OnDeskServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new PrivateXServer;
        if (Desk::managed && server->running()) manager = new WindowManager(*server);
    }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }
    // Skips the test where the desk is not there; connects the adaptor.
    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        if (Desk::managed && !manager->ready()) GTEST_SKIP() << manager->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
    }

    static inline PrivateXServer* server = nullptr;
    static inline WindowManager* manager = nullptr;
};

} // namespace qxtest
