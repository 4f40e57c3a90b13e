#pragma once

#include <QWidget>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/app_icons.h"

// One icon of the kit at a fixed size, in a colour token of the current look.
class KitIconView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KitIconView)

public:
    explicit KitIconView(AppIconName name, int size, QColor AppColors::*color,
                         QWidget *parent = nullptr);

    void setIcon(AppIconName name);
    void setColor(QColor AppColors::*color);
    AppIconName iconName() const { return m_name; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIconName m_name;
    int m_size;
    QColor AppColors::*m_color;
};
