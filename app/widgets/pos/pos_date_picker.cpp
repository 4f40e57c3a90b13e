/*
 * Builds a calendar panel inside a dialog and suspends until the overlay finishes. Each way of
 * choosing passes a date to finish(), Cancel passes nothing, and the code after the await turns
 * that QVariant into an optional date.
 */
#include "app/widgets/pos/pos_date_picker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_calendar.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_surface.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> showPosDatePicker(QWidget *context, const QDate initial,
                                                    const QDate first, const QDate last)
{
    // The builder captures by reference; the dates are by-value parameters, so they live in the
    // coroutine frame across the await.
    QCoro::Task<QVariant> shown = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        auto *panel = new KitSurface(KitSurface::Look{}, nullptr);
        panel->setObjectName(u"PosDatePicker"_s);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto *calendar = new KitCalendar(panel);
        // The range goes in first, so the initial date is selected under the final limits.
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        column->addWidget(calendar);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        auto *cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text, panel);
        auto *accept = kitButton(u"Aceptar"_s, KitButtonVariant::filled, panel);
        actions->addWidget(cancel);
        actions->addWidget(accept);
        column->addLayout(actions);
        AppOverlay *host = &overlay;
        // With the overlay as context object, these connections end when it is destroyed.
        QObject::connect(cancel, &QPushButton::clicked, host, [host] { host->finish(); });
        QObject::connect(accept, &QPushButton::clicked, host,
                         [host, calendar] { host->finish(calendar->selectedDate()); });
        // Double-clicking a day or pressing Enter accepts it without the button.
        QObject::connect(calendar, &QCalendarWidget::activated, host,
                         [host](const QDate &date) { host->finish(date); });
        return panel;
    });
    const QVariant answer = co_await std::move(shown);
    // A QVariant holding a null QDate still counts as valid, so the date is checked too.
    if (!answer.isValid() || !answer.toDate().isValid())
        co_return std::nullopt;
    co_return answer.toDate();
}
