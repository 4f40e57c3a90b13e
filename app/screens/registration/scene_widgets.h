#pragma once

#include <array>

#include <QString>
#include <QWidget>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

class SceneClock;

// A centred text that cross-fades over 200 ms when it changes.
class SceneFadeText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneFadeText)

public:
    static constexpr double kFadeMs = 200;

    using Style = AppTextStyle AppTextTheme::*;
    using Token = QColor AppColors::*;

    // `fixedHeight` 0: as high as the wrapped text.
    SceneFadeText(SceneClock &clock, Style style, Token color, int fixedHeight,
                  QWidget *parent = nullptr);

    void setText(const QString &text, bool still);
    const QString &text() const { return m_text; }
    bool tick();

    bool hasHeightForWidth() const override { return m_fixedHeight == 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, m_fixedHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont font() const;

    SceneClock &m_clock;
    QFont m_font;
    Style m_style;
    Token m_color;
    int m_fixedHeight;
    QString m_text;
    QString m_previous;
    qint64 m_changedAt = -1;
    bool m_settled = true;
};

// The scene's progress: 4 high, fully rounded, primary on muted; a new value is reached over
// 200 ms on the kit's curve, from the value shown.
class SceneProgressBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneProgressBar)

public:
    static constexpr double kMoveMs = 200;

    explicit SceneProgressBar(SceneClock &clock, QWidget *parent = nullptr);

    void setTarget(double value, bool still);
    double target() const { return m_to; }
    double shown() const;
    bool tick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SceneClock &m_clock;
    double m_from = 0;
    double m_to = 0;
    qint64 m_changedAt = -1;
    bool m_settled = true;
};

// "Instalando en tu base de datos" and the seven modules in two columns: done (a check that
// pops in), in progress (a spinner) or pending (the module's icon, faded).
class _Modulos final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_Modulos)

public:
    static constexpr int kCount = 7;
    enum class State { done, inProgress, pending };

    explicit _Modulos(SceneClock &clock, QWidget *parent = nullptr);

    static const std::array<QString, kCount> &labels();
    static const std::array<QString, kCount> &glyphs();

    void setDone(int done, bool still);
    int done() const { return m_done; }
    State stateOf(int module) const;
    bool tick();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowHeight() const;
    // The fonts and the labels cut to the column, made again only when the size or the look
    // changes, not on every frame of the spinner.
    void prepareText();

    SceneClock &m_clock;
    QFont m_headingFont;
    QFont m_labelFont;
    std::array<QString, kCount> m_shownLabels;
    int m_preparedWidth = -1;
    int m_done = -1;
    bool m_still = false;
    std::array<qint64, kCount> m_doneAt{};
    std::array<qint64, kCount> m_colourAt{};
    std::array<bool, kCount> m_wasPending{};
    bool m_settled = true;
};
