#pragma once

#include <QWidget>

#include "app/theme/app_tokens.h"

// A rounded box drawn from colour tokens (cards, dialogs, sheets, bars). Its children lie
// inside; it clips nothing, so contents keep their own margins off the corners.
class KitSurface : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KitSurface)

public:
    struct Look
    {
        QColor AppColors::*fill = &AppColors::card;
        QColor AppColors::*border = &AppColors::border;
        // Border opacity over the token's own; 1 keeps the token.
        double borderOpacity = 1.0;
        double radius = 14;
        bool topCornersOnly = false;
        bool shadow = false;
    };

    explicit KitSurface(QWidget *parent = nullptr);
    KitSurface(const Look &look, QWidget *parent);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
