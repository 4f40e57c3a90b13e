#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;

// An available update of the Windows installation.
struct AppUpdate
{
    QString version; // digits and dots, as published
    QString url;     // the installer's download address
};

// A failure of the updater, with the one Spanish sentence to show.
class AppUpdateException : public std::exception
{
public:
    explicit AppUpdateException(QString message)
        : m_message(std::move(message)), m_what(m_message.toStdString())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// One installer download into the temporary folder. Reports progress (a whole percentage, or
// none when the server stated no length), then either `terminada` (the file is complete on
// disk) or `fallida` with the message to show; nothing after `cancelar`.
class AppUpdateDescarga final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateDescarga)

public:
    static inline const QString kFallida = QStringLiteral("No se pudo descargar la actualización.");
    static inline const QString kIncompleta = QStringLiteral("La descarga quedó incompleta.");

    AppUpdateDescarga(QUrl url, QString destino, QObject *parent = nullptr);
    ~AppUpdateDescarga() override;

    void cancelar();
    bool activa() const { return m_reply != nullptr; }

signals:
    void progreso(std::optional<int> percent);
    void terminada();
    void fallida(const QString &message);

private:
    void empezar();
    bool abrirDestino();
    void leer();
    void alTerminar();
    void fallar(const QString &message);

    QUrl m_url;
    QString m_destino;
    QNetworkAccessManager *m_network = nullptr; // a new client for each download
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    std::optional<qint64> m_declarada;
    qint64 m_recibidos = 0;
    bool m_cerrada = false; // ended, failed or cancelled: nothing more is reported
};

// Keeps the Windows installation current: asks the vendor's public downloads list for a newer
// Windows build, downloads its installer into the temporary folder, and verifies and starts it.
// Owned by the start-up for the life of the process.
class AppUpdateService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateService)

public:
    struct Config
    {
        QString baseUrl;        // the API's base address
        QString runningVersion; // the application's version
        QString tempFolder;     // where the installer goes
        QString publisher;      // the signer an installer must carry
        std::chrono::milliseconds checkTimeout{15000};
    };

    static inline const QString kDescargasPath = QStringLiteral("/api/public/descargas/");

    explicit AppUpdateService(Config config, QObject *parent = nullptr);
    ~AppUpdateService() override;

    // The build settings: the API address, the running version, the user's temporary folder
    // and the configured publisher (VELMORA_UPDATE_PUBLISHER).
    static Config defaultConfig(const QString &baseUrl);

    const Config &config() const { return m_config; }

    // A newer Windows build, or none (also on any failure; never fails).
    QCoro::Task<std::optional<AppUpdate>> buscar();
    // Whether `candidate` is newer than `running`: dotted whole numbers, anything after the
    // first "+" or "-" ignored, a piece that is no number and a missing piece counting 0.
    static bool esMasNueva(const QString &candidate, const QString &running);
    // Digits and dots only, at most four pieces: the only versions this updater accepts.
    static bool versionAceptada(const QString &version);
    // HTTPS, or plain HTTP to this machine (the local test server).
    static bool direccionAceptada(const QUrl &url);

    // Starts downloading the update's installer; the download belongs to `parent`.
    AppUpdateDescarga *_descargarWindows(const AppUpdate &update, QObject *parent = nullptr) const;
    // "<temp>/Velmora-Setup-<version>.exe", built from the checked version alone;
    // AppUpdateException for a version this updater does not accept.
    QString _instaladorWindows(const AppUpdate &update) const;
    // Verifies the installer's signature and publisher, starts it silently from the very file
    // that was verified and ends the application. Fails, leaving the application running, when
    // the installer cannot be verified or started, and everywhere but on Windows.
    QCoro::Task<void> instalarWindows(AppUpdate update);

private:
    Config m_config;
    QNetworkAccessManager *m_network = nullptr;
};
