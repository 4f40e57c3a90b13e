/*
 * Gives an alert its texts and badge tone, and lets widgets find the source installed above them.
 * The source is stored as a dynamic property on a root widget, and lookups climb from the asking
 * widget until one carries that property. Install must therefore come before the lookup.
 */
#include "app/widgets/navigation/stock_alert_source.h"
#include "app/widgets/common/app_overlay.h"

#include <algorithm>

#include <QVariant>
#include <QWidget>

#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"

namespace {

constexpr const char *kStockAlertSourceProperty = "velmoraStockAlertSource";

} // namespace

QString BellAlert::badgeLabel() const
{
    switch (kind) {
    case Kind::lowStock:
        return QStringLiteral("Stock bajo");
    case Kind::belowMin:
        return QStringLiteral("Debajo del mínimo");
    case Kind::reorderPoint:
        return QStringLiteral("Punto de reorden");
    case Kind::aboveMax:
        return QStringLiteral("Arriba del máximo");
    case Kind::expiry30Days:
    case Kind::expiry15Days:
    case Kind::expiry7Days:
        // The lot's own figure, as the inventory's lots say it; the tone tells the band.
        return daysToExpiry ? AppFormat::expiry(*daysToExpiry) : QStringLiteral("Por caducar");
    case Kind::expired:
        // An expired lot is passed on with at most -1 day: 0 becomes -1, while -5 stays. A figure
        // of today or later would contradict the kind.
        return daysToExpiry ? AppFormat::expiry(std::min(*daysToExpiry, -1))
                            : QStringLiteral("Lote caducado");
    }
    return {};
}

AppBadgeVariant BellAlert::badgeVariant() const
{
    switch (kind) {
    case Kind::belowMin:
    case Kind::expiry7Days:
    case Kind::expired:
        return AppBadgeVariant::destructive;
    case Kind::aboveMax:
        return AppBadgeVariant::outline;
    case Kind::lowStock:
    case Kind::reorderPoint:
    case Kind::expiry30Days:
    case Kind::expiry15Days:
        break;
    }
    // The kinds that break out of the switch share the warning tone.
    return AppBadgeVariant::warning;
}

QString BellAlert::subtitle() const
{
    // Stands in for the code of an alert that carries none.
    const QString lot = lotCode.value_or(QStringLiteral("LEGACY"));
    switch (kind) {
    case Kind::lowStock:
        return QStringLiteral("Stock bajo detectado");
    case Kind::belowMin:
        return QStringLiteral("Por debajo de mínimo configurado");
    case Kind::reorderPoint:
        return QStringLiteral("Ya está en punto de reorden");
    case Kind::aboveMax:
        return QStringLiteral("Por encima del máximo configurado");
    case Kind::expiry30Days:
    case Kind::expiry15Days:
    case Kind::expiry7Days:
        if (!daysToExpiry)
            return QStringLiteral("Lote próximo a caducar");
        return QStringLiteral("Lote ") + lot;
    case Kind::expired:
        return QStringLiteral("Lote ") + lot;
    }
    return {};
}

QString BellAlert::quantityText() const
{
    return formatQuantity(quantity) + QStringLiteral(" uds.");
}

void StockAlertSource::install(QWidget *root, StockAlertSource *source)
{
    // Stored as a plain QObject pointer, the type the lookup reads back. The property does not own
    // the source, which must live as long as lookups can reach the root.
    root->setProperty(kStockAlertSourceProperty, QVariant::fromValue(static_cast<QObject *>(source)));
}

StockAlertSource *StockAlertSource::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        const QVariant value = w->property(kStockAlertSourceProperty);
        // The nearest widget with the property decides, even if it holds null; a source further up
        // is then not considered.
        if (value.isValid())
            return qobject_cast<StockAlertSource *>(value.value<QObject *>());
    }
    return nullptr;
}
