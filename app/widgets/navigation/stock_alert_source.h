#pragma once

#include <optional>

#include <QList>
#include <QObject>

#include "app/widgets/ui/app_badge_variant.h"

class QWidget;

// One unread stock or expiry alert as the bell's panel shows it.
struct BellAlert
{
    enum class Kind {
        lowStock,
        belowMin,
        reorderPoint,
        aboveMax,
        expiry30Days,
        expiry15Days,
        expiry7Days,
        expired
    };

    QString key;
    QString productName;
    double quantity = 0;
    std::optional<QString> lotCode;
    std::optional<int> daysToExpiry;
    Kind kind = Kind::lowStock;

    QString badgeLabel() const;
    AppBadgeVariant badgeVariant() const;
    QString subtitle() const;
    // The quantity in the quantity format and " uds." ("5 uds.", "2.5 uds.").
    QString quantityText() const;
};

// What the bell reads of the process-wide stock alerts. The root adapts StockAlertProvider.
class StockAlertSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StockAlertSource)

public:
    explicit StockAlertSource(QObject *parent = nullptr) : QObject(parent) {}

    // Unread alerts, sorted by product name.
    virtual QList<BellAlert> alerts() const = 0;
    // How many alerts() holds. The bell paints it on every frame of its shake, so a source with
    // many alerts answers it without building the list.
    virtual int alertCount() const { return int(alerts().size()); }
    virtual void evaluateLatestProducts() = 0;
    virtual void markAlertAsRead(const QString &key) = 0;
    virtual void markAllAsRead() = 0;

    static void install(QWidget *root, StockAlertSource *source);
    static StockAlertSource *of(const QWidget *widget);

signals:
    void changed();
};
