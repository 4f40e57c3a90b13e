#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "platform/core/json.h"

class ApiService;

// A payment method the setup offers to have ready from the start.
struct _SetupPaymentMethodOption
{
    QString key;
    QString label;
    QString icon; // glyph of the icon font
    QString iconKey;

    // Efectivo, Tarjeta crédito, Tarjeta débito, Transferencia.
    static const QList<_SetupPaymentMethodOption> &all();
};

// A business type as the setup shows it.
struct EnterpriseBusinessType
{
    QString key;
    QString label;
    QString description;
    QString icon; // glyph of the icon font

    // The fifteen types, in the order of the setup's cards.
    static const QList<EnterpriseBusinessType> &all();
    static const EnterpriseBusinessType *find(const QString &key);
};

// The sample catalogue of each business type, as the server describes it.
class GirosEjemplo final
{
public:
    static inline const QString kPath = QStringLiteral("/api/public/giros-ejemplo/");

    GirosEjemplo() = delete;

    // GET without authorization or company; fails with ApiException.
    static QCoro::Task<Json> descargar(ApiService &api);
    // How many sample products `type` gets: 0 without an answer, "productos" or the type.
    static int contar(const std::optional<Json> &answer, const QString &type);
};
