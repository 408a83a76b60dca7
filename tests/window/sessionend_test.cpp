// The desktop session's end on Linux: Qt's session manager hands the session manager's "die" to
// the application as a Quit event sent to it, which is what these tests send.
#include "tests/window/windowfixture.h"
#include "sim/padwindow.h"
#include "window/pickupdemo.h"
#include "window/sessionend.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void sessionManagerSaysDie()
{
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

constexpr const char* kReleasePad =
    "put 28 I2:1\n"
    "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
    "put 60 I2:1\n"
    "put 28 I2:0\n";

} // namespace

TEST(SessionEnd, CallsBackOnceWhenTheSessionEnds)
{
    int calls = 0;
    const window::SessionEnd end([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    sessionManagerSaysDie();
    sessionManagerSaysDie();
    EXPECT_EQ(calls, 1);
}

// The close path runs once, whoever closes the window after it: Qt's own handling of the same
// Quit closes every window that is still open.
TEST(SessionEnd, IsACloseThatReleasesThePadTwice)
{
    WindowFixture f;
    f.window.show();
    f.trace.take();   // start-up
    const window::SessionEnd end([&] { f.window.close(); });
    sessionManagerSaysDie();
    EXPECT_EQ(f.trace.text, std::string(kReleasePad) + kReleasePad);
    EXPECT_FALSE(f.window.isVisible());
    f.window.close();
    EXPECT_EQ(f.trace.text, std::string(kReleasePad) + kReleasePad) << "a second close sends nothing";
    EXPECT_TRUE(f.failures.empty());
}

// The pad's own window refuses a close (it only hides), which stops Qt's closing of the windows
// at a Quit: the program's operator window is closed before that.
TEST(SessionEnd, ClosesPickupDemosWindowBesideThePadsOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        window::PickupDemo demo;
        demo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo.window()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return demo.padWindow().isVisible(); }));
        sessionManagerSaysDie();
        EXPECT_FALSE(demo.window().isVisible());
        EXPECT_FALSE(demo.window().demo().ended()) << "a close, not a signed pickup's end";
    }
    QDir::setCurrent(before);
}
