#pragma once

#include <QLabel>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

// A label drawn in one text style of the type scale and, optionally, one colour token; it
// follows a change of look by itself.
class KitLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KitLabel)

public:
    using Style = AppTextStyle AppTextTheme::*;
    using Token = QColor AppColors::*;

    explicit KitLabel(const QString &text, Style style, Token color = nullptr,
                      QWidget *parent = nullptr);

    void setStyleRole(Style style, Token color = nullptr);
    void setWeight(int weight);
    void setTabular(bool tabular);
    // The colour's opacity over the token's own (the side navigation's quieter lines).
    void setOpacity(double opacity);
    // Word wrap that also breaks inside a word too long for a line (a pasted link, a run of
    // digits), where QLabel's own wrap lets it run past the edge. Plain text only.
    void setWrapAnywhere(bool on);
    bool wrapAnywhere() const { return m_wrapAnywhere; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook();

    Style m_style;
    Token m_color;
    int m_weight = 0;
    bool m_tabular = false;
    double m_opacity = 1.0;
    bool m_applying = false;
    bool m_wrapAnywhere = false;
};
