/*
 * Saves two audit entries through the repository and reads them straight from the collection, to
 * show that they are kept in order and unchanged.
 */
#include <gtest/gtest.h>

#include "app/repositories/audit_repository.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;

TEST(AuditRepository, EachEntryIsStoredAsGiven)
{
    local_store_test::CompanyDb company;
    LocalAuditRepository repo(*company.db);
    AuditLog entry;
    entry.uid = u"a-1"_s;
    entry.entity = AuditEntity::cashCut;
    entry.action = AuditAction::close;
    entry.description = u"Corte cerrado"_s;
    entry.createdAt = DateTime::utc(2024, 5, 1, 18);
    repo.save(entry);
    // Only uid and action change; the new uid makes this a second record instead of a replacement.
    entry.uid = u"a-2"_s;
    entry.action = AuditAction::open;
    repo.save(entry);

    const auto stored = auditLogs(*company.db).query().findAll();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].uid, u"a-1"_s);
    EXPECT_EQ(stored[0].action, AuditAction::close);
    EXPECT_EQ(stored[0].description, u"Corte cerrado"_s);
    // The repository does not fill in a sync status that the caller left unset.
    EXPECT_EQ(stored[0].syncStatus, std::nullopt);
    EXPECT_EQ(stored[1].action, AuditAction::open);
}
