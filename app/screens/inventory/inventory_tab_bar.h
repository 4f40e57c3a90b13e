#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "app/widgets/common/app_icons.h"

// The tab bar under the inventory page's header: equal tabs, the current one underlined.
class InventoryTabBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventoryTabBar)

public:
    explicit InventoryTabBar(const QStringList &labels, QWidget *parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    const QStringList &labels() const { return m_labels; }
    // An icon before each label (none by default).
    void setIcons(const QList<AppIconName> &icons);
    // The box of tab `index` (tests click it).
    QRect tabRect(int index) const;

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_labels;
    QList<AppIconName> m_icons;
    int m_current = 0;
};
