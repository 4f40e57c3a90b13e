/*
 * Checks the logout after four hours without pointer activity, using a fake clock instead of real
 * waiting. The fixture logs an admin in, builds the auth provider and puts a listener around a
 * plain child widget that receives the synthetic input. A test moves the clock with at(), sends
 * events to the child, then calls timerExpired() by hand to force the check. The results show in
 * two places: the last activity time kept in the preferences and the login state of the provider.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "app/providers/auth_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/inactivity_listener.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

constexpr qint64 kStart = 1'700'000'000'000; // ms
constexpr qint64 kHour = 3'600'000;

class InactivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock hook is fed microseconds, hence the factor of 1000 on the millisecond field.
        // The lambda reads the field on each call, so a later at() takes effect without installing
        // it again.
        Clock::setForTesting([this] { return m_nowMs * 1000; });
        // The user is stored before the provider is built, because the session has to exist as
        // soon as the provider does.
        fixture.addLoggedUser(UserRole::admin);
        auth = std::make_unique<AuthProvider>(*fixture.localStore->store(), *fixture.preferences,
                                              *fixture.api, *fixture.localStore, nullptr, nullptr);
        ASSERT_TRUE(auth->isLoggedIn());
        listener = std::make_unique<InactivityListener>(*auth, *fixture.preferences);
        child = new QWidget;
        listener->setChild(child);
        listener->resize(400, 300);
        listener->show();
    }

    void TearDown() override
    {
        // The listener was built on a reference to the provider, so it goes first. The clock hook
        // captures this fixture and must be removed before the fixture dies.
        listener.reset();
        auth.reset();
        Clock::setForTesting(nullptr);
    }

    // Offsets count from kStart and do not add up over successive calls.
    void at(const qint64 offsetMs) { m_nowMs = kStart + offsetMs; }
    std::optional<qint64> stored() const
    {
        return fixture.preferences->getInt(InactivityListener::kPrefKey);
    }
    void pressedMove()
    {
        // A move has no button that caused it, so the first button argument is none; the second
        // lists the buttons held down, which makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(child, &move);
    }
    void freeMove()
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), QPointF(12, 12), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child, &move);
    }
    bool loggedOut()
    {
        // The logout may finish after timerExpired() returns, so the state is polled for up to two
        // seconds.
        return waitUntil([this] { return !auth->isLoggedIn(); }, std::chrono::milliseconds(2000));
    }

    qint64 m_nowMs = kStart;
    ShellFixture fixture;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<InactivityListener> listener;
    QWidget *child = nullptr;
};

TEST_F(InactivityTest, StartRecordsTheTimeAndArmsAPreciseFourHourTimer)
{
    EXPECT_EQ(stored(), kStart);
    ASSERT_TRUE(listener->timer()->isActive());
    EXPECT_EQ(listener->timer()->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(listener->timer()->interval(), 14'400'000);
    EXPECT_TRUE(listener->timer()->isSingleShot());
}

TEST_F(InactivityTest, FourHoursLessOneMillisecondStaysFourHoursLogsOut)
{
    at(4 * kHour - 1);
    listener->timerExpired();
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(stored(), kStart + 4 * kHour - 1); // the forced check recorded itself

    // The previous check stored 4 h - 1 ms, so the limit now falls at 8 h - 1 ms. Exactly four
    // hours of inactivity is already enough, and the stored time is cleared with the session.
    at(4 * kHour - 1 + 4 * kHour);
    listener->timerExpired();
    EXPECT_TRUE(loggedOut());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(InactivityTest, KeysAndFreeMovesDoNotCountPressedMovesAndPressesDo)
{
    at(kHour);
    QTest::keyClick(child, Qt::Key_A);
    freeMove();
    EXPECT_EQ(stored(), kStart);

    at(2 * kHour);
    pressedMove();
    EXPECT_EQ(stored(), kStart + 2 * kHour);

    at(2 * kHour + 1000); // within the 5 s throttle
    QTest::mousePress(child, Qt::LeftButton);
    QTest::mouseRelease(child, Qt::LeftButton);
    EXPECT_EQ(stored(), kStart + 2 * kHour);

    // Exactly 5000 ms after the last recorded time the throttle lets the press through, so the
    // bound is inclusive.
    at(2 * kHour + 5000);
    QTest::mousePress(child, Qt::LeftButton);
    QTest::mouseRelease(child, Qt::LeftButton);
    EXPECT_EQ(stored(), kStart + 2 * kHour + 5000);

    // Four hours after the last press, not after the last key.
    at(6 * kHour + 4999);
    // The last record is 2 h + 5000 ms, which puts the limit at 6 h + 5000 ms; the clock stands
    // one millisecond before it.
    listener->timerExpired();
    EXPECT_TRUE(auth->isLoggedIn());
}

TEST_F(InactivityTest, OnlyTypingLogsOutFourHoursAfterTheLastPress)
{
    at(3 * kHour);
    QTest::keyClick(child, Qt::Key_1);
    // The key at three hours left the record at kStart, so four hours are complete here.
    at(4 * kHour);
    listener->timerExpired();
    EXPECT_TRUE(loggedOut());
}

TEST_F(InactivityTest, NothingIsRecordedWhileNobodyIsLoggedIn)
{
    runTask(auth->logout());
    // The key is removed so that a value left from SetUp cannot hide whether the press or the
    // forced check writes one.
    fixture.preferences->remove(InactivityListener::kPrefKey);
    at(kHour);
    QTest::mousePress(child, Qt::LeftButton);
    listener->timerExpired();
    EXPECT_FALSE(stored().has_value());
}

} // namespace
