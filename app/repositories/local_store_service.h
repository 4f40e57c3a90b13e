#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

class Preferences;

namespace store {
class Database;
struct CollectionSchema;
} // namespace store

// The database of the active company, published as one handle, and the company epoch by which
// the application root rebuilds its state objects after a company switch. A database opened
// once stays open for the life of this object and is reused when its company is entered again.
// Created once by the application's entry and handed down; lives as long as the process.
class LocalStoreService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalStoreService)

public:
    // `folder` holds the company databases; tests pass a temporary one.
    explicit LocalStoreService(const Preferences &preferences, QString folder = defaultFolder(),
                               QObject *parent = nullptr);
    ~LocalStoreService() override;

    // The user's documents folder.
    static QString defaultFolder();
    // The 22 collections every company database is opened with, in their fixed order.
    static const std::vector<const store::CollectionSchema *> &_schemas();

    QString folder() const { return m_folder; }

    // Opens the active company's database (CompanyStorage::dbNameActiva) and publishes it.
    void init();
    // Reuses or opens the named database, runs the clean-up and publishes it as store().
    void abrir(const QString &name);
    // The named database, reused or opened, with the clean-up run; store() is not changed.
    // A failure (engine error, a file that is not ours) reaches the caller unchanged.
    store::Database &preparar(const QString &name);
    // The clean-up of an opened database, in one write transaction.
    static void seedData(store::Database &db);

    // The open database of the active company; nullptr until init() or abrir() succeeded.
    store::Database *store() const { return m_store; }

    int epoca() const { return m_epoca; }
    bool cambioEmpresaPendiente() const { return m_cambioEmpresaPendiente; }
    // When a switch is pending: clears the mark and raises the epoch by one, notifying at once.
    void reiniciarSiCambioEmpresa();

Q_SIGNALS:
    void epocaChanged(int epoca);

private:
    friend class CompanyStorage;

    void publicar(store::Database &db) { m_store = &db; }
    void marcarCambioEmpresa() { m_cambioEmpresaPendiente = true; }

    const Preferences &m_preferences;
    QString m_folder;
    std::map<QString, std::unique_ptr<store::Database>> m_databases;
    store::Database *m_store = nullptr;
    int m_epoca = 0;
    bool m_cambioEmpresaPendiente = false;
};
