/*
 * Supplies the canned menu, stock alerts, pending count and update that the demo services answer
 * with. The pending count and the download progress are sent from zero-delay timers, so they reach
 * a listener only once the event loop runs.
 */
#include "tools/render-kit/demo_sources.h"

#include <QTimer>

#include "app/widgets/common/app_icons.h"

QList<NavGroup> DemoNavigator::groups() const
{
    // Labels go through fromUtf8 because some carry accents, as in "Categorías".
    const auto item = [](const char *route, const char *label, AppIconName icon) {
        return NavItem{QString::fromUtf8(route), QString::fromUtf8(label), AppIcons::icon(icon)};
    };
    return {
        {QStringLiteral("Vender"),
         {item("/inicio", "Inicio", AppIconName::lightMode),
          item("/pos", "Punto de venta", AppIconName::add),
          item("/sales", "Ventas", AppIconName::checklist),
          item("/customers", "Clientes", AppIconName::info)}},
        {QStringLiteral("Inventario"),
         {item("/products", "Productos", AppIconName::inventory),
          item("/categories", "Categorías", AppIconName::tune),
          item("/inventory", "Inventario", AppIconName::inventory)}},
        {QStringLiteral("Negocio"),
         {item("/enterprise-settings", "Configuración", AppIconName::tune),
          item("/appearance", "Apariencia", AppIconName::darkMode)}},
    };
}

QList<NavItem> DemoNavigator::bottomDestinations() const
{
    // Picks by position, giving Productos, Punto de venta, Ventas, Clientes; reordering groups()
    // changes this bar, and dropping entries can put an index out of range.
    const QList<NavGroup> all = groups();
    return {all[1].items[0], all[0].items[1], all[0].items[2], all[0].items[3]};
}

PendingSalesStream *DemoSync::ventasPorSubir(QObject *parent)
{
    auto *stream = new PendingSalesStream(parent);
    // Emitting later lets the caller connect to the returned stream first. With the stream as
    // context, the timer is dropped if the stream dies before it fires.
    QTimer::singleShot(0, stream, [stream] { emit stream->conteo(3); });
    return stream;
}

QList<BellAlert> DemoAlerts::alerts() const
{
    // The fifth value is 5 for the lot near expiry and -2 for the expired item; the low-stock
    // alert leaves it empty.
    return {
        {QStringLiteral("a"), QStringLiteral("Arroz 1 kg"), 2, std::nullopt, std::nullopt,
         BellAlert::Kind::belowMin},
        {QStringLiteral("b"), QStringLiteral("Leche entera"), 6, QStringLiteral("L-204"), 5,
         BellAlert::Kind::expiry7Days},
        {QStringLiteral("c"), QStringLiteral("Yogur natural"), 4, std::nullopt, -2,
         BellAlert::Kind::expired},
    };
}

QCoro::Task<std::optional<AppUpdate>> DemoUpdates::buscar()
{
    co_return std::optional<AppUpdate>(AppUpdate{QStringLiteral("1.1.0"), QString()});
}

AppUpdateDownload *DemoUpdates::descargarWindows(const AppUpdate &, QObject *parent)
{
    download = new DemoDownload(parent);
    // Captures a copy of the pointer, so a second call that replaces the member doesn't redirect
    // this timer to the newer download.
    QTimer::singleShot(0, download, [d = download] {
        if (d)
            emit d->progress(64);
    });
    return download;
}
