#pragma once

#include <QColor>
#include <QWidget>

#include "app/theme/app_tokens.h"

// A filled circle of one colour (8 across in every use): a token of the current look, or a
// fixed colour.
class StatusDot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusDot)

public:
    using Token = QColor AppColors::*;

    explicit StatusDot(Token token, int size = 8, QWidget *parent = nullptr);
    explicit StatusDot(const QColor &color, int size = 8, QWidget *parent = nullptr);

    // The colour it is drawn in now.
    QColor color() const;
    void setColor(const QColor &color);
    void setToken(Token token);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Token m_token = nullptr;
    QColor m_color;
};
