/*
 * Serves the demo company from this process, points the fixture's ApiService at it, and logs the
 * administrator in through stored tokens; start() has to succeed before signIn().
 */
#include "tools/render-support/render_demo.h"

#include <cstdio>

#include "app/services/api_service.h"
#include "tools/render-support/render_support.h"

namespace render {

bool DemoShop::start()
{
    demo.password = QStringLiteral("Render-Demo-1");
    demo.install(server);
    if (!server.listen()) {
        std::fprintf(stderr, "the demo server did not start\n");
        return false;
    }
    // Built after listen() has succeeded, because it takes the server's base URL.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    return true;
}

void DemoShop::signIn()
{
    const auto [access, refresh] = server.issueTokens();
    runTask(fixture.api->guardarTokens(access, demo.schema, refresh));
    logInAdmin(fixture.services(true));
}

} // namespace render
