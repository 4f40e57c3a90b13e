#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/module_icons.h"
#include "app/routes/my_app.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/navigation/app_bottom_nav_bar.h"
#include "app/widgets/navigation/app_floating_nav_bar.h"
#include "app/widgets/navigation/app_side_nav.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "tools/render-support/render_support.h"

// Usage: render-nav <output folder>
// Writes, for the light and the dark look ("-dark"): nav-side.png (the side navigation of a
// grocery's administrator), nav-bottom.png (the compact bottom bar), nav-search.png (the module
// search with every module) and icons.png (every icon of the kit and of the modules).
namespace {

void settleNav(const int ms = 150)
{
    render::settle(ms);
}

// Every glyph of the kit and of the modules with its name, in the current look.
QPixmap iconSheet()
{
    QStringList glyphs;
    for (int i = 0;; ++i) {
        const QString glyph = AppIcons::glyphName(static_cast<AppIconName>(i));
        if (glyph.isEmpty())
            break;
        glyphs << glyph;
    }
    for (int i = 0;; ++i) {
        const QString glyph = moduleGlyphName(static_cast<ModuleIcon>(i));
        if (glyph.isEmpty())
            break;
        if (!glyphs.contains(glyph))
            glyphs << glyph;
    }
    const AppColors &k = AppTheme::current().colors();
    constexpr int kColumns = 6;
    constexpr int kCell = 150;
    const int rows = static_cast<int>((glyphs.size() + kColumns - 1) / kColumns);
    QPixmap sheet(kColumns * kCell, rows * 72);
    sheet.fill(k.background);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(AppTheme::current().text().labelSmall.font());
    for (int i = 0; i < glyphs.size(); ++i) {
        const QRect cell((i % kColumns) * kCell, (i / kColumns) * 72, kCell, 72);
        MaterialIcons::paint(painter, glyphs[i],
                             QRectF(cell.center().x() - 12, cell.top() + 12, 24, 24), k.foreground);
        painter.setPen(k.mutedForeground);
        painter.drawText(cell.adjusted(4, 42, -4, 0), Qt::AlignHCenter | Qt::AlignTop, glyphs[i]);
    }
    return sheet;
}

// A grocery's administrator, logged in, on the sales module, in the look `dark`.
std::unique_ptr<MyApp> loggedInShell(const StartupOptions &options, const bool dark)
{
    Preferences(options.preferencesPath).setBool(ThemeProvider::kPrefKey, dark);
    std::unique_ptr<QWidget> root(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(root.get());
    if (!shell)
        return nullptr;
    AppServices services = shell->state()->services();
    services.preferences->setString(QStringLiteral("enterprise_business_type"),
                                    QStringLiteral("abarrotes"));
    render::logInAdmin(services);
    root.reset();
    auto module = std::make_unique<MyApp>(services);
    module->show();
    module->resize(1280, 720);
    settleNav();
    AppNav::go(module->pageStack()->currentPage(), QStringLiteral("/sales"));
    settleNav();
    return module;
}

bool saveLook(const StartupOptions &options, const bool dark, const QString &out)
{
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");
    std::unique_ptr<MyApp> shell = loggedInShell(options, dark);
    if (!shell) {
        std::fprintf(stderr, "the shell did not start\n");
        return false;
    }
    bool ok = true;
    // Tall enough for the whole list of a grocery's administrator.
    shell->resize(1280, 1100);
    settleNav();
    auto *side = shell->findChild<AppSideNav *>();
    ok &= side && render::savePicture(side->grab(), out + QStringLiteral("/nav-side") + suffix);

    shell->resize(390, 780);
    settleNav();
    auto *bottom = shell->findChild<AppBottomNavBar *>();
    ok &=
        bottom && render::savePicture(bottom->grab(), out + QStringLiteral("/nav-bottom") + suffix);
    // "Buscar", the bar's last entry, opens the module search over the page.
    if (bottom && bottom->bar() && !bottom->bar()->buttons().isEmpty()) {
        bottom->bar()->buttons().constLast()->click();
        settleNav(400);
        ok &= render::savePicture(shell->grab(), out + QStringLiteral("/nav-search") + suffix);
    } else {
        ok = false;
    }
    ok &= render::savePicture(iconSheet(), out + QStringLiteral("/icons") + suffix);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);

    bool ok = saveLook(options, false, out);
    ok &= saveLook(options, true, out);
    return ok ? 0 : 1;
}
