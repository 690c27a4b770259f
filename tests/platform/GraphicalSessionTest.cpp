#include "platform/GraphicalSession.h"

#include "support/EventLoop.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

// An X server with no other client resets when the check's connection leaves; the program's own
// connection, made right after the check, must never land in that moment.
TEST(GraphicalSession, TheApplicationsConnectionRightAfterTheCheckIsNeverRefused) {
    qvtest::XvfbSession x11;
    if (!x11.isRunning())
        GTEST_SKIP() << "no Xvfb";
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), x11.display());
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        // The server is back from the last round's reset.
        ASSERT_TRUE(qvtest::waitUntil(
            [&] {
                return platform::GraphicalSession::problem({QStringLiteral("program")}, environment)
                    .isEmpty();
            },
            10000));
        xcb_connection_t *own = xcb_connect(x11.display().toLocal8Bit().constData(), nullptr);
        refused += xcb_connection_has_error(own) != 0 ? 1 : 0;
        platform::GraphicalSession::release();
        xcb_disconnect(own);
    }
    EXPECT_EQ(refused, 0);
}
