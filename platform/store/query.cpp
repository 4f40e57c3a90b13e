/*
 * Collects conditions, sorting and a row window through the add and set methods, then turns them
 * into one SQL statement when a reading or deleting method is called. Each of those methods takes
 * the same path: buildWhere makes the WHERE text and its parameters, the connection supplies a
 * cached statement for the SQL text, and bindParams fills the placeholders before limit and
 * offset. Values are bound and not written into the text, so queries of the same shape share a
 * prepared statement. Property names are checked as conditions are added, but the pairing of
 * groups only when the query runs.
 */
#include "platform/store/database.h"

#include <optional>

#include <sqlite3.h>

#include "platform/store/database_internals.h"
#include "platform/store/sqlite_support.h"

namespace store {

// One step of the query, kept in call order. Opening and closing a group are steps of this list
// too; they and the id conditions have no property.
struct QueryBase::Condition
{
    enum class Kind {
        IndexEqual,
        Equal,
        IsNull,
        Greater,
        Less,
        StartsWith,
        Glob,
        AnyOf,
        IdLess,
        IdAnyOf,
        GroupBegin,
        GroupEnd
    };

    Kind kind = Kind::Equal;
    bool orJoin = false;  // joined to what precedes it by OR instead of AND
    const PropertyDef *property = nullptr;
    bool caseInsensitive = false;  // IndexEqual on a text index that ignores case
    Value value;
    // For Greater and Less: whether the bound itself matches too.
    bool include = false;
};

namespace {

using Condition = QueryBase::Condition;

// Reals are equal within this tolerance.
constexpr double kRealTolerance = 0.00001;

// A bound parameter: a property value in its stored form, or (without property) a plain value.
struct Param
{
    const PropertyDef *property = nullptr;
    Value value;
};

// The parameters stand in the order of the placeholders in the text, as binding goes by position.
struct Where
{
    QByteArray text;  // empty, or " WHERE ..."
    std::vector<Param> params;
};

// An enum stored by name counts as text here, so prefix, glob and case-insensitive index
// conditions accept it.
bool isText(const PropertyDef &property)
{
    return property.type == PropertyType::Text || property.type == PropertyType::EnumByName;
}

// Objects and lists cannot be compared or sorted by, but addIsNull still accepts them.
bool isComparable(const PropertyDef &property)
{
    return property.type != PropertyType::Object && property.type != PropertyType::ObjectList &&
           property.type != PropertyType::TextList;
}

// One condition's SQL; its parameters are appended in the order of their placeholders.
QByteArray conditionSql(const Condition &c, std::vector<Param> &params)
{
    // Empty for the id conditions, which write the "id" column themselves.
    const QByteArray column = c.property ? sql::quoted(c.property->name) : QByteArray();
    const bool isNull = std::holds_alternative<std::monostate>(c.value);
    switch (c.kind) {
    case Condition::Kind::IndexEqual:
        // In SQL a comparison with null is never true, so null needs its own test.
        if (isNull)
            return column + " IS NULL";
        params.push_back({c.property, c.value});
        // The explicit collation overrides that of the column; NOCASE folds ASCII letters only.
        return column + (c.caseInsensitive ? " = ? COLLATE NOCASE" : " = ?");
    case Condition::Kind::Equal:
        if (isNull)
            return column + " IS NULL";
        if (c.property->type == PropertyType::Real) {
            const auto *d = std::get_if<double>(&c.value);
            const auto *i = std::get_if<qint64>(&c.value);
            if (!d && !i)
                break;  // the binder reports the wrong kind
            // A whole number is accepted for a real property. Looking for 2.5 matches from 2.49999
            // to 2.50001, both ends included; the lower bound is pushed first because its
            // placeholder comes first.
            const double v = d ? *d : double(*i);
            params.push_back({nullptr, v - kRealTolerance});
            params.push_back({nullptr, v + kRealTolerance});
            return '(' + column + " >= ? AND " + column + " <= ?)";
        }
        params.push_back({c.property, c.value});
        return column + " = ?";
    case Condition::Kind::IsNull:
        return column + " IS NULL";
    case Condition::Kind::Greater:
        // Null is below every value.
        if (isNull)
            return c.include ? QByteArray("1") : column + " IS NOT NULL";
        params.push_back({c.property, c.value});
        return column + (c.include ? " >= ?" : " > ?");
    case Condition::Kind::Less:
        // The mirror of Greater: nothing lies below null, so "0" matches no row, and "at most
        // null" leaves just the nulls.
        if (isNull)
            return c.include ? column + " IS NULL" : QByteArray("0");
        params.push_back({c.property, c.value});
        return column + (c.include ? " <= ?" : " < ?");
    case Condition::Kind::StartsWith:
        // A plain comparison of the leading characters: no pattern characters in the prefix.
        params.push_back({c.property, c.value});
        // Pushed a second time because the SQL has two placeholders for the prefix, one for its
        // length and one for the comparison. The prefix ab compares the first two characters with
        // ab.
        params.push_back({c.property, c.value});
        return "substr(" + column + ", 1, length(?)) = ?";
    case Condition::Kind::Glob:
        params.push_back({c.property, c.value});
        // GLOB is case-sensitive, and the pattern characters in the caller's text take effect.
        return column + " GLOB ?";
    case Condition::Kind::AnyOf:
        // One parameter whatever the length of the list: a JSON array of the values.
        params.push_back({nullptr, c.value});
        // An empty list becomes an empty array and matches no row.
        return column + " IN (SELECT value FROM json_each(?))";
    case Condition::Kind::IdLess:
        params.push_back({nullptr, c.value});
        return "\"id\" < ?";
    case Condition::Kind::IdAnyOf:
        params.push_back({nullptr, c.value});
        return "\"id\" IN (SELECT value FROM json_each(?))";
    case Condition::Kind::GroupBegin:
    case Condition::Kind::GroupEnd:
        break;
    }
    // Reached by a Real comparison whose value is not a number. buildWhere handles the group kinds
    // itself and does not pass them here.
    params.push_back({c.property, c.value});
    return column + " = ?";
}

// The text gathered so far for one open group; the bottom level stands for the query as a whole.
struct Level
{
    QByteArray text;
    bool orJoin = false;  // how the finished group joins its parent
};

// Conditions apply strictly left to right: "a OR b AND c" is "(a OR b) AND c".
void join(Level &level, const QByteArray &term, bool orJoin)
{
    // The first term of a level has nothing before it, so its orJoin is ignored. Each later term
    // wraps what is there: a, then OR b, then AND c grows to (a OR b) and then ((a OR b) AND c).
    if (level.text.isEmpty())
        level.text = term;
    else
        level.text = '(' + level.text + (orJoin ? " OR " : " AND ") + term + ')';
}

// Index conditions are gathered apart from the filters, wherever they stand in the list and
// whatever group is open. Two index conditions on a and b and a filter on c give WHERE (a = ? OR b
// = ?) AND (c = ?).
Where buildWhere(const std::vector<std::shared_ptr<Condition>> &conditions)
{
    Where where;
    QByteArray indexPart;
    std::vector<Param> indexParams;
    std::vector<Level> levels(1);
    // Kept apart from indexParams because the filter text follows the index text whatever the call
    // order was; the two lists are put together in that order at the end.
    std::vector<Param> filterParams;
    for (const auto &c : conditions) {
        switch (c->kind) {
        case Condition::Kind::IndexEqual: {
            // Where clauses on indexes are alternatives of each other.
            const QByteArray term = conditionSql(*c, indexParams);
            indexPart = indexPart.isEmpty() ? term : indexPart + " OR " + term;
            break;
        }
        case Condition::Kind::GroupBegin:
            // The group's own join is stored now and used when it closes, since only then is its
            // text complete.
            levels.push_back(Level{QByteArray(), c->orJoin});
            break;
        case Condition::Kind::GroupEnd: {
            // The bottom level must stay, so a close with one level left has no matching open.
            if (levels.size() < 2)
                throw LocalStoreError(QStringLiteral("A query group was closed but not opened"));
            const Level group = levels.back();
            levels.pop_back();
            // An empty group becomes (1), which is true: joined by AND it changes nothing, joined
            // by OR it makes everything before it true.
            join(levels.back(), '(' + (group.text.isEmpty() ? QByteArray("1") : group.text) + ')',
                 group.orJoin);
            break;
        }
        default:
            join(levels.back(), conditionSql(*c, filterParams), c->orJoin);
            break;
        }
    }
    if (levels.size() != 1)
        throw LocalStoreError(QStringLiteral("A query group was opened but not closed"));
    const QByteArray &filter = levels.front().text;
    // Both parts are put in parentheses because AND binds tighter than OR, and the index part may
    // hold several alternatives.
    if (!indexPart.isEmpty() && !filter.isEmpty())
        where.text = " WHERE (" + indexPart + ") AND (" + filter + ')';
    else if (!indexPart.isEmpty())
        where.text = " WHERE " + indexPart;
    else if (!filter.isEmpty())
        where.text = " WHERE " + filter;
    where.params = std::move(indexParams);
    where.params.insert(where.params.end(), std::make_move_iterator(filterParams.begin()),
                        std::make_move_iterator(filterParams.end()));
    return where;
}

// The binder calls carry no position, so their order is what ties values to placeholders. Callers
// bind limit and offset after this.
void bindParams(sql::Binder &binder, const CollectionSchema &schema,
                const std::vector<Param> &params)
{
    for (const Param &param : params) {
        // With a property the schema decides the stored form; without one the kind held by the
        // value decides how it is bound.
        if (param.property) {
            binder.bindValue(schema, *param.property, param.value);
        } else if (const auto *d = std::get_if<double>(&param.value)) {
            binder.bindReal(*d);
        } else if (const auto *i = std::get_if<qint64>(&param.value)) {
            binder.bindInt(*i);
        } else if (const auto *list = std::get_if<Json>(&param.value)) {
            // Lists from addAnyOf and addIdAnyOf go in as JSON text, which json_each unpacks in
            // the SQL.
            binder.bindUtf8(list->dump());
        } else {
            binder.bindNull();
        }
    }
}

} // namespace

// The schema must outlive the query, because conditions keep pointers to its properties.
QueryBase::QueryBase(Database *db, const CollectionSchema *schema) : m_db(db), m_schema(schema) {}

namespace {

// Returns a reference into the schema, not a copy, so the conditions can keep its address.
const PropertyDef &checkedProperty(const CollectionSchema &schema, QStringView name)
{
    const PropertyDef *property = schema.property(name);
    if (!property)
        throw LocalStoreError(
            QStringLiteral("Unknown property %1 in %2").arg(name.toString(), schema.name));
    return *property;
}

const PropertyDef &comparableProperty(const CollectionSchema &schema, QStringView name)
{
    const PropertyDef &property = checkedProperty(schema, name);
    if (!isComparable(property))
        throw LocalStoreError(
            QStringLiteral("Property %1 of %2 cannot be compared").arg(property.name, schema.name));
    return property;
}

} // namespace

// Takes the name of an index, not of a property, and compares the first property of that index
// only.
void QueryBase::addIndexEqualTo(QStringView indexName, const Value &value)
{
    const IndexDef *index = m_schema->index(indexName);
    if (!index)
        throw LocalStoreError(
            QStringLiteral("Unknown index %1 in %2").arg(indexName.toString(), m_schema->name));
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::IndexEqual;
    c->property = &comparableProperty(*m_schema, index->properties().front());
    // Ignoring case has a meaning for text alone, so the index setting is dropped for other types.
    c->caseInsensitive = !index->caseSensitive && isText(*c->property);
    c->value = value;
    m_conditions.push_back(std::move(c));
    // Index conditions are joined by OR among themselves anyway, so a pending setNextOr is cleared
    // and does not reach the next filter.
    m_nextOr = false;
}

void QueryBase::addEqualTo(QStringView property, const Value &value)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::Equal;
    c->property = &comparableProperty(*m_schema, property);
    c->value = value;
    // Reads the pending OR and resets it, so it holds for one condition and the next is joined by
    // AND again. The property check comes earlier: if it throws, nothing is added and the flag
    // stays set.
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addIsNull(QStringView property)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::IsNull;
    // No check for comparability, since a null test works on objects and lists as well.
    c->property = &checkedProperty(*m_schema, property);
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addGreaterThan(QStringView property, const Value &value, bool include)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::Greater;
    c->property = &comparableProperty(*m_schema, property);
    c->value = value;
    c->include = include;
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addLessThan(QStringView property, const Value &value, bool include)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::Less;
    c->property = &comparableProperty(*m_schema, property);
    c->value = value;
    c->include = include;
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addStartsWith(QStringView property, const QString &prefix)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::StartsWith;
    c->property = &checkedProperty(*m_schema, property);
    if (!isText(*c->property))
        throw LocalStoreError(QStringLiteral("Property %1 of %2 is not a text")
                                  .arg(c->property->name, m_schema->name));
    c->value = prefix;
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addGlob(QStringView property, const QString &pattern)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::Glob;
    c->property = &checkedProperty(*m_schema, property);
    if (!isText(*c->property))
        throw LocalStoreError(QStringLiteral("Property %1 of %2 is not a text")
                                  .arg(c->property->name, m_schema->name));
    c->value = pattern;
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addAnyOf(QStringView property, const QStringList &values)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::AnyOf;
    c->property = &checkedProperty(*m_schema, property);
    // Stricter than the prefix and glob conditions: an enum stored by name is refused here.
    if (c->property->type != PropertyType::Text)
        throw LocalStoreError(QStringLiteral("Property %1 of %2 is not a text")
                                  .arg(c->property->name, m_schema->name));
    Json list = Json::array();
    for (const QString &value : values)
        list.push_back(value.toStdString());
    c->value = std::move(list);
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addIdLessThan(const qint64 id)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::IdLess;
    c->value = id;
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::addIdAnyOf(const std::vector<qint64> &ids)
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::IdAnyOf;
    Json list = Json::array();
    for (const qint64 id : ids)
        list.push_back(id);
    c->value = std::move(list);
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

// Also sets the order among records that are equal in every sort property.
void QueryBase::setIdDescending()
{
    m_idDescending = true;
}

// Works on the next filter condition or group; an index condition or the end of a group clears it
// unused.
void QueryBase::setNextOr()
{
    m_nextOr = true;
}

void QueryBase::beginGroup()
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::GroupBegin;
    // The pending OR goes to the group as a whole, so the first condition inside starts without
    // it.
    c->orJoin = std::exchange(m_nextOr, false);
    m_conditions.push_back(std::move(c));
}

void QueryBase::endGroup()
{
    auto c = std::make_shared<Condition>();
    c->kind = Condition::Kind::GroupEnd;
    // An OR requested just before the close has no condition to apply to and must not leak to the
    // one after the group.
    m_nextOr = false;
    m_conditions.push_back(std::move(c));
}

void QueryBase::addSort(QStringView property, bool descending)
{
    // Sorts apply in call order, the first one being the strongest. orderBy uses the stored id as
    // a position in the schema's property list, so ids and positions must agree.
    m_sorts.emplace_back(comparableProperty(*m_schema, property).id, descending);
}

void QueryBase::setOffset(qint64 offset)
{
    m_offset = std::max<qint64>(offset, 0);
}

void QueryBase::setLimit(qint64 limit)
{
    // SQLite reads -1 as no limit, so any negative value is brought to that; 0 stays 0 and gives
    // no rows.
    m_limit = limit < 0 ? -1 : limit;
}

namespace {

// Ties and unsorted results come in id order, ascending unless asked otherwise.
QByteArray orderBy(const CollectionSchema &schema, const std::vector<std::pair<int, bool>> &sorts,
                   const bool idDescending = false)
{
    // A descending sort on a gives ORDER BY "a" DESC, "id". Ending on the unique id leaves no
    // ties, so successive windows over unchanged records neither repeat nor skip one.
    QByteArray out = " ORDER BY ";
    for (const auto &[id, descending] : sorts)
        out += sql::quoted(schema.properties[size_t(id)].name) + (descending ? " DESC, " : ", ");
    return out + (idDescending ? "\"id\" DESC" : "\"id\"");
}

} // namespace

std::vector<std::pair<qint64, Row>> QueryBase::findRows() const
{
    std::vector<std::pair<qint64, Row>> rows;
    // Space is reserved for small limits only; a large limit may be far above the number of
    // matches.
    if (m_limit > 0 && m_limit < 1024)
        rows.reserve(size_t(m_limit));
    forEachRow([&rows](qint64 id, Row &row) { rows.emplace_back(id, std::move(row)); });
    return rows;
}

// One Row object is filled again for every record. A visitor that keeps a row must copy it or move
// it out, as findRows does.
void QueryBase::forEachRow(const std::function<void(qint64, Row &)> &visit) const
{
    Database::Table &table = m_db->table(m_schema);
    const Where where = buildWhere(m_conditions);
    // Limit and offset are in the text even when unset, as -1 and 0, so one cached statement
    // serves every window.
    const QByteArray sql = "SELECT " + table.columns + " FROM " + table.name + where.text +
                           orderBy(*m_schema, m_sorts, m_idDescending) + " LIMIT ? OFFSET ?";
    sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
    bindParams(binder, *m_schema, where.params);
    binder.bindInt(m_limit);
    binder.bindInt(m_offset);
    Row row(*m_schema);
    // Sharing pays on long reads only; a short one would pay for the lookups.
    constexpr qint64 kShareAfter = 32;
    std::optional<sql::TextReuse> reuse;
    qint64 read = 0;
    while (binder.step()) {
        // Rows 1 to 31 are read without sharing; from the 32nd on, one helper is used until the
        // end, sized for the property columns and the id.
        if (++read == kShareAfter)
            reuse.emplace(int(m_schema->properties.size()) + 1);
        // Column 0 holds the id, so the properties start at column 1.
        sql::readRowInto(binder.statement(), row, 1, reuse ? &*reuse : nullptr);
        visit(sqlite3_column_int64(binder.statement(), 0), row);
    }
}

qint64 QueryBase::countRows() const
{
    Database::Table &table = m_db->table(m_schema);
    const Where where = buildWhere(m_conditions);
    // With a window the rows are cut in an inner query, because a LIMIT on the outer one would
    // apply to the single count row. Ten matches with limit 3 and offset 8 count as 2. Without a
    // window the order is left out, as it cannot change the count.
    const bool window = m_limit >= 0 || m_offset > 0;
    const QByteArray sql =
        window ? "SELECT count(*) FROM (SELECT \"id\" FROM " + table.name + where.text +
                     orderBy(*m_schema, m_sorts, m_idDescending) + " LIMIT ? OFFSET ?)"
               : "SELECT count(*) FROM " + table.name + where.text;
    sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
    bindParams(binder, *m_schema, where.params);
    if (window) {
        binder.bindInt(m_limit);
        binder.bindInt(m_offset);
    }
    return binder.step() ? sqlite3_column_int64(binder.statement(), 0) : 0;
}

double QueryBase::sumRows(QStringView property) const
{
    const PropertyDef &summed = comparableProperty(*m_schema, property);
    Database::Table &table = m_db->table(m_schema);
    const Where where = buildWhere(m_conditions);
    const QByteArray column = sql::quoted(summed.name);
    const bool window = m_limit >= 0 || m_offset > 0;
    // total() gives 0.0 when there are no rows or only nulls, where sum() would give null, and it
    // works in floating point, so integers do not overflow. In the windowed form the sort matters,
    // since it picks the rows that are summed.
    const QByteArray sql =
        window ? "SELECT total(" + column + ") FROM (SELECT " + column + " FROM " + table.name +
                     where.text + orderBy(*m_schema, m_sorts, m_idDescending) + " LIMIT ? OFFSET ?)"
               : "SELECT total(" + column + ") FROM " + table.name + where.text;
    sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
    bindParams(binder, *m_schema, where.params);
    if (window) {
        binder.bindInt(m_limit);
        binder.bindInt(m_offset);
    }
    return binder.step() ? sqlite3_column_double(binder.statement(), 0) : 0.0;
}

QueryBase::SignedTotals QueryBase::signedTotalsOf(QStringView property) const
{
    const PropertyDef &summed = comparableProperty(*m_schema, property);
    Database::Table &table = m_db->table(m_schema);
    const Where where = buildWhere(m_conditions);
    const QByteArray column = sql::quoted(summed.name);
    const QByteArray source =
        m_limit >= 0 || m_offset > 0
            ? "(SELECT " + column + " FROM " + table.name + where.text +
                  orderBy(*m_schema, m_sorts, m_idDescending) + " LIMIT ? OFFSET ?)"
            : table.name + where.text;
    // Both sums come from one pass. A CASE without ELSE gives null, which total() skips: the
    // values 5, -2, 0 and null give rows 4, positive 5 and negative -2.
    const QByteArray sql = "SELECT count(*), total(CASE WHEN " + column + " > 0 THEN " + column +
                           " END), total(CASE WHEN " + column + " < 0 THEN " + column +
                           " END) FROM " + source;
    sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
    bindParams(binder, *m_schema, where.params);
    // Must be the same test as for the source text above, or the values bound would not fit the
    // placeholders.
    if (m_limit >= 0 || m_offset > 0) {
        binder.bindInt(m_limit);
        binder.bindInt(m_offset);
    }
    SignedTotals totals;
    if (binder.step()) {
        totals.rows = sqlite3_column_int64(binder.statement(), 0);
        totals.positive = sqlite3_column_double(binder.statement(), 1);
        totals.negative = sqlite3_column_double(binder.statement(), 2);
    }
    return totals;
}

qint64 QueryBase::deleteRows() const
{
    Database::Table &table = m_db->table(m_schema);
    const Where where = buildWhere(m_conditions);
    // The window picks ids in an inner query, in the order of the query, so limit 10 deletes the
    // first ten matches in that order.
    const bool window = m_limit >= 0 || m_offset > 0;
    // RETURNING names the deleted records, so the commit announces them.
    const QByteArray sql =
        window ? "DELETE FROM " + table.name + " WHERE \"id\" IN (SELECT \"id\" FROM " +
                     table.name + where.text + orderBy(*m_schema, m_sorts, m_idDescending) +
                     " LIMIT ? OFFSET ?) RETURNING \"id\""
               : "DELETE FROM " + table.name + where.text + " RETURNING \"id\"";
    // Deleting and marking the changes happen inside one write transaction, whose result is the
    // count returned by the inner function.
    return m_db->writeTxn([&] {
        sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
        bindParams(binder, *m_schema, where.params);
        if (window) {
            binder.bindInt(m_limit);
            binder.bindInt(m_offset);
        }
        qint64 deleted = 0;
        // Each step yields one deleted id, so the loop must run to its end for every deleted
        // record to be marked and counted.
        while (binder.step()) {
            m_db->markChanged(m_schema->name, qint64(sqlite3_column_int64(binder.statement(), 0)));
            ++deleted;
        }
        return deleted;
    });
}

} // namespace store
