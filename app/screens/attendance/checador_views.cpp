/*
 * Builds the views of the time clock: the ticking clock, the row of dots, the keypad, the list of
 * clock events and the confirmation. The last three report clicks through callbacks, so they hold
 * no step of the flow and don't decide what comes next. Busy and the list of options are fixed
 * when a view is built, so a change in either needs a new view. The clock and the dots are updated
 * in place instead.
 */
#include "app/screens/attendance/checador_views.h"

#include <algorithm>

#include <QGridLayout>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/attendance/checador_rules.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_spinner.h"

using namespace Qt::StringLiterals;

namespace {

// The digits are in the medium headline size, "Continuar" and the options in the medium title
// size.
const QString kDigitFont = u"font-size: 24px; font-weight: 600;"_s;
const QString kTitleFont = u"font-size: 16px; font-weight: 600;"_s;

// Wraps, so a long name takes more lines instead of widening the column. The label has no parent
// until a layout takes it.
KitLabel *centred(const QString &text, KitLabel::Style style, KitLabel::Token color)
{
    auto *label = new KitLabel(text, style, color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Writes height and font into the button's own sheet, with minimum and maximum equal so it can't
// stretch. The variant is read here, so it must be set on the button before this call.
void checadorButtonSize(QPushButton *button, const int height, const QString &font)
{
    // The sheet's heights are of the label's box: an outlined button's border is outside it.
    const int border = button->property("variant").toString() == u"outlined"_s ? 1 : 0;
    // For a height of 72 an outlined button gets 70 plus a pixel of border above and below, a
    // filled one gets 72, so both stand equally high in a row.
    button->setStyleSheet(
        u"QPushButton { min-height: %1px; max-height: %1px; %2 }"_s.arg(height - 2 * border)
            .arg(font));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The clock is kept by reference and must outlive the widget. The timer handle is a member, so it
// is gone before QWidget deletes the labels that tick() writes to.
ChecadorReloj::ChecadorReloj(KioskClock &clock, const std::optional<QString> &sucursal,
                             QWidget *parent)
    : QWidget(parent), m_clock(clock),
      m_time(centred(QString(), &AppTextTheme::displayLarge, &AppColors::foreground)),
      m_date(centred(QString(), &AppTextTheme::titleMedium, &AppColors::foreground)),
      m_branch(centred(QString(), &AppTextTheme::bodyLarge, &AppColors::mutedForeground))
{
    setObjectName(u"ChecadorReloj"_s);
    m_time->setTabular(true);
    m_time->setWordWrap(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_time);
    column->addWidget(m_date);
    column->addWidget(m_branch);
    setSucursal(sucursal);
    // The timer first fires after a full second; without this call the time and date would be
    // blank until then.
    tick();
    m_timer = m_clock.start(std::chrono::seconds(1), true, [this] { tick(); });
}

void ChecadorReloj::setSucursal(const std::optional<QString> &sucursal)
{
    m_branch->setText(sucursal.value_or(u"Sin sucursal"_s));
}

QString ChecadorReloj::fecha(const DateTime &at)
{
    // The quotes keep the d of 'de' from being read as a day number. Spanish weekday names come in
    // lower case, so "martes 5 de marzo" still has to become "Martes 5 de marzo".
    const QString text = QLocale(u"es"_s).toString(at.toLocal().toQDateTime().date(),
                                                   u"dddd d 'de' MMMM 'de' yyyy"_s);
    // An invalid date formats to an empty string, and front() must not be called on one.
    return text.isEmpty() ? text : text.front().toUpper() + text.mid(1);
}

void ChecadorReloj::tick()
{
    // One reading serves both labels, so around midnight the time and the date can't belong to
    // different days.
    const DateTime now = m_clock.now().toLocal();
    m_time->setText(now.toQDateTime().toString(u"HH:mm:ss"_s));
    m_date->setText(fecha(now));
}

QString ChecadorReloj::timeText() const
{
    return m_time->text();
}

QString ChecadorReloj::dateText() const
{
    return m_date->text();
}

// The filled count starts at -1 so that setCount() doesn't take a first count of 0 for no change
// and leave the accessible name unset.
ChecadorPinDots::ChecadorPinDots(const int filled, const int total, QWidget *parent)
    : QWidget(parent), m_filled(-1), m_total(total)
{
    setObjectName(u"ChecadorPinDots"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCount(filled, total);
}

void ChecadorPinDots::setCount(const int filled, const int total)
{
    if (filled == m_filled && total == m_total)
        return;
    const bool resized = total != m_total;
    m_filled = filled;
    m_total = total;
    setAccessibleName((total > checador::kPinMax ? u"Credencial: "_s : u"PIN: "_s) +
                      QString::number(filled) + u" dígitos"_s);
    if (resized)
        updateGeometry();
    update();
}

QSize ChecadorPinDots::sizeHint() const
{
    return {m_total * 32, 32};
}

QSize ChecadorPinDots::minimumSizeHint() const
{
    // At half the pitch a credential's twelve dots fit in 192 pixels, the width that six prefer.
    return {m_total * 16, 32};
}

void ChecadorPinDots::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // 16-unit dots 32 apart; the twelve of a credential close up on a narrow window.
    const double pitch = std::min(32.0, double(width()) / m_total);
    // A dot is half the pitch wide, with a quarter free on each side. In 300 pixels twelve dots
    // get a pitch of 25 and a size of 12.5; in 400 pixels six keep 32 and 16, and x0 is 104.
    const double dot = pitch / 2;
    const double x0 = (width() - pitch * m_total) / 2.0;
    for (int i = 0; i < m_total; ++i) {
        const bool on = i < m_filled;
        p.setPen(QPen(on ? colors.foreground : colors.mutedForeground, 1.5));
        p.setBrush(on ? QBrush(colors.foreground) : Qt::NoBrush);
        p.drawEllipse(QRectF(x0 + i * pitch + pitch / 4, 16 - dot / 2, dot, dot));
    }
}

// Lays out 1 to 9 in three rows, then delete, 0 and "Continuar" in the fourth. The callbacks must
// not be empty, since calling an empty std::function throws. Busy disables the keys and puts a
// spinner where the text of "Continuar" was.
ChecadorTeclado::ChecadorTeclado(std::function<void(const QString &)> onDigit,
                                 std::function<void()> onDelete, std::function<void()> onContinue,
                                 const bool canContinue, const bool busy, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"ChecadorTeclado"_s);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const auto sized = [](QPushButton *b, const QString &font = {}) {
        checadorButtonSize(b, 72, font);
        return b;
    };
    const QStringList digits = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s,
                                u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    for (int i = 0; i < digits.size(); ++i) {
        QPushButton *key = sized(kitButton(digits[i], KitButtonVariant::outlined), kDigitFont);
        key->setEnabled(!busy);
        const QString digit = digits[i];
        connect(key, &QPushButton::clicked, this, [onDigit, digit] { onDigit(digit); });
        // Index 7, the key 8, goes to row 2, column 1.
        grid->addWidget(key, i / 3, i % 3);
        m_digits.append(key);
    }
    m_delete = sized(rentalui::button(QString(), KitButtonVariant::outlined, u"backspace"_s));
    m_delete->setAccessibleName(u"Borrar"_s);
    m_delete->setToolTip(u"Borrar"_s);
    m_delete->setEnabled(!busy);
    connect(m_delete, &QPushButton::clicked, this, [onDelete] { onDelete(); });
    grid->addWidget(m_delete, 3, 0);
    QPushButton *zero = sized(kitButton(u"0"_s, KitButtonVariant::outlined), kDigitFont);
    zero->setEnabled(!busy);
    connect(zero, &QPushButton::clicked, this, [onDigit] { onDigit(u"0"_s); });
    grid->addWidget(zero, 3, 1);
    m_digits.append(zero);
    m_continue =
        sized(kitButton(busy ? QString() : u"Continuar"_s, KitButtonVariant::filled), kTitleFont);
    m_continue->setEnabled(!busy && canContinue);
    if (busy) {
        auto *inner = new QVBoxLayout(m_continue);
        inner->addWidget(new AppSpinner(22, 2), 0, Qt::AlignCenter);
    }
    connect(m_continue, &QPushButton::clicked, this, [onContinue] { onContinue(); });
    grid->addWidget(m_continue, 3, 2);
}

// Finds a digit by the text on its key. Delete and "Continuar" are not in m_digits, so asking for
// them gives null.
QPushButton *ChecadorTeclado::key(const QString &digit) const
{
    for (QPushButton *b : m_digits) {
        if (b->text() == digit)
            return b;
    }
    return nullptr;
}

// The buttons keep the order of identificacion.opciones, and the first is the filled, main one.
// With an empty list only the greeting and "Cancelar" remain.
ChecadorOpciones::ChecadorOpciones(const Identificacion &identificacion, const bool busy,
                                   std::function<void(const QString &)> onChoose,
                                   std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"ChecadorOpciones"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(centred(u"Hola, "_s + identificacion.empleado.nombre,
                              &AppTextTheme::headlineMedium, &AppColors::foreground));
    const std::optional<QString> &puesto = identificacion.empleado.puesto;
    if (puesto && !puesto->isEmpty()) {
        column->addSpacing(4);
        column->addWidget(centred(*puesto, &AppTextTheme::bodyLarge, &AppColors::mutedForeground));
    }
    column->addSpacing(24);
    if (busy) {
        auto *bar = new QProgressBar;
        // A range of 0 to 0 makes the bar run without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        column->addWidget(bar);
        column->addSpacing(16);
    }
    for (int i = 0; i < identificacion.opciones.size(); ++i) {
        const QString tipo = identificacion.opciones[i];
        QPushButton *b = kitButton(checador::etiquetaDeEvento(tipo),
                                   i == 0 ? KitButtonVariant::filled : KitButtonVariant::outlined);
        checadorButtonSize(b, 72, kTitleFont);
        b->setEnabled(!busy);
        b->setProperty("tipo", tipo);
        connect(b, &QPushButton::clicked, this, [onChoose, tipo] { onChoose(tipo); });
        column->addWidget(b);
        column->addSpacing(12);
        m_options.append(b);
    }
    m_cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text);
    checadorButtonSize(m_cancel, 44);
    m_cancel->setEnabled(!busy);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    column->addWidget(m_cancel);
}

// Has no timer of its own: "Listo" only calls onDone, and leaving after a while is up to the
// owner.
ChecadorResultado::ChecadorResultado(const ChecadaRegistrada &registrada,
                                     std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"ChecadorResultado"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new rentalui::Glyph(u"check_circle"_s, 96, &AppColors::success), 0,
                      Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(
        centred(registrada.empleado.nombre, &AppTextTheme::headlineMedium, &AppColors::foreground));
    column->addSpacing(8);
    column->addWidget(centred(registrada.mensaje, &AppTextTheme::titleLarge, &AppColors::success));
    column->addSpacing(24);
    m_done = kitButton(u"Listo"_s, KitButtonVariant::filled);
    checadorButtonSize(m_done, 72, kTitleFont);
    connect(m_done, &QPushButton::clicked, this, [onDone] { onDone(); });
    column->addWidget(m_done);
}
