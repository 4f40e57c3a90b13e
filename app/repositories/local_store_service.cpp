/*
 * Opens the company databases by name, keeps each open one in a map and publishes one of them as
 * the current store. Control runs from init() through abrir() to preparar(), which opens or reuses
 * the database and then runs seedData(). Publishing comes last, after those steps have succeeded.
 * The company epoch is kept apart from this path: reiniciarSiCambioEmpresa() touches only the
 * pending mark and the counter, and opens nothing.
 */
#include "app/repositories/local_store_service.h"

#include <utility>

#include <QStandardPaths>

#include "app/models/audit_log.h"
#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/doctor_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/transfer_schema.h"
#include "app/models/unidad_medida_schema.h"
#include "app/models/user_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/company_storage.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

LocalStoreService::LocalStoreService(const Preferences &preferences, QString folder,
                                     QObject *parent)
    : QObject(parent), m_preferences(preferences), m_folder(std::move(folder))
{
}

// Defined here, where database.h is included: the header only forward-declares store::Database,
// and the map's unique_ptr needs the complete type to delete it.
LocalStoreService::~LocalStoreService() = default;

QString LocalStoreService::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

const std::vector<const store::CollectionSchema *> &LocalStoreService::_schemas()
{
    using store::StoreAdapter;
    // Built on the first call and shared by later ones; it holds pointers to the adapters'
    // schemas, not copies.
    static const std::vector<const store::CollectionSchema *> schemas = {
        &StoreAdapter<Product>::schema(),
        &StoreAdapter<ProductPresentation>::schema(),
        &StoreAdapter<Customer>::schema(),
        &StoreAdapter<Sale>::schema(),
        &StoreAdapter<User>::schema(),
        &StoreAdapter<Branch>::schema(),
        &StoreAdapter<Tax>::schema(),
        &StoreAdapter<Supplier>::schema(),
        &StoreAdapter<Warehouse>::schema(),
        &StoreAdapter<PriceList>::schema(),
        &StoreAdapter<Purchase>::schema(),
        &StoreAdapter<Transfer>::schema(),
        &StoreAdapter<InventoryAdjustment>::schema(),
        &StoreAdapter<StockMovement>::schema(),
        &StoreAdapter<CashRegister>::schema(),
        &StoreAdapter<CashCut>::schema(),
        &StoreAdapter<CashMovement>::schema(),
        &StoreAdapter<AuditLog>::schema(),
        &StoreAdapter<CustomerPayment>::schema(),
        &StoreAdapter<Category>::schema(),
        &StoreAdapter<UnidadMedida>::schema(),
        &StoreAdapter<Doctor>::schema(),
    };
    return schemas;
}

void LocalStoreService::init()
{
    abrir(CompanyStorage::dbNameActiva(m_preferences));
}

void LocalStoreService::abrir(const QString &name)
{
    // If preparar() throws, publicar() is not reached and store() keeps its previous value.
    publicar(preparar(name));
}

store::Database &LocalStoreService::preparar(const QString &name)
{
    auto found = m_databases.find(name);
    if (found == m_databases.end()) {
        // Opened before the map is touched, so a failed open leaves no entry and the next call for
        // that name tries again.
        auto opened = store::Database::open(m_folder, name, _schemas());
        found = m_databases.emplace(name, std::move(opened)).first;
    }
    store::Database &db = *found->second;
    // Runs on reuse as well as on first opening. If it throws, the database stays in the map, and
    // a later call repeats only the clean-up.
    seedData(db);
    return db;
}

void LocalStoreService::seedData(store::Database &db)
{
    // Price lists that older builds seeded on the device; the server's own lists arrive
    // "sincronizado" and stay.
    db.writeTxn([&db] {
        auto collection = priceLists(db);
        for (const QString &uid : {u"menudeo"_s, u"mayoreo"_s}) {
            auto query = collection.query();
            for (const PriceList &list : PriceListQueryFilter::uidEqualTo(query, uid).findAll()) {
                // A "menudeo" list marked "sincronizado" stays; one with another status, even an
                // empty one, is removed.
                if (list.syncStatus != u"sincronizado"_s)
                    collection.remove(list.id);
            }
        }
    });
}

void LocalStoreService::reiniciarSiCambioEmpresa()
{
    if (!m_cambioEmpresaPendiente)
        return;
    // Mark and counter change before the signal, so a directly connected slot that calls back in
    // returns at the check above and already reads the new epoch.
    m_cambioEmpresaPendiente = false;
    ++m_epoca;
    emit epocaChanged(m_epoca);
}
