/*
 * Drives the update banner through checking, downloading, waiting and installing, using a fake
 * source in place of the network and the installer. The banner asks the source for an offer and
 * starts the download on its own; the test then emits the download's signals by hand. A finished
 * download is installed once the ticket is empty, so the tests set the ticket state to hold the
 * installation back or let it go.
 */
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/widgets/common/app_update_banner.h"
#include "app/widgets/common/app_update_card.h"
#include "app/widgets/common/kit_label.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

class FakeDownload final : public AppUpdateDownload
{
public:
    using AppUpdateDownload::AppUpdateDownload;
    // Only records the call; no signal follows, so the test decides what happens next.
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

// Hands out downloads the test drives by hand; installs nothing.
class FakeUpdates final : public AppUpdateSource
{
public:
    std::optional<AppUpdate> offer = AppUpdate{"2.0.0", "https://example.invalid/setup.exe"};
    int checks = 0;
    int installs = 0;
    bool installFails = false;
    // Turns null by itself when the download is deleted, so a test does not hold a dangling
    // pointer.
    QPointer<FakeDownload> download;

    QCoro::Task<std::optional<AppUpdate>> buscar() override
    {
        ++checks;
        co_return std::optional<AppUpdate>(offer);
    }
    AppUpdateDownload *descargarWindows(const AppUpdate &, QObject *parent) override
    {
        download = new FakeDownload(parent);
        return download;
    }
    QCoro::Task<void> instalarWindows(const AppUpdate &) override
    {
        ++installs;
        // Thrown inside a coroutine, so it reaches the banner when it awaits the task.
        if (installFails)
            throw std::runtime_error("firma no válida");
        co_return;
    }
};

struct BannerFixture
{
    explicit BannerFixture(bool offer = true)
    {
        // The offer has to be removed before the banner exists, because the banner starts checking
        // without being asked.
        if (!offer)
            updates.offer.reset();
        banner = new AppUpdateBanner(new QWidget, &updates, true);
        window = kitWindow(900, 600, banner);
    }

    // Starts nothing itself: it waits until the banner has asked the source for a download.
    void startDownload()
    {
        ASSERT_TRUE(waitUntil([&] { return bool(updates.download); }));
    }

    // Declared before the window so that it is destroyed after it; the banner holds a pointer to
    // this source.
    FakeUpdates updates;
    AppUpdateBanner *banner = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST(AppUpdateBanner, PercentShowsFromTheFirstReportAndReadyWaitsForAnEmptyTicket)
{
    BannerFixture f;
    f.banner->setTicketEmpty(false);
    f.startDownload();
    ASSERT_NE(f.banner->card(), nullptr);
    EXPECT_EQ(f.banner->card()->rowText(), "Descargando versión 2.0.0");
    EXPECT_EQ(f.banner->card()->progressBar()->maximum(), 0) << "moves without a value";
    emit f.updates.download->progress(42);
    EXPECT_EQ(f.banner->card()->rowText(), "Descargando versión 2.0.0 · 42%");
    emit f.updates.download->finished();
    EXPECT_TRUE(f.banner->ready());
    EXPECT_EQ(f.banner->card()->rowText(), "Versión 2.0.0 lista: se instala al terminar la venta");
    // Something that must not happen cannot be waited for, so the event loop runs for a moment to
    // give a wrong installation the chance to show.
    QTest::qWait(30);
    EXPECT_EQ(f.updates.installs, 0) << "items in the ticket: nothing installs";
    f.banner->setTicketEmpty(true);
    ASSERT_TRUE(waitUntil([&] { return f.updates.installs == 1; }));
}

TEST(AppUpdateBanner, HiddenCardStillInstallsWhenReadyAndTicketEmpty)
{
    // The ticket state is left alone here; the installation at the end shows that the ticket
    // counts as empty until told otherwise.
    BannerFixture f;
    f.startDownload();
    f.banner->card()->closeButton()->click();
    EXPECT_EQ(f.banner->card(), nullptr);
    emit f.updates.download->finished();
    ASSERT_TRUE(waitUntil([&] { return f.updates.installs == 1; }));
    EXPECT_EQ(f.banner->card(), nullptr);
}

TEST(AppUpdateBanner, FailedDownloadOffersRetryAndFailedInstallShowsItsText)
{
    BannerFixture f;
    // Keeps the finished download from installing before the failure has been set up and the
    // ticket is emptied.
    f.banner->setTicketEmpty(false);
    f.startDownload();
    emit f.updates.download->failed("La descarga quedó incompleta.");
    ASSERT_TRUE(f.banner->error());
    EXPECT_EQ(f.banner->card()->rowText(), "Actualización 2.0.0");
    EXPECT_EQ(f.banner->card()->errorLabel()->text(), "La descarga quedó incompleta.");
    // Remembers the failed download; if it is deleted this becomes null, which still differs from
    // the new one.
    QPointer<FakeDownload> first = f.updates.download;
    f.banner->card()->actionButton()->click();
    EXPECT_NE(f.updates.download, first) << "Reintentar downloads again";
    EXPECT_FALSE(f.banner->error());
    f.updates.installFails = true;
    emit f.updates.download->finished();
    f.banner->setTicketEmpty(true);
    ASSERT_TRUE(waitUntil([&] { return bool(f.banner->error()); }));
    // The banner shows its own text, not that of the exception thrown by the source.
    EXPECT_EQ(*f.banner->error(), "No se pudo abrir el instalador.");
    EXPECT_FALSE(f.banner->installing());
    QTest::qWait(30);
    EXPECT_EQ(f.updates.installs, 1) << "a failed installation is not retried by itself";
}

TEST(AppUpdateBanner, ChecksOncePerHour)
{
    BannerFixture f(false);
    ASSERT_TRUE(waitUntil([&] { return f.updates.checks == 1; }));
    // The automatic check has just run, so this call must return without asking the source again.
    runTask(f.banner->check());
    EXPECT_EQ(f.updates.checks, 1) << "within the hour";
    EXPECT_EQ(f.banner->card(), nullptr);
}

TEST(AppUpdateBanner, NeverChecksWhereItCannotInstall)
{
    FakeUpdates updates;
    // The last argument is false here and true in the fixture: it tells the banner whether it can
    // install. Even an explicit check must then leave the source alone.
    AppUpdateBanner banner(new QWidget, &updates, false);
    QTest::qWait(30);
    runTask(banner.check());
    EXPECT_EQ(updates.checks, 0);
}

} // namespace
