#pragma once

#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"

namespace render {

// The demo company served from this process and a device that can talk to it.
struct DemoShop
{
    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;

    // Installs the demo company and starts its server; says so on the output when it does not
    // start.
    bool start();
    // Stores the server's tokens on the device and logs the administrator in, as a login would.
    void signIn();
};

} // namespace render
