#pragma once

#include <optional>

#include <QWidget>

#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_badge_variant.h"

// A pill-shaped status label ("Agotado", "Por sincronizar"); every tone has the same size, the
// border of the filled ones being invisible.
class AppBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBadge)

public:
    explicit AppBadge(const QString &label, AppBadgeVariant variant,
                      std::optional<AppIconName> icon = std::nullopt, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    AppBadgeVariant variant() const { return m_variant; }
    void setLabel(const QString &label);
    void setVariant(AppBadgeVariant variant);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    AppBadgeVariant m_variant;
    std::optional<AppIconName> m_icon;
};
