#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QString>
#include <QtGlobal>

class LocalStoreService;
class Preferences;

// The folders of one device, laid out as the program finds them through the user's folders:
// <root>/data (XDG_DATA_HOME: the preferences and the session), <root>/config (XDG_CONFIG_HOME,
// naming the documents folder) and <root>/Documentos (the company databases).
struct DeviceFolder
{
    QString root;

    QString dataHome() const;
    QString configHome() const;
    QString documents() const;
    // Makes the folders and names the documents folder in config/user-dirs.dirs.
    void prepare() const;
    // The environment variables (name, value) that point the program's folder look-ups at them.
    std::vector<std::pair<QString, QString>> environment() const;
};

struct CompanySize
{
    int products = 1000;
    int presentations = 3; // 1 to 9 per product
    int sales = 0;
    // Customers (--customers); a quarter of the sales name one of them.
    int customers = 0;
    // The users' password; --password on the command line.
    QString password = QStringLiteral("Generosa2024!");
};

// A grocery of the given size, written the way the program stores a synchronised company: one
// branch with its warehouse and an open turn on its register, products with their presentations
// (barcodes, prices, stock), two years of sales with the stock movement of each line (the newest
// hundredth in the open turn), its customers, and a cashier whose session is kept, so that the
// program opens straight on the sale screen.
class CompanyGenerator
{
public:
    static inline const QString kCompany = QStringLiteral("Abarrotes La Generosa");
    static inline const QString kBranchUid = QStringLiteral("suc-1");
    static inline const QString kWarehouseUid = QStringLiteral("alm-1");
    static inline const QString kRegisterUid = QStringLiteral("caja-1");
    static inline const QString kCashierUid = QStringLiteral("usr-cajera");
    static inline const QString kCashierEmail = QStringLiteral("cajera@generosa.mx");
    // Records per write transaction: big enough to be fast, small enough to keep memory flat.
    static constexpr int kBatch = 2000;

    CompanyGenerator(Preferences &preferences, LocalStoreService &localStore);

    // Enters the company on the device and writes it; `progress` hears each finished batch.
    void generate(const CompanySize &size,
                  const std::function<void(const QString &)> &progress = {});

    // The EAN-13 of a 12-digit number (its check digit appended).
    static QString ean13(qint64 twelveDigits);

private:
    void writeCompany();
    void writeProducts(const CompanySize &size,
                       const std::function<void(const QString &)> &progress);
    void writeCustomers(const CompanySize &size,
                        const std::function<void(const QString &)> &progress);
    void writeSales(const CompanySize &size, const std::function<void(const QString &)> &progress);
    void writeSession(const QString &password);

    Preferences &m_preferences;
    LocalStoreService &m_localStore;
};
