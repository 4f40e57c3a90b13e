#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QTime>

class QWidget;

// The hour and minute of a date-time in a dialog; the time picked, or none when dismissed.
QCoro::Task<std::optional<QTime>> showRentalTimePicker(QWidget *context, QTime initial);
