#pragma once

#include <gtest/gtest.h>

#include <QString>

class MyApp;

// Logs into another company through the login screen as a user types it, and waits until the
// company's state is up (the next epoch).
::testing::AssertionResult logInThroughTheScreen(MyApp &root, const QString &company,
                                                 const QString &email, const QString &password);
