/*
 * Checks that module icons resolve to real glyphs of the icon font, and that startup without the
 * font ends in an error page. The first test walks the route table and then the icon enumeration
 * in the current process, where the font must load. The second needs a process that never loaded
 * it, so it launches this same executable with an altered environment and inspects its exit code
 * and output. An environment variable tells the two roles of that test apart.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/providers/app_routes.h"
#include "app/routes/app_router.h"
#include "app/routes/app_startup.h"
#include "app/routes/module_icons.h"
#include "app/routes/startup_error_page.h"
#include "app/widgets/common/material_icons.h"
#include "tests/app/widgets/common/icon_test_helpers.h"

TEST(ModuleIcons, EveryModuleOfTheRouteTableShowsAGlyphOfTheFont)
{
    ASSERT_TRUE(MaterialIcons::load()) << MaterialIcons::missingFontMessage().toStdString();
    for (const RouteEntry &entry : AppRouter::routes()) {
        const QString glyph = moduleGlyphName(AppRoutes::iconFor(entry.name));
        const GlyphCheck check = checkIconGlyph(glyph);
        EXPECT_TRUE(check.resolves()) << entry.name.toStdString() << " -> " << glyph.toStdString();
        EXPECT_EQ(MaterialIcons::glyphOf(moduleIcon(AppRoutes::iconFor(entry.name))), glyph);
    }
    // Every meaning, also those no route uses today (the table's switch covers each one; the
    // first empty answer is past the last).
    for (int i = 0;; ++i) {
        // The integer is cast without knowing the last enumerator, so the loop relies on
        // moduleGlyphName() answering an empty string for a value outside the table.
        const QString glyph = moduleGlyphName(static_cast<ModuleIcon>(i));
        if (glyph.isEmpty())
            break;
        EXPECT_TRUE(checkIconGlyph(glyph).resolves()) << glyph.toStdString();
    }
}

// Run again as a child process whose system data folders lack the font (the font is loaded
// once per process, so the parent cannot unload it).
TEST(StartupWithoutIconFont, ShowsTheErrorPageNamingThePackage)
{
    // This branch is the child's role. It returns before the launching code below, which keeps the
    // child from starting a child of its own.
    if (qEnvironmentVariableIsSet("VELMORA_TEST_WITHOUT_ICON_FONT")) {
        // Preferences, database and secure store all go into a temporary folder, so the run leaves
        // the user's own data alone. It is declared before the root widget and therefore outlives
        // it.
        QTemporaryDir folder;
        StartupOptions options;
        options.preferencesPath = folder.filePath(QStringLiteral("preferences.json"));
        options.databaseFolder = folder.path();
        options.secureStoreFolder = folder.path();
        std::unique_ptr<QWidget> root(startApplication(options));
        const auto *page = qobject_cast<StartupErrorPage *>(root.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->message(), MaterialIcons::missingFontMessage());
        return;
    }
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_TEST_WITHOUT_ICON_FONT"), QStringLiteral("1"));
    // Both variables are redirected, since system folders and the user's folder are separate
    // places where a font could be found.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), empty.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), empty.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    // Log messages go to standard error and test results to standard output; merging them lets one
    // read catch both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StartupWithoutIconFont.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // The child's exit code is 0 only if its own assertions held, so a failure there fails the
    // parent too, with the child's output as the message.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[Iconos] ") + MaterialIcons::missingFontMessage()))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("fonts-material-design-icons-iconfont")));
}
