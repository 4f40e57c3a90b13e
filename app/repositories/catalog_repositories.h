/*
 * Splits each catalogue into an abstract interface and a final implementation that reads from a
 * store::Database, so callers can depend on the interface alone. The implementations hold no
 * records: every call goes to the database through the reference given at construction. Doctors
 * and suppliers can be written through here, while price lists, warehouses, taxes and branches can
 * only be read.
 */
#pragma once

#include <vector>

#include "app/models/branch.h"
#include "app/models/doctor.h"
#include "app/models/price_list.h"
#include "app/models/supplier.h"
#include "app/models/tax.h"
#include "app/models/warehouse.h"

namespace store {
// A forward declaration is enough because this header only binds references to the database; code
// that calls into it needs the full header.
class Database;
}

// The small catalogue repositories of the business settings and branches. Each keeps the handle
// it was made with for its whole life, stores records as given and reads them in store id order.

class IDoctorRepository
{
public:
    // Virtual so that an implementation can be destroyed through a pointer to its interface.
    virtual ~IDoctorRepository() = default;
    virtual std::vector<Doctor> getDoctors() = 0;
    virtual void saveDoctor(const Doctor &doctor) = 0;
};

class LocalDoctorRepository final : public IDoctorRepository
{
public:
    explicit LocalDoctorRepository(store::Database &db) : m_db(db) {}
    std::vector<Doctor> getDoctors() override;
    void saveDoctor(const Doctor &doctor) override;

private:
    // Not owned: the database must outlive the repository. A reference member also leaves the
    // class without assignment, so a repository cannot be moved to another database later.
    store::Database &m_db;
};

// Has no save method, so code holding this interface can read price lists but not change them.
class IPriceListRepository
{
public:
    virtual ~IPriceListRepository() = default;
    virtual std::vector<PriceList> getPriceLists() = 0;
};

class LocalPriceListRepository final : public IPriceListRepository
{
public:
    explicit LocalPriceListRepository(store::Database &db) : m_db(db) {}
    std::vector<PriceList> getPriceLists() override;

private:
    store::Database &m_db;
};

class IWarehouseRepository
{
public:
    virtual ~IWarehouseRepository() = default;
    virtual std::vector<Warehouse> getWarehouses() = 0;
};

class LocalWarehouseRepository final : public IWarehouseRepository
{
public:
    explicit LocalWarehouseRepository(store::Database &db) : m_db(db) {}
    std::vector<Warehouse> getWarehouses() override;

private:
    store::Database &m_db;
};

class ISupplierRepository
{
public:
    virtual ~ISupplierRepository() = default;
    virtual std::vector<Supplier> getSuppliers() = 0;
    virtual void saveSupplier(const Supplier &supplier) = 0;
};

class LocalSupplierRepository final : public ISupplierRepository
{
public:
    explicit LocalSupplierRepository(store::Database &db) : m_db(db) {}
    std::vector<Supplier> getSuppliers() override;
    void saveSupplier(const Supplier &supplier) override;

private:
    store::Database &m_db;
};

class ITaxRepository
{
public:
    virtual ~ITaxRepository() = default;
    virtual std::vector<Tax> getTaxes() = 0;
};

class LocalTaxRepository final : public ITaxRepository
{
public:
    explicit LocalTaxRepository(store::Database &db) : m_db(db) {}
    std::vector<Tax> getTaxes() override;

private:
    store::Database &m_db;
};

class IBranchRepository
{
public:
    virtual ~IBranchRepository() = default;
    virtual std::vector<Branch> getBranches() = 0;
};

class LocalBranchRepository final : public IBranchRepository
{
public:
    explicit LocalBranchRepository(store::Database &db) : m_db(db) {}
    std::vector<Branch> getBranches() override;

private:
    store::Database &m_db;
};
