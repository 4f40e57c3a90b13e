#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/customer.h"
#include "app/models/rental.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/rental_api.h"

class AppBadge;
class ApiService;
class CatalogChip;
class CheckoutFlow;
class KitLabel;
class QVBoxLayout;
class SearchField;

// One line of a contract: its name, what it is (quantity, price per day and days, or "Cargo"),
// "Cobrado" once charged, its amount and, when it can be edited, a chevron.
class RentalLineaTile final : public rentalui::TapRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalLineaTile)

public:
    RentalLineaTile(const RentalLine &linea, double importe, qint64 dias,
                    std::function<void()> onTap, QWidget *parent = nullptr);
    const RentalLine &linea() const { return m_linea; }
    QString subtitle() const;
    QString amountText() const;
    bool chargedBadge() const { return m_badge != nullptr; }
    bool chevron() const { return m_chevron != nullptr; }

private:
    RentalLine m_linea;
    KitLabel *m_subtitle;
    KitLabel *m_amount;
    AppBadge *m_badge = nullptr;
    QWidget *m_chevron = nullptr;
};

// One rentable article of the availability answer: its free units against those owned, those
// already in the contract, and a tap that adds one unit while any is free.
class RentalArticuloTile final : public rentalui::TapRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalArticuloTile)

public:
    RentalArticuloTile(const AvailabilityItem &item, double enRenta, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    const AvailabilityItem &item() const { return m_item; }
    bool agotado() const { return m_agotado; }
    QString availabilityText() const;
    // " en la renta" badge text; empty without one.
    QString badgeText() const;
    bool greyed() const { return m_greyed; }

private:
    AvailabilityItem m_item;
    bool m_agotado = false;
    bool m_greyed = false;
    KitLabel *m_detail;
    AppBadge *m_badge = nullptr;
};

// The registered customers by name or phone, the first 50 that match; a tap hands the choice
// back and changes nothing itself.
class RentalClientePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalClientePicker)

public:
    // `nombres`: the customers' names folded for searching, one per customer (or none).
    RentalClientePicker(std::vector<Customer> clientes,
                        std::function<void(const Customer &)> onElegir, QWidget *parent = nullptr,
                        std::vector<QString> nombres = {});
    SearchField *searchField() const { return m_search; }
    // The customers shown, in order.
    const std::vector<Customer> &shown() const { return m_shown; }
    QList<rentalui::TapRow *> rows() const { return m_rows; }
    void setBusqueda(const QString &text);

private:
    void rebuild();

    std::vector<Customer> m_clientes;
    std::vector<QString> m_nombres;
    std::function<void(const Customer &)> m_onElegir;
    QString m_busqueda;
    SearchField *m_search;
    QVBoxLayout *m_list;
    std::vector<Customer> m_shown;
    QList<rentalui::TapRow *> m_rows;
};

// What can be rented in the contract's dates, asked once when it is made: a search, the
// categories as chips and one row per article; a tap hands the article back and the counts
// follow the contract's lines at once.
class RentalArticuloPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalArticuloPicker)

public:
    struct Inputs
    {
        QString sucursal;
        DateTime inicio;
        DateTime fin;
        QString excluir;
        std::function<std::vector<RentalLine>()> lineas;
        std::function<void(const AvailabilityItem &)> onElegir;
    };

    RentalArticuloPicker(ApiService &api, Inputs inputs, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const std::vector<AvailabilityItem> &items() const { return m_items; }
    QStringList categorias() const;
    const std::optional<QString> &categoria() const { return m_categoria; }
    void setCategoria(const std::optional<QString> &categoria);
    void setBusqueda(const QString &text);
    SearchField *searchField() const { return m_search; }
    QList<CatalogChip *> chips() const;
    QList<RentalArticuloTile *> tiles() const { return m_tiles; }
    // Rebuilds the rows (after the contract's lines changed elsewhere).
    void rebuild();

private:
    QCoro::Task<void> _cargar();

    RentalApi m_api;
    Inputs m_inputs;
    std::vector<AvailabilityItem> m_items;
    bool m_cargando = true;
    QString m_busqueda;
    std::optional<QString> m_categoria;
    SearchField *m_search;
    CheckoutFlow *m_chips;
    QVBoxLayout *m_list;
    QList<RentalArticuloTile *> m_tiles;
};
