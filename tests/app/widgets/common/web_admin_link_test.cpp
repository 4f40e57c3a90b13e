/*
 * Checks that openWebAdmin passes the full address to the opener it is given, and that the window
 * shows a snack only when that opener reports failure. The opener is a lambda here, so no browser
 * starts.
 */
#include <gtest/gtest.h>

#include "app/services/web_admin.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/web_admin_link.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"

namespace {

TEST(WebAdminLink, OpensThePageOrNamesTheSite)
{
    const std::unique_ptr<QWidget> window = kitWindow(900, 600);
    QList<QUrl> asked;
    openWebAdmin(window.get(), QStringLiteral("/users/new"), [&asked](const QUrl &url) {
        asked.append(url);
        return true;
    });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], webAdminUrl(QStringLiteral("/users/new")));
    EXPECT_TRUE(AppSnackBar::of(window.get())->shownMessage().isEmpty());

    // Returning false stands for a desktop that could not open the page; the message then names
    // the host so the user can type it.
    openWebAdmin(window.get(), QString(), [](const QUrl &) { return false; });
    EXPECT_EQ(AppSnackBar::of(window.get())->shownMessage(),
              QStringLiteral("No se pudo abrir el navegador. Entra a ") + webAdminHost());

    // A screen no longer shown gets no snack.
    const std::unique_ptr<QWidget> gone = kitWindow(900, 600);
    gone->hide();
    openWebAdmin(gone.get(), QString(), [](const QUrl &) { return false; });
    EXPECT_TRUE(AppSnackBar::of(gone.get())->shownMessage().isEmpty());
}

} // namespace
