#pragma once
// A suite of tests on a private X display of its own: the server starts
// with the suite, and the process's connection leaves before it goes.
#include "platform/appkit/x11.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

namespace x11suite {

class OnPrivateDisplay : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new qxtest::PrivateXServer; }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete server;
        server = nullptr;
    }
    static inline qxtest::PrivateXServer* server = nullptr;
};

} // namespace x11suite
