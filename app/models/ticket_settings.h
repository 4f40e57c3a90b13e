#pragma once

#include <utility>

#include <QList>
#include <QString>

// The ticket options of one branch: texts by key, in the fixed order of the 13 keys
// ("businessName", "logoPath", "rfc", "address", "phone", "farewell", "slogan", "paperWidth",
// "showAddress", "showPhone", "showRfc", "showTax", "showPaymentDetails"); flags are "true" or
// "false". Built on demand, never stored.
class TicketSettings final
{
public:
    using Entries = QList<std::pair<QString, QString>>;

    TicketSettings() = default;
    explicit TicketSettings(Entries entries) : m_entries(std::move(entries)) {}

    // The text of `key`; empty when the key is not one of the 13.
    QString value(const QString &key) const;
    bool contains(const QString &key) const;
    const Entries &entries() const { return m_entries; }
    bool operator==(const TicketSettings &) const = default;

private:
    Entries m_entries;
};
