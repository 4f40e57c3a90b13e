#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QWidget>

#include "app/models/rental.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/rental_api.h"

class ApiService;
class KitLabel;
class QGridLayout;
class QToolButton;
class QVBoxLayout;
class RentalTile;
class RentalVacioBox;

// One day of the month grid: its number (bold today), how many contracts span it, outlined in
// the primary colour today and filled when it is the selected day.
class RentalDayCell final : public rentalui::TapRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalDayCell)

public:
    RentalDayCell(int day, int count, bool today, bool selected, std::function<void()> onTap,
                  QWidget *parent = nullptr);
    int day() const { return m_day; }
    int count() const { return m_count; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(44, 52); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_day;
    int m_count;
    bool m_today;
    bool m_selected;
};

// The month calendar of the rentals screen: every contract of the shown month but the cancelled
// ones on each day it spans, and the contracts of the selected day under the grid.
class RentalCalendario final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalCalendario)

public:
    RentalCalendario(ApiService &api, std::function<void(QString)> onAbrir,
                     QWidget *parent = nullptr);

    void setParams(const QString &sucursalUid, int version);

    QCoro::Task<void> _cargar();
    void _cambiarMes(const QDate &mes, const QDate &dia);
    // Taps a day of the shown month.
    void elegirDia(int day);

    const QDate &mes() const { return m_mes; }
    const QDate &dia() const { return m_dia; }
    const std::vector<Rental> &rentas() const { return m_rentas; }
    QString mesTexto() const;
    // The grid's rows and cells (null for an empty cell), row by row.
    int filas() const;
    QList<RentalDayCell *> cells() const { return m_cells; }
    QString diaTitulo() const;
    QList<RentalTile *> tiles() const { return m_tiles; }
    RentalVacioBox *vacio() const { return m_vacio; }
    QToolButton *prevButton() const { return m_prev; }
    QToolButton *nextButton() const { return m_next; }
    QWidget *hoyButton() const { return m_hoy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    RentalApi m_api;
    std::function<void(QString)> m_onAbrir;
    QString m_sucursal;
    std::optional<int> m_version;
    QDate m_mes;
    QDate m_dia;
    std::vector<Rental> m_rentas;
    int m_generation = 0;
    KitLabel *m_mesLabel;
    QToolButton *m_prev;
    QToolButton *m_next;
    QWidget *m_hoy;
    QGridLayout *m_grid;
    KitLabel *m_diaLabel;
    QVBoxLayout *m_list;
    QVBoxLayout *m_column;
    QList<RentalDayCell *> m_cells;
    QList<RentalTile *> m_tiles;
    RentalVacioBox *m_vacio = nullptr;
};
