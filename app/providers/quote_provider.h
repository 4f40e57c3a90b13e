#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/models/quote.h"

class CartProvider;
class ConnectivityService;
class Preferences;

// The quotes of the active company, kept on the device in "quotes_v1" with the ids still to be
// uploaded and the ids whose deletion the server has not confirmed. One per company epoch,
// given the connectivity service; the exchange with the server joins it with the quotes module.
class QuoteProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuoteProvider)

public:
    static inline const QString kPrefKey = QStringLiteral("quotes_v1");

    // Reads the store, then starts load().
    QuoteProvider(Preferences &preferences, ConnectivityService &connectivity,
                  QObject *parent = nullptr);

    const std::vector<Quote> &quotes() const { return m_quotes; }
    // True until the first synchronisation run has ended.
    bool loading() const { return m_loading; }
    // Ids waiting for upload, in the order they were queued.
    QStringList pendingIds() const;
    const QStringList &deletedIds() const { return m_deleted; }

    // A synchronisation run. Until the server exchange is added it only ends the first load.
    QCoro::Task<void> load();

    // A pending quote of the open ticket, first in the list and queued for upload. The ticket
    // itself does not change. Fails, keeping nothing, when the store cannot be written.
    QCoro::Task<Quote> createFromCart(const CartProvider &cart, std::optional<QString> branchUid,
                                      QString notes, int validDays);

    // "COT-YYMMDD-XXXX" of the local date of `at`, with 4 random characters.
    static QString newFolio(const DateTime &at);
    // 23:59 local of the date `days` after the local date of `from`.
    static DateTime validUntil(const DateTime &from, int days);

signals:
    void changed();

private:
    void _loadLocal();
    bool _persist();
    void _notify();

    Preferences &m_preferences;
    QPointer<ConnectivityService> m_connectivity;
    std::vector<Quote> m_quotes;
    std::vector<std::pair<QString, Quote>> m_pending; // id -> version to upload, in order
    QStringList m_deleted;
    bool m_loading = true;
};
