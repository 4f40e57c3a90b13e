/*
 * Asks for an hour and a minute in a dialog and hands the answer back through a coroutine. The
 * builder passed to showAppDialog lays out two spin boxes and two buttons. Enter in either box and
 * the accept button run the same closure, which finishes the overlay with a QTime; cancel finishes
 * it without one. The awaiting coroutine then turns the resulting QVariant into an optional time.
 */
#include "app/screens/rentals/rental_time_picker.h"

#include <functional>
#include <memory>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/screens/rentals/rental_ui.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"

using namespace Qt::StringLiterals;

namespace {

// Hours and minutes with two digits; Enter accepts the dialog.
class TimePickerBox final : public QSpinBox
{
public:
    TimePickerBox(const int max, const int value, std::function<void()> onEnter, QWidget *parent)
        : QSpinBox(parent), m_onEnter(std::move(onEnter))
    {
        // The spin box clamps its value to this range. An invalid QTime reports -1 for hour and
        // minute, which setValue turns into 0.
        setRange(0, max);
        setValue(value);
        // Stepping past an end goes round: up from 23 gives 0 in the hour box, down from 0 gives
        // 59 in the minute box.
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setMinimumHeight(44);
        setMinimumWidth(88);
    }

protected:
    QString textFromValue(const int value) const override
    {
        // Pads to two digits, so 7 reads "07".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_onEnter();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

QCoro::Task<std::optional<QTime>> showRentalTimePicker(QWidget *context, const QTime initial)
{
    // Capturing by reference holds across the await because `initial` is a by-value parameter and
    // lives in the coroutine's frame.
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        auto *panel = new KitSurface(KitSurface::Look{}, nullptr);
        panel->setObjectName(u"RentalTimePicker"_s);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(16);
        column->addWidget(new KitLabel(u"Hora"_s, &AppTextTheme::titleLarge));
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        AppOverlay *host = &overlay;
        // Each box takes `accept` in its constructor, before both boxes exist. The closure
        // therefore holds a shared pair that is filled once both are built, and reads the values
        // only when it runs.
        auto boxes = std::make_shared<std::pair<QSpinBox *, QSpinBox *>>();
        const auto accept = [host, boxes] {
            host->finish(QTime(boxes->first->value(), boxes->second->value()));
        };
        QSpinBox *hour = new TimePickerBox(23, initial.hour(), accept, panel);
        hour->setObjectName(u"RentalHora"_s);
        QSpinBox *minute = new TimePickerBox(59, initial.minute(), accept, panel);
        minute->setObjectName(u"RentalMinuto"_s);
        *boxes = {hour, minute};
        row->addStretch(1);
        row->addWidget(hour);
        row->addWidget(new KitLabel(u":"_s, &AppTextTheme::headlineMedium));
        row->addWidget(minute);
        row->addStretch(1);
        column->addLayout(row);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text, panel);
        auto *ok = kitButton(u"Aceptar"_s, KitButtonVariant::filled, panel);
        ok->setObjectName(u"RentalHoraAceptar"_s);
        actions->addWidget(cancel);
        actions->addWidget(ok);
        column->addLayout(actions);
        QObject::connect(cancel, &QPushButton::clicked, host, [host] { host->finish(); });
        QObject::connect(ok, &QPushButton::clicked, host, accept);
        rentalui::focusSoon(hour);
        return panel;
    });
    const QVariant answer = co_await std::move(shown);
    // An answer without a value, or one that does not convert to a valid time, counts as
    // dismissed.
    if (!answer.isValid() || !answer.toTime().isValid())
        co_return std::nullopt;
    co_return answer.toTime();
}
