#pragma once

#include "app/models/audit_log.h"

namespace store {
class Database;
}

// The audit trail of stock documents and cash turns; entries are only ever added.
class IAuditRepository
{
public:
    virtual ~IAuditRepository() = default;
    virtual void save(const AuditLog &entry) = 0;
};

class LocalAuditRepository final : public IAuditRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalAuditRepository(store::Database &db) : m_db(db) {}
    void save(const AuditLog &entry) override;

private:
    store::Database &m_db;
};
