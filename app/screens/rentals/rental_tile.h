#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "app/models/rental.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/widgets/ui/app_badge_variant.h"

class KitLabel;

// The status badge of a contract: "Atrasada" for a delivered one that is overdue, else its
// status's label, each in its tone.
std::pair<QString, AppBadgeVariant> rentalEstadoBadge(const Rental &renta);

// One contract of a list: folio and status, customer, dates, pieces and days with the total,
// and what is still due. Tapped as a whole.
class RentalTile final : public rentalui::TapRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalTile)

public:
    RentalTile(const Rental &renta, std::function<void()> onTap, QWidget *parent = nullptr);
    const Rental &renta() const { return m_renta; }
    // The lines shown, top to bottom (the badge's text after the folio).
    QStringList texts() const;

private:
    Rental m_renta;
    QList<KitLabel *> m_labels;
    QString m_badge;
};

// A full-width bordered box with one muted text: a list with nothing to show.
class RentalVacioBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalVacioBox)

public:
    explicit RentalVacioBox(const QString &texto, QWidget *parent = nullptr);
    QString texto() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitLabel *m_label;
};

// The rentals screen's tabs, aligned at the start and scrollable: each its text and, when its
// counter is above 0, a pill with it (destructive on an alert tab).
class RentalsTabBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalsTabBar)

public:
    struct Tab
    {
        QString texto;
        std::optional<qint64> conteo;
        bool alerta = false;
    };

    explicit RentalsTabBar(QList<Tab> tabs, QWidget *parent = nullptr);

    void setConteo(int index, std::optional<qint64> conteo);
    int current() const { return m_current; }
    void setCurrent(int index);
    const QList<Tab> &tabs() const { return m_tabs; }
    // The pill's text of a tab; empty when none shows.
    QString pill(int index) const;
    QRect tabRect(int index) const;
    // The rows the tabs take at the current width.
    int rows() const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tabWidth(int index) const;
    // Each tab's box at `width`, left to right and row after row.
    QList<QRect> layoutFor(int width) const;
    void fitRows();

    QList<Tab> m_tabs;
    int m_current = 0;
};
