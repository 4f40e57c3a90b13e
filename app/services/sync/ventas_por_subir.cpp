/*
 * Keeps a live count of the sales awaiting upload: the first turn of the event loop and each
 * change to the sales collection trigger a recount, which stores the number and then emits it.
 */
#include "app/services/sync/ventas_por_subir.h"

#include <exception>

#include <QDebug>
#include <QTimer>

#include "app/models/sale_schema.h"
#include "platform/store/database.h"

VentasPorSubir::VentasPorSubir(store::Database &db, QObject *parent) : QObject(parent), m_db(&db)
{
    const QString coleccion = store::StoreAdapter<Sale>::schema().name;
    connect(&db, &store::Database::collectionChanged, this, [this, coleccion](const QString &name) {
        if (name == coleccion)
            recontar();
    });
    // From the event loop, so that whoever asked can connect first.
    QTimer::singleShot(0, this, &VentasPorSubir::recontar);
}

store::Query<Sale> &VentasPorSubir::soloPendientes(store::Query<Sale> &query)
{
    // One group holds the three alternatives, so they stay a single condition beside whatever else
    // the query asks.
    return query.group([](store::Query<Sale> &g) {
        SaleQueryFilter::syncStatusEqualTo(g, QStringLiteral("pendiente"));
        g.or_();
        SaleQueryFilter::syncStatusIsNull(g);
        g.or_();
        SaleQueryFilter::syncStatusEqualTo(g, QString());
    });
}

int VentasPorSubir::contar(store::Database &db)
{
    auto query = sales(db).query();
    return static_cast<int>(soloPendientes(query).count());
}

void VentasPorSubir::recontar()
{
    // The QPointer is null once the database is destroyed, so a late first count ends here.
    if (!m_db)
        return;
    try {
        m_valor = contar(*m_db);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[SyncService] Error al contar ventas por subir: ") +
                                  QString::fromUtf8(e.what());
        // A failed count keeps the previous value and emits nothing.
        return;
    }
    emit conteo(m_valor);
}
