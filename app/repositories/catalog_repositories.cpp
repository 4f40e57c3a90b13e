/*
 * Each read opens a model's collection on the database handle and runs a query with no filter, so
 * the caller gets the whole collection at once. The two saves pass the handle and one record to
 * record_writes::putOne, so no method here opens a transaction itself.
 */
#include "app/repositories/catalog_repositories.h"

#include "app/models/branch_schema.h"
#include "app/models/doctor_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

std::vector<Doctor> LocalDoctorRepository::getDoctors()
{
    return doctors(m_db).query().findAll();
}

void LocalDoctorRepository::saveDoctor(const Doctor &doctor)
{
    record_writes::putOne(m_db, doctor);
}

std::vector<PriceList> LocalPriceListRepository::getPriceLists()
{
    return priceLists(m_db).query().findAll();
}

std::vector<Warehouse> LocalWarehouseRepository::getWarehouses()
{
    return warehouses(m_db).query().findAll();
}

std::vector<Supplier> LocalSupplierRepository::getSuppliers()
{
    return suppliers(m_db).query().findAll();
}

void LocalSupplierRepository::saveSupplier(const Supplier &supplier)
{
    record_writes::putOne(m_db, supplier);
}

std::vector<Tax> LocalTaxRepository::getTaxes()
{
    // The schema's accessor is spelled taxs, like branchs below, although the methods use the
    // usual plurals.
    return taxs(m_db).query().findAll();
}

std::vector<Branch> LocalBranchRepository::getBranches()
{
    return branchs(m_db).query().findAll();
}
