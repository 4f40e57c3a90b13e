/*
 * Gives an audit entry its forms outside memory: the JSON for the server and the row in the store.
 * Four word tables, read by enumerator position, serve the name and serverWord functions, and two
 * of them also supply the schema's enumeration names, so their order is tied to the enumerations
 * in the header. An entry takes its uid from nuevoUid, is stored through serialize, can be
 * selected by its sync status and is turned into the server's form by toJson.
 */
#include "app/models/audit_log.h"

#include <array>

#include "app/models/operation_schema_util.h"
#include "app/models/record_json.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;
using store::PropertyType;

namespace {

// In the order of AuditEntity, because name() and the schema go by position. Rows hold the index,
// so reordering or inserting values would change the meaning of entries already stored; a new
// value belongs at the end of the enumeration and of both entity tables.
const std::array<QString, 6> &entityNames()
{
    static const std::array<QString, 6> names{u"purchase"_s, u"transfer"_s,
                                              u"adjustment"_s, u"cashRegister"_s,
                                              u"cashCut"_s, u"cashMovement"_s};
    return names;
}

// In the order of AuditAction. The third word is "delete" while the enumerator is delete_, since
// delete is a C++ keyword.
const std::array<QString, 5> &actionNames()
{
    static const std::array<QString, 5> names{u"create"_s, u"update"_s, u"delete"_s, u"open"_s,
                                              u"close"_s};
    return names;
}

// Parallel to entityNames(): index 3 is "cashRegister" there and "caja" here.
const std::array<QString, 6> &entityWords()
{
    static const std::array<QString, 6> words{u"compra"_s, u"traspaso"_s, u"ajuste"_s,
                                              u"caja"_s, u"corte"_s, u"movimiento_caja"_s};
    return words;
}

// Parallel to actionNames(), so index 2 is "delete" there and "eliminar" here.
const std::array<QString, 5> &actionWords()
{
    static const std::array<QString, 5> words{u"crear"_s, u"actualizar"_s, u"eliminar"_s,
                                              u"abrir"_s, u"cerrar"_s};
    return words;
}

// A template because the two name tables differ in length, 6 and 5.
template <std::size_t N>
QStringList toList(const std::array<QString, N> &names)
{
    return QStringList(names.begin(), names.end());
}

} // namespace

// The index is not range-checked, so the value must be one of the declared enumerators; the other
// three lookups have the same precondition.
QString name(AuditEntity value)
{
    return entityNames()[static_cast<std::size_t>(value)];
}

QString name(AuditAction value)
{
    return actionNames()[static_cast<std::size_t>(value)];
}

QString serverWord(AuditEntity value)
{
    return entityWords()[static_cast<std::size_t>(value)];
}

QString serverWord(AuditAction value)
{
    return actionWords()[static_cast<std::size_t>(value)];
}

// With the clock at 1700000000000000 and the word "compra" this gives "1700000000000000-compra".
QString AuditLog::nuevoUid(const QString &word)
{
    return QString::number(UniqueClockIds::nextMicros()) + u'-' + word;
}

// A 16-digit time and the dash take 17 characters, which leaves 19 for the word. Since the time
// comes first, the cut costs only the end of a long word, and the stored uid stays whole.
QString AuditLog::uidServidor() const
{
    return uid.left(36);
}

// Both enumerations go out as the server's Spanish words, not as the stored indexes or the names
// used in the schema.
Json AuditLog::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uidServidor());
    out["usuario_uid"] = json::fromQString(userId);
    out["sucursal_uid"] = json::fromQString(branchId);
    out["entidad"] = json::fromQString(serverWord(entity));
    out["accion"] = json::fromQString(serverWord(action));
    out["entidad_id"] = json::fromQString(entityId);
    out["descripcion"] = json::fromQString(description);
    out["creado_en"] = json::fromQString(recordjson::utcIso(createdAt));
    return out;
}

namespace store {

// Built on the first call and shared afterwards. The property names must match the keys in
// serialize and deserialize letter by letter.
const CollectionSchema &StoreAdapter<AuditLog>::schema()
{
    static const CollectionSchema schema(
        u"AuditLog"_s,
        {
            opschema::byteEnum(u"action"_s, toList(actionNames())),
            opschema::prop(u"branchId"_s, PropertyType::Text),
            opschema::prop(u"createdAt"_s, PropertyType::DateTime),
            opschema::prop(u"description"_s, PropertyType::Text),
            opschema::byteEnum(u"entity"_s, toList(entityNames())),
            opschema::prop(u"entityId"_s, PropertyType::Text),
            opschema::prop(u"lastSyncError"_s, PropertyType::Text),
            opschema::prop(u"syncStatus"_s, PropertyType::Text),
            opschema::prop(u"uid"_s, PropertyType::Text),
            opschema::prop(u"userId"_s, PropertyType::Text),
        },
        {
            uidIndex(),
            opschema::valueIndex(u"createdAt"_s),
            opschema::hashIndex(u"userId"_s),
            opschema::hashIndex(u"branchId"_s),
        });
    return schema;
}

void StoreAdapter<AuditLog>::serialize(const AuditLog &entry, Row &row)
{
    row.setByteEnum(u"action", static_cast<int>(entry.action));
    row.setText(u"branchId", entry.branchId);
    row.setDateTime(u"createdAt", entry.createdAt);
    row.setText(u"description", entry.description);
    row.setByteEnum(u"entity", static_cast<int>(entry.entity));
    row.setText(u"entityId", entry.entityId);
    row.setText(u"lastSyncError", entry.lastSyncError);
    row.setText(u"syncStatus", entry.syncStatus);
    row.setText(u"uid", entry.uid);
    row.setText(u"userId", entry.userId);
}

// Absent texts become empty strings, except syncStatus and lastSyncError, which stay null because
// a null status is a state of its own for the filters below.
AuditLog StoreAdapter<AuditLog>::deserialize(const qint64 id, const Row &row)
{
    AuditLog entry;
    entry.id = id;
    entry.uid = row.text(u"uid").value_or(QString());
    // An absent date becomes the epoch and not the current time, so the same row reads the same
    // every time.
    entry.createdAt =
        row.dateTime(u"createdAt").value_or(DateTime::fromMicrosecondsSinceEpoch(0, false));
    entry.userId = row.text(u"userId").value_or(QString());
    entry.branchId = row.text(u"branchId").value_or(QString());
    // Row::byteEnum answers the default for a byte that is no value of the enumeration.
    entry.entity = static_cast<AuditEntity>(row.byteEnum(u"entity", 0));
    entry.action = static_cast<AuditAction>(row.byteEnum(u"action", 0));
    entry.entityId = row.text(u"entityId").value_or(QString());
    entry.description = row.text(u"description").value_or(QString());
    entry.syncStatus = row.text(u"syncStatus");
    entry.lastSyncError = row.text(u"lastSyncError");
    return entry;
}

} // namespace store

store::Collection<AuditLog> auditLogs(store::Database &db)
{
    return db.collection<AuditLog>();
}

store::Query<AuditLog> &AuditLogQueryFilter::syncStatusEqualTo(store::Query<AuditLog> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<AuditLog> &AuditLogQueryFilter::syncStatusIsNull(store::Query<AuditLog> &query)
{
    return query.isNull(u"syncStatus");
}
