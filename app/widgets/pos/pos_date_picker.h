#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>

class QWidget;

// A calendar in a dialog, limited to `first` … `last`. The date picked, or none when dismissed.
QCoro::Task<std::optional<QDate>> showPosDatePicker(QWidget *context, QDate initial, QDate first,
                                                    QDate last);
