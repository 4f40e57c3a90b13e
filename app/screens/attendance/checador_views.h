#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/screens/attendance/kiosk_clock.h"
#include "app/services/attendance_records.h"

class KitLabel;
class QPushButton;

// A kiosk button `height` pixels high, with `font` (CSS: size and weight) over the look's. The
// look's sheet sizes and letters every button, overriding a fixed height or a font set on the
// widget; the button's own sheet goes over it and keeps the look's colours.
void checadorButtonSize(QPushButton *button, int height, const QString &font = {});

// The kiosk's clock: the time, the date in Spanish and the branch, redrawn every second while
// it is shown.
class ChecadorReloj final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorReloj)

public:
    ChecadorReloj(KioskClock &clock, const std::optional<QString> &sucursal,
                  QWidget *parent = nullptr);

    void setSucursal(const std::optional<QString> &sucursal);
    QString timeText() const;
    QString dateText() const;
    // "EEEE d 'de' MMMM 'de' y" in Spanish, its first letter upper case.
    static QString fecha(const DateTime &at);

private:
    void tick();

    KioskClock &m_clock;
    std::unique_ptr<KioskClock::Timer> m_timer;
    KitLabel *m_time;
    KitLabel *m_date;
    KitLabel *m_branch;
};

// Six dots, the first ones filled for the digits typed; twelve while a credential is typed.
class ChecadorPinDots final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorPinDots)

public:
    ChecadorPinDots(int filled, int total = 6, QWidget *parent = nullptr);
    int filled() const { return m_filled; }
    int total() const { return m_total; }
    void setCount(int filled, int total);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_filled;
    int m_total;
};

// The digits, delete and "Continuar".
class ChecadorTeclado final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorTeclado)

public:
    ChecadorTeclado(std::function<void(const QString &)> onDigit, std::function<void()> onDelete,
                    std::function<void()> onContinue, bool canContinue, bool busy,
                    QWidget *parent = nullptr);
    QPushButton *key(const QString &digit) const;
    QPushButton *deleteKey() const { return m_delete; }
    QPushButton *continueKey() const { return m_continue; }

private:
    QList<QPushButton *> m_digits;
    QPushButton *m_delete = nullptr;
    QPushButton *m_continue = nullptr;
};

// "Hola" and one button per clock event the employee may record now.
class ChecadorOpciones final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorOpciones)

public:
    ChecadorOpciones(const Identificacion &identificacion, bool busy,
                     std::function<void(const QString &)> onChoose, std::function<void()> onCancel,
                     QWidget *parent = nullptr);
    QList<QPushButton *> optionButtons() const { return m_options; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QList<QPushButton *> m_options;
    QPushButton *m_cancel = nullptr;
};

// The confirmation of a record.
class ChecadorResultado final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorResultado)

public:
    ChecadorResultado(const ChecadaRegistrada &registrada, std::function<void()> onDone,
                      QWidget *parent = nullptr);
    QPushButton *doneButton() const { return m_done; }

private:
    QPushButton *m_done = nullptr;
};
