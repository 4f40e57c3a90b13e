/*
 * Holds the fixed choices that the initial setup offers and reads the server's answer about sample
 * products. The two lists are function-local statics: each is built on the first call to its
 * `all()` and shared by reference from then on. A business type's `key` links the parts: `find`
 * looks it up in the list, and `contar` uses it as the member name inside the downloaded
 * "productos" object. `descargar` only fetches; the answer is passed to `contar` by the caller,
 * which may do so before there is one.
 */
#include "app/screens/initial_setup/setup_catalog.h"

#include "app/services/api_service.h"

const QList<_SetupPaymentMethodOption> &_SetupPaymentMethodOption::all()
{
    // The last field is not unique: credit and debit cards both carry "tarjeta". Only the first
    // field, `key`, tells the four apart.
    static const QList<_SetupPaymentMethodOption> options = {
        {QStringLiteral("efectivo"), QStringLiteral("Efectivo"), QStringLiteral("payments"),
         QStringLiteral("efectivo")},
        {QStringLiteral("tarjeta_credito"), QStringLiteral("Tarjeta crédito"),
         QStringLiteral("credit_card"), QStringLiteral("tarjeta")},
        {QStringLiteral("tarjeta_debito"), QStringLiteral("Tarjeta débito"),
         QStringLiteral("credit_score"), QStringLiteral("tarjeta")},
        {QStringLiteral("transferencia"), QStringLiteral("Transferencia"),
         QStringLiteral("account_balance"), QStringLiteral("transferencia")},
    };
    return options;
}

const QList<EnterpriseBusinessType> &EnterpriseBusinessType::all()
{
    // Identify a type by its first field, not by its icon: "conveniencia" and "general" both use
    // "storefront". A changed key must also change in the server's "productos" object, or `contar`
    // gives 0 for that type.
    static const QList<EnterpriseBusinessType> types = {
        {QStringLiteral("abarrotes"), QStringLiteral("Abarrotes"),
         QStringLiteral("Despensa, bebidas, limpieza, botanas y básicos del día"),
         QStringLiteral("shopping_cart")},
        {QStringLiteral("panaderia"), QStringLiteral("Panadería"),
         QStringLiteral("Pan dulce, bollería, bebidas calientes y pan de mostrador"),
         QStringLiteral("bakery_dining")},
        {QStringLiteral("carniceria"), QStringLiteral("Carnicería"),
         QStringLiteral("Res, cerdo, pollo y embutidos por kilo, con báscula y etiquetas"),
         QStringLiteral("set_meal")},
        {QStringLiteral("ropa"), QStringLiteral("Ropa"),
         QStringLiteral("Prendas, tallas y accesorios para una tienda de moda"),
         QStringLiteral("checkroom")},
        {QStringLiteral("belleza"), QStringLiteral("Belleza"),
         QStringLiteral("Maquillaje, skincare y cuidado personal para venta rápida"),
         QStringLiteral("face_retouching_natural")},
        {QStringLiteral("ferreteria"), QStringLiteral("Ferretería"),
         QStringLiteral("Herramientas, tornillería y consumibles para mantenimiento"),
         QStringLiteral("handyman")},
        {QStringLiteral("electronica"), QStringLiteral("Electrónica"),
         QStringLiteral("Accesorios, audio y básicos de tecnología de mostrador"),
         QStringLiteral("electrical_services")},
        {QStringLiteral("plantas"), QStringLiteral("Plantas"),
         QStringLiteral("Plantas, macetas, semillas, sustratos y fertilizantes"),
         QStringLiteral("yard")},
        {QStringLiteral("farmacia"), QStringLiteral("Farmacia"),
         QStringLiteral("Medicamentos, cuidado personal y productos de salud"),
         QStringLiteral("medication")},
        {QStringLiteral("mascotas"), QStringLiteral("Mascotas"),
         QStringLiteral("Alimentos, accesorios y cuidado básico para mascotas"),
         QStringLiteral("pets")},
        {QStringLiteral("estacionamiento"), QStringLiteral("Estacionamiento"),
         QStringLiteral("Cobros por estancia, tarifas, turnos y control operativo"),
         QStringLiteral("local_parking")},
        {QStringLiteral("alquiladora"), QStringLiteral("Alquiladora"),
         QStringLiteral("Renta de mobiliario para eventos, trajes, ropa de gala y vehículos"),
         QStringLiteral("event_available")},
        {QStringLiteral("conveniencia"), QStringLiteral("Tienda de conveniencia"),
         QStringLiteral("Snacks, bebidas, recargas y compra rápida de mostrador"),
         QStringLiteral("storefront")},
        {QStringLiteral("sexshop"), QStringLiteral("Sexshop"),
         QStringLiteral("Catálogo discreto de bienestar, accesorios y productos íntimos"),
         QStringLiteral("favorite_border")},
        {QStringLiteral("general"), QStringLiteral("General"),
         QStringLiteral("Productos variados para comenzar rápido y ajustar después"),
         QStringLiteral("storefront")},
    };
    return types;
}

// The match is exact and case-sensitive: "ropa" is found, "Ropa" gives null. The pointer leads
// into the static list, so the caller must not delete it and must test it before use.
const EnterpriseBusinessType *EnterpriseBusinessType::find(const QString &key)
{
    // Iterating by reference matters here: with a copy per turn, the address returned below would
    // be that of a local that is gone after the return.
    for (const EnterpriseBusinessType &type : all()) {
        if (type.key == key)
            return &type;
    }
    return nullptr;
}

QCoro::Task<Json> GirosEjemplo::descargar(ApiService &api)
{
    // `api` is held by reference while the coroutine is suspended, so it has to outlive the
    // returned task.
    co_return co_await api.get(kPath, {}, true);
}

// Walks down one level at a time and gives 0 at the first one that is absent or of the wrong kind.
// With {"productos": {"ropa": [a, b, c]}}, "ropa" gives 3 and "plantas" gives 0.
int GirosEjemplo::contar(const std::optional<Json> &answer, const QString &type)
{
    if (!answer || !answer->is_object())
        return 0;
    const auto productos = answer->find("productos");
    // The comparison with `end()` comes first because the iterator may only be dereferenced when
    // something was found; the same order is kept for `list` below.
    if (productos == answer->end() || !productos->is_object())
        return 0;
    // `toStdString` converts to UTF-8, the encoding of JSON member names.
    const auto list = productos->find(type.toStdString());
    if (list == productos->end() || !list->is_array())
        return 0;
    return static_cast<int>(list->size());
}
