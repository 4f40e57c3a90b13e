#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/models/quote.h"

class ApiService;
class CartProvider;
class ConnectivityService;
class Preferences;
class QTimer;

// The quotes of the active company, kept on the device in "quotes_v1" with the ids still to be
// uploaded and the ids whose deletion the server has not confirmed, and kept in step with the
// server by a run that deletes, pushes and pulls them: one run at a time, shared by every
// caller. One per company epoch.
class QuoteProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuoteProvider)

public:
    static inline const QString kPrefKey = QStringLiteral("quotes_v1");
    // Where stored text that cannot be read is kept aside: a list of the unreadable texts.
    static inline const QString kUnreadableKey = QStringLiteral("quotes_v1_ilegible");
    static inline const QString kDeletePath = QStringLiteral("/api/ventas/cotizaciones/delete/");
    static inline const QString kPushPath = QStringLiteral("/api/ventas/cotizaciones/push/");
    static inline const QString kPullPath = QStringLiteral("/api/ventas/cotizaciones/pull/");
    static inline const QString kRetryPrefix =
        QStringLiteral("Cotizaciones conservadas para reintentar: ");
    // A quote whose texts were cut to be shown (Quote::textsWhole) is never sent back.
    static inline const QString kTextosRecortados =
        QStringLiteral("Algunos textos de esta cotización son demasiado largos y se muestran "
                       "recortados: no se puede cambiar desde aquí.");
    static constexpr int kSyncIntervalMs = 120 * 1000;
    static constexpr int kDuplicateValidDays = 15;

    // Reads the store, then starts the timer and a synchronisation.
    QuoteProvider(Preferences &preferences, ApiService &api, ConnectivityService &connectivity,
                  QObject *parent = nullptr);
    ~QuoteProvider() override;

    // Newest first after a pull; new quotes go first.
    const std::vector<Quote> &quotes() const { return m_quotes; }
    // True until the first synchronisation run has ended, whatever its outcome.
    bool loading() const { return m_loading; }
    // Ids waiting for upload, in the order they were queued.
    QStringList pendingIds() const;
    const QStringList &deletedIds() const { return m_deleted; }
    // The quote with that id; null when none.
    const Quote *quoteById(const QString &id) const;

    // Starts a synchronisation unless one runs; the future completes when that one has ended,
    // well or not (it never holds an error). Every caller during a run gets the same future.
    QFuture<void> load();

    // A pending quote of the open ticket, first in the list and queued for upload. The ticket
    // itself does not change. Fails, keeping nothing, when the store cannot be written.
    QCoro::Task<Quote> createFromCart(const CartProvider &cart, std::optional<QString> branchUid,
                                      QString notes, int validDays);
    // A new status for the quote `id` (none: nothing happens), queued for upload. Fails with
    // kTextosRecortados, changing nothing, for a quote whose texts were cut.
    QCoro::Task<void> setStatus(QString id, QuoteStatus status);
    // A pending copy of `quote` with a new id and folio, valid 15 days from now. Fails as
    // setStatus does.
    QCoro::Task<Quote> duplicate(Quote quote);
    // Removes the quote here and queues its deletion on the server.
    QCoro::Task<void> remove(QString id);
    // Stops the timer, the connectivity listener and any run at its next step; nothing is
    // written or notified afterwards.
    void dispose();

    // "COT-YYMMDD-XXXX" of the local date of `at`, with 4 random characters.
    static QString newFolio(const DateTime &at);
    // 23:59 local of the date `days` after the local date of `from`.
    static DateTime validUntil(const DateTime &from, int days);

signals:
    void changed();

private:
    void _loadLocal();
    // Keeps `texts` under kUnreadableKey with what is there already; false when it cannot.
    bool setAside(const QStringList &texts);
    bool _persist();
    void _notify();
    void queue(const Quote &quote);
    // Writes the store after a change made on the device; a store that cannot be written
    // takes the change back and fails.
    void commit(std::function<void()> undo);
    QCoro::Task<void> run();
    QCoro::Task<void> _synchronize();
    void merge(const Json &remote);

    Preferences &m_preferences;
    ApiService &m_api;
    QPointer<ConnectivityService> m_connectivity;
    QTimer *m_timer = nullptr;
    QMetaObject::Connection m_connectivityConnection;

    std::vector<Quote> m_quotes;
    std::vector<std::pair<QString, Quote>> m_pending; // id -> version to upload, in order
    QStringList m_deleted;
    bool m_loading = true;
    std::optional<QFuture<void>> m_run;
    bool m_disposed = false;
};
