/*
 * Hands each audit entry to the shared single-record write helper.
 */
#include "app/repositories/audit_repository.h"

#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

void LocalAuditRepository::save(const AuditLog &entry)
{
    record_writes::putOne(m_db, entry);
}
