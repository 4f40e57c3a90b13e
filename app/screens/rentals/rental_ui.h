#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/kit_buttons.h"

class KitLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Small pieces the rental screens share.
namespace rentalui {

// A Material glyph drawn in a colour token of the current look.
class Glyph final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Glyph)

public:
    Glyph(const QString &glyph, int size, QColor AppColors::*color, QWidget *parent = nullptr);
    void setColor(QColor AppColors::*color);
    const QString &glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    QColor AppColors::*m_color;
};

// The bottom bar of the contract screen's pages: the background with a border line on top.
class BarSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarSurface)

public:
    explicit BarSurface(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row that can be tapped as a whole; hovered, it is tinted.
class TapRow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TapRow)

public:
    explicit TapRow(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(m_onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_hover = false;
};

// The muted small text of secondary lines.
KitLabel *muted(const QString &text, QWidget *parent = nullptr);
// The empty-state note of a list: its text alone across the width, muted.
QWidget *vacio(const QString &texto);
// A button of the kit with a Material glyph before its text.
QPushButton *button(const QString &text, KitButtonVariant variant, const QString &glyph = {},
                    QWidget *parent = nullptr);
// A one-line text input of the kit.
QLineEdit *lineEdit(const QString &text = {}, QWidget *parent = nullptr);
// A text area of 2 to 3 lines.
QPlainTextEdit *textArea(const QString &text = {}, QWidget *parent = nullptr);
// Removes and deletes every item of the layout (widgets later, so a handler running in one of
// them returns first).
void clear(QLayout *layout);
// Sets the text unless it already is the same (so the cursor of a field being typed stays).
void syncText(QLineEdit *edit, const QString &text);
void syncText(QPlainTextEdit *edit, const QString &text);
// Presses the primary button of the entity sheet `inside` lies in (Enter in its fields).
void pressPrimary(QWidget *inside);
// Completes when `object` is destroyed (a page closed).
QCoro::Task<void> untilDestroyed(QObject *object);
// Gives the keyboard to `widget` once the sheet or dialog that is opening has taken it.
void focusSoon(QWidget *widget);
// The space a page's list leaves under its last row: on a compact window the page's floating
// button stands over the bottom right, and a short list would end under it.
int bottomClearance(const QWidget *page);

} // namespace rentalui
