#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// The kind of object an audit entry is about; stored by index.
enum class AuditEntity { purchase, transfer, adjustment, cashRegister, cashCut, cashMovement };

// What was done; stored by index.
enum class AuditAction { create, update, delete_, open, close };

QString name(AuditEntity value);  // "purchase", …, "cashMovement"
QString name(AuditAction value);  // "create", "update", "delete", "open", "close"
QString serverWord(AuditEntity value);  // "compra", "traspaso", …, "movimiento_caja"
QString serverWord(AuditAction value);  // "crear", "actualizar", "eliminar", "abrir", "cerrar"

// Who did what to which stock document or cash object. Entries are written once and pushed.
struct AuditLog
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    DateTime createdAt{};
    QString userId{};
    QString branchId{};
    AuditEntity entity = AuditEntity::purchase;
    AuditAction action = AuditAction::create;
    QString entityId{};
    QString description{};
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    // "<microseconds since the epoch>-<word>". The microseconds come from UniqueClockIds, so two
    // uids made in the same tick still differ and neither replaces the other in the store.
    static QString nuevoUid(const QString &word);
    // The uid as the server knows it: its first 36 characters.
    QString uidServidor() const;
    // The server form: 8 keys; the store id and sync fields are not sent.
    Json toJson() const;

    bool operator==(const AuditLog &) const = default;
};

namespace store {
template <>
struct StoreAdapter<AuditLog>
{
    static const CollectionSchema &schema();
    static void serialize(const AuditLog &record, Row &row);
    static AuditLog deserialize(qint64 id, const Row &row);
    static qint64 getId(const AuditLog &record) { return record.id; }
    static void attach(AuditLog &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<AuditLog> auditLogs(store::Database &db);

struct AuditLogQueryFilter
{
    // Always "pendiente": the push is its only caller.
    static store::Query<AuditLog> &syncStatusEqualTo(store::Query<AuditLog> &query);
    static store::Query<AuditLog> &syncStatusIsNull(store::Query<AuditLog> &query);
};
