#pragma once

#include <QObject>
#include <QPointer>

#include "platform/store/database.h"

struct Sale;

// The number of sales still to upload ("pendiente" or no status) in one company database,
// delivered once soon after creation and again after every change to its sales. The sync
// indicator shows it.
class VentasPorSubir final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VentasPorSubir)

public:
    explicit VentasPorSubir(store::Database &db, QObject *parent = nullptr);

    // The last count delivered; -1 before the first.
    int valor() const { return m_valor; }

    // Counts now, without delivering.
    static int contar(store::Database &db);
    // Narrows a sales query to the sales to upload: "pendiente", empty or no status.
    static store::Query<Sale> &soloPendientes(store::Query<Sale> &query);

signals:
    void conteo(int ventas);

private:
    void recontar();

    QPointer<store::Database> m_db;
    int m_valor = -1;
};
