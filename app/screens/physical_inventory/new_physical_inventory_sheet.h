#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AppState;

// The sheet "Nuevo inventario físico": the warehouse, the scope (all of it or chosen
// categories) and an optional name; "Abrir inventario" asks the server to open the count.
// Answers the uid of the count it opened, or none when the sheet was closed without one.
QCoro::Task<std::optional<QString>> showNewPhysicalInventorySheet(QWidget *context,
                                                                  AppState &state);

// Chips laid out in rows that wrap at the width they are given.
class ChipFlow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChipFlow)

public:
    explicit ChipFlow(QWidget *parent = nullptr);

    void addChip(QWidget *chip);
    const QList<QWidget *> &chips() const { return m_chips; }

private:
    QList<QWidget *> m_chips;
};
