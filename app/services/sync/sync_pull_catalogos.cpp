// SyncService: the pulls of branches, registers, the small catalogues with the promotions, and
// the products with their presentations.

#include "app/services/sync/sync_service.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <thread>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/branch_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/company_preference_keys.h"
#include "app/models/doctor_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/promotion.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/unidad_medida_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/product_repository.h"
#include "app/services/sync/en_camino.h"
#include "app/services/sync/hilo_del_pull.h"
#include "app/services/sync/sync_lotes.h"
#include "platform/core/background_threads.h"
#include "platform/core/double_text.h"
#include "platform/core/json_splitter.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"

namespace {

void logPullCatalogos(const QString &texto)
{
    qDebug().noquote() << QStringLiteral("[SyncService] ") + texto;
}

const Json &listaRequerida(const Json &respuesta, const char *clave)
{
    const auto it = respuesta.is_object() ? respuesta.find(clave) : respuesta.end();
    if (!respuesta.is_object() || it == respuesta.end() || !it->is_array())
        throw JsonTypeError(std::string("pull answer: \"") + clave + "\" is not a list");
    return *it;
}

void guardarSucursales(store::Database &db, const Json &lista)
{
    db.writeTxn([&] {
        for (const Json &elemento : lista) {
            if (!elemento.is_object())
                throw JsonTypeError("branch is not an object");
            synclotes::guardarSiLibre(db, Branch::fromJson(elemento),
                                      &synclotes::protegidoSalvoSincronizado);
        }
    });
}

void guardarCajas(store::Database &db, const Json &lista)
{
    // The server never opens or closes a turn here: the stored register keeps its own.
    const std::function<void(const std::optional<CashRegister> &, CashRegister &)> conservarTurno =
        [](const std::optional<CashRegister> &guardada, CashRegister &caja) {
            caja.currentCutId =
                guardada && guardada->currentCutId ? guardada->currentCutId : std::nullopt;
            caja.syncStatus = synclotes::kSincronizado;
            caja.lastSyncError.reset();
        };
    db.writeTxn([&] {
        for (const Json &elemento : lista) {
            if (!elemento.is_object())
                throw JsonTypeError("register is not an object");
            const CashRegister recibida = CashRegister::fromJson(elemento);
            CashRegister caja;
            caja.uid = recibida.uid;
            caja.name = recibida.name;
            caja.branchId = recibida.branchId;
            caja.isActive = recibida.isActive;
            synclotes::guardarSiLibre(db, std::move(caja), &synclotes::protegidoSalvoSincronizado,
                                      conservarTurno);
        }
    });
}

// A catalogue element stored under its uid unless the stored one is "pendiente"; no uid: skipped.
template <class T>
void guardarCatalogo(store::Database &db, const Json &lista, T (*leer)(const Json &))
{
    for (const Json &elemento : lista) {
        if (!synclotes::uidDeElemento(elemento, false))
            continue;
        synclotes::guardarSiLibre(db, leer(elemento), &synclotes::protegidoSiPendiente);
    }
}

Category leerCategoria(const Json &elemento)
{
    Category categoria;
    categoria.uid = idText(json::requiredText(elemento, {"uid"}), "uid");
    categoria.name = shownText(json::text(elemento, {"nombre"}).value_or(QString()));
    categoria.syncStatus = synclotes::kSincronizado;
    return categoria;
}

void guardarAlmacenes(store::Database &db, const Json &lista)
{
    // A warehouse the server places in no branch keeps its stored branch; a new one goes to the
    // branch only when the store holds just one, since with several any choice would be a guess
    // that shows its stock under the wrong branch.
    std::optional<QString> unicaSucursal;
    {
        auto query = branchs(db).query();
        const std::vector<Branch> sucursales = query.limit(2).findAll();
        if (sucursales.size() == 1)
            unicaSucursal = sucursales.front().uid;
    }
    for (const Json &elemento : lista) {
        if (!synclotes::uidDeElemento(elemento, false))
            continue;
        const Json *sucursal = json::firstPresent(elemento, {"sucursal_uid"});
        std::optional<QString> sucursalUid;
        if (sucursal && !sucursal->is_null())
            sucursalUid = json::toQString(*sucursal);
        const std::function<void(const std::optional<Warehouse> &, Warehouse &)> ubicar =
            [&sucursalUid, &unicaSucursal](const std::optional<Warehouse> &guardado,
                                           Warehouse &almacen) {
                if (sucursalUid)
                    almacen.branchId = *sucursalUid;
                else if (guardado)
                    almacen.branchId = guardado->branchId;
                else
                    almacen.branchId = unicaSucursal.value_or(QString());
            };
        synclotes::guardarSiLibre(db, Warehouse::fromJson(elemento),
                                  &synclotes::protegidoSiPendiente, ubicar);
    }
}

// A decimal from a value's text form; `defecto` when it does not parse.
double decimalDePromocion(const Json *valor, const double defecto)
{
    if (!valor)
        return defecto;
    return parseDouble(json::textForm(*valor)).value_or(defecto);
}

Json copiaOr(const Json &elemento, const char *clave, Json defecto)
{
    const Json *valor = json::firstPresent(elemento, {clave});
    return valor && !valor->is_null() ? *valor : defecto;
}

// The local form of a server promotion.
Json formaLocalDePromocion(const Json &elemento, const QString &uid)
{
    static const std::map<std::string, std::string> kTipos = {
        {"precio_fijo", "fixedPrice"},
        {"porcentaje", "percentOff"},
        {"compra_x_paga_y", "buyXPayY"},
        {"compra_x_lleva_y", "buyXGetY"},
    };
    std::string tipo = "fixedPrice";
    if (const Json *valor = json::firstPresent(elemento, {"tipo"}); valor && valor->is_string()) {
        const auto it = kTipos.find(valor->get<std::string>());
        if (it != kTipos.end())
            tipo = it->second;
    }
    const Json *productos = json::firstPresent(elemento, {"presentaciones_uids", "productos_uids"});

    Json local = Json::object();
    local["id"] = json::fromQString(uid);
    local["name"] = copiaOr(elemento, "nombre", "");
    local["type"] = tipo;
    local["isEnabled"] = copiaOr(elemento, "es_activa", true);
    local["repeatsYearly"] = copiaOr(elemento, "repite_anualmente", false);
    local["startDate"] = copiaOr(elemento, "fecha_inicio", nullptr);
    local["endDate"] = copiaOr(elemento, "fecha_fin", nullptr);
    local["startTime"] = copiaOr(elemento, "hora_inicio", nullptr);
    local["endTime"] = copiaOr(elemento, "hora_fin", nullptr);
    local["weekdays"] = copiaOr(elemento, "dias_semana", Json::array());
    local["productIds"] = productos && !productos->is_null() ? *productos : Json::array();
    local["promotionalPrice"] =
        decimalDePromocion(json::firstPresent(elemento, {"precio_promocional"}), 0);
    local["percentOff"] =
        decimalDePromocion(json::firstPresent(elemento, {"porcentaje_descuento"}), 0);
    local["buyQuantity"] = copiaOr(elemento, "cantidad_compra", 0);
    local["payQuantity"] = copiaOr(elemento, "cantidad_paga", 0);
    local["giftProductId"] = copiaOr(elemento, "producto_regalo_uid", nullptr);
    local["giftQuantity"] = copiaOr(elemento, "cantidad_regalo", 1);
    local["giftDiscountPct"] =
        decimalDePromocion(json::firstPresent(elemento, {"descuento_regalo_pct"}), 100);
    return local;
}

struct ConteoProductos
{
    int creados = 0;
    int actualizados = 0;
};

// A pulled product and its presentations, read from its element.
struct ProductoRecibido
{
    Product producto;
    std::optional<std::vector<ProductPresentation>> presentaciones;
};

ProductoRecibido leerProducto(const Json &elemento, const QString &uid)
{
    ProductoRecibido recibido{Product::fromJson(elemento), std::nullopt};
    if (const Json *lista = json::firstPresent(elemento, {"presentaciones"});
        lista && !lista->is_null()) {
        if (!lista->is_array())
            throw JsonTypeError("product: \"presentaciones\" is not a list");
        recibido.presentaciones.emplace();
        recibido.presentaciones->reserve(lista->size());
        for (const Json &presentacion : *lista)
            recibido.presentaciones->push_back(ProductPresentation::fromJson(uid, presentacion));
    }
    return recibido;
}

// One batch in one write transaction, its stored products looked up inside it in one query: a
// stored one still "pendiente" keeps its local change. A uid met again in the batch is looked up
// alone, as its first product was written meanwhile.
void guardarLote(store::Database &db, std::vector<ProductoRecibido> &lote, ConteoProductos &conteo)
{
    if (lote.empty())
        return;
    LocalProductRepository repositorio(db);
    ConteoProductos delLote;
    db.writeTxn([&] {
        struct Guardado
        {
            qint64 id = 0;
            bool pendiente = false;
        };
        QHash<QString, Guardado> guardados;
        {
            QStringList uids;
            uids.reserve(qsizetype(lote.size()));
            for (const ProductoRecibido &recibido : lote)
                uids.append(recibido.producto.uid);
            auto query = products(db).query();
            for (const Product &producto : query.anyOf(u"uid", uids).findAll())
                guardados.insert(producto.uid,
                                 {producto.id, producto.syncStatus == synclotes::kPendiente});
        }
        QSet<QString> vistos;
        for (ProductoRecibido &recibido : lote) {
            Product &producto = recibido.producto;
            std::optional<Guardado> guardado;
            if (vistos.contains(producto.uid)) {
                if (const std::optional<Product> otro = repositorio.getProductByUid(producto.uid))
                    guardado = Guardado{otro->id, otro->syncStatus == synclotes::kPendiente};
            } else if (const auto it = guardados.constFind(producto.uid);
                       it != guardados.constEnd()) {
                guardado = *it;
            }
            vistos.insert(producto.uid);
            if (guardado && guardado->pendiente)
                continue;
            producto.id = guardado ? guardado->id : store::kAutoIncrement;
            repositorio.saveProduct(producto);
            ++(guardado ? delLote.actualizados : delLote.creados);
            if (recibido.presentaciones)
                repositorio.replacePresentationsForProduct(producto.uid, *recibido.presentaciones);
        }
    });
    conteo.creados += delLote.creados;
    conteo.actualizados += delLote.actualizados;
    lote.clear();
}

// A few hundred products per commit: a first pull of a whole catalogue is not one fsync per
// product, nor a thousand, and a failure keeps every batch committed before it.
constexpr std::size_t kProductosPorLote = 250;

struct ProductosGuardados
{
    Json resto;
    ConteoProductos conteo;
    std::vector<store::CollectionChange> cambios;
    std::exception_ptr error;
};

using LoteDeProductos = std::vector<ProductoRecibido>;

// How many read batches may wait for the store: the reading runs ahead by this much at most.
constexpr std::size_t kLotesEnEspera = 16;

struct ProductosLeidos
{
    Json resto;
    std::exception_ptr error;
};

// Reads the answer's pieces as they arrive and hands the products over in batches, in the
// answer's order. An answer that turns out not to be JSON hands nothing over after its last full
// batch and answers an empty rest, as a whole read would have taken it for one without products
// or cursor; an interrupted one hands nothing more over at all. However the reading stops, the
// pieces still arriving are refused from then on: what a reader stopped early (an answer too big
// or broken, a store that failed) will not take is not held in memory until the answer ends.
ProductosLeidos leerProductosRecibidos(EnCamino<QByteArray> &cuerpo,
                                       EnCamino<LoteDeProductos> &lotes)
{
    ProductosLeidos salida;
    LoteDeProductos lote;
    bool enElemento = false;
    try {
        json::Splitter lector(json::limits::serverAnswer, "productos", [&](Json &&elemento) {
            enElemento = true;
            if (const std::optional<QString> uid = synclotes::uidDeElemento(elemento, false)) {
                lote.push_back(leerProducto(elemento, *uid));
                // A refused batch: the store gave up, so reading on is of no use.
                if (lote.size() >= kProductosPorLote && !lotes.poner(std::exchange(lote, {})))
                    throw CaminoInterrumpido();
            }
            enElemento = false;
        });
        try {
            while (const std::optional<QByteArray> pieza = cuerpo.tomar())
                lector.feed(*pieza);
            salida.resto = lector.finish();
        } catch (const JsonTypeError &) {
            if (enElemento)
                throw;
            // A broken answer: what its last batch held is not stored.
            lote.clear();
            salida.resto = Json::object();
        }
        if (!salida.resto.is_object())
            salida.resto = Json::object();
    } catch (const CaminoInterrumpido &) {
        cuerpo.interrumpir();
        salida.error = std::current_exception();
        lotes.interrumpir();
        return salida;
    } catch (...) {
        // The elements read before the failing one are stored, as they would have been one
        // by one.
        salida.error = std::current_exception();
    }
    cuerpo.interrumpir();
    if (!lote.empty())
        lotes.poner(std::move(lote));
    lotes.terminar();
    return salida;
}

// On a worker, with its own connection: stores the batches while another thread reads them from
// the answer as it arrives, so that reading and storing overlap.
ProductosGuardados
guardarProductosRecibidos(const QString &carpeta, const QString &nombre,
                          const std::vector<const store::CollectionSchema *> &esquemas,
                          const std::shared_ptr<EnCamino<QByteArray>> &cuerpo)
{
    ProductosGuardados salida;
    EnCamino<LoteDeProductos> lotes(kLotesEnEspera);
    ProductosLeidos leidos;
    hilo_del_pull::nombrarHilo();
    std::thread lector([&] {
        hilo_del_pull::nombrarHilo();
        leidos = leerProductosRecibidos(*cuerpo, lotes);
    });
    try {
        const std::unique_ptr<store::Database> db =
            store::Database::open(carpeta, nombre, esquemas);
        QObject::connect(db.get(), &store::Database::recordsChanged,
                         [&salida](const store::CollectionChange &cambio) {
                             store::gatherChange(salida.cambios, cambio);
                         });
        // Each batch's commit need not wait for the disk: a power cut loses only batches that
        // the next pull fetches again, since the cursor moves only once they are all synced here.
        db->setCommitsWaitForDisk(false);
        while (std::optional<LoteDeProductos> lote = lotes.tomar())
            guardarLote(*db, *lote, salida.conteo);
        db->syncCommits();
    } catch (const CaminoInterrumpido &) {
        // The reader's own error tells why.
    } catch (...) {
        salida.error = std::current_exception();
        lotes.interrumpir();
    }
    lector.join();
    salida.resto = std::move(leidos.resto);
    if (!salida.error)
        salida.error = leidos.error;
    return salida;
}

// Stops the worker's reading when the pull ends or is dropped before the answer is complete.
struct InterrumpirAlSalir
{
    ~InterrumpirAlSalir() { camino->interrumpir(); }
    std::shared_ptr<EnCamino<QByteArray>> camino;
};

} // namespace

QCoro::Task<void> SyncService::_pullSucursales()
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura = m_api.get(QStringLiteral("/api/sucursales/sync/pull/"));
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        const Json &lista = listaRequerida(respuesta, "sucursales");
        logPullCatalogos(QStringLiteral("Pull sucursales: %1 recibidas").arg(lista.size()));
        guardarSucursales(db, lista);
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(QStringLiteral("sucursales"), synclotes::textoDe(e), false);
    }
}

QCoro::Task<void> SyncService::_pullCajas(std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura =
            m_api.get(QStringLiteral("/api/ventas/cajas/pull/"), consultaDesde(cursor));
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        guardarCajas(db, listaRequerida(respuesta, "cajas"));
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(QStringLiteral("cajas"), synclotes::textoDe(e), false);
    }
}

QCoro::Task<void> SyncService::_pullCatalogos(std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        QCoro::Task<Json> lectura =
            m_api.get(QStringLiteral("/api/inventario/catalogos/"), consultaDesde(cursor));
        const Json respuesta = co_await lectura;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        _registrarCursorServidor(respuesta);
        QStringList claves;
        if (respuesta.is_object()) {
            for (const auto &[clave, valor] : respuesta.items())
                claves.append(QString::fromStdString(clave));
        }
        logPullCatalogos(QStringLiteral("Pull catálogos: ") + claves.join(QStringLiteral(", ")));

        guardarAlmacenes(db, synclotes::listaDe(respuesta, "almacenes"));
        guardarCatalogo<Tax>(db, synclotes::listaDe(respuesta, "impuestos"), &Tax::fromJson);
        guardarCatalogo<Supplier>(db, synclotes::listaDe(respuesta, "proveedores"),
                                  &Supplier::fromJson);
        guardarCatalogo<PriceList>(db, synclotes::listaDe(respuesta, "listas_precios"),
                                   &PriceList::fromJson);
        _guardarPromociones(synclotes::listaDe(respuesta, "promociones"));
        guardarCatalogo<Category>(db, synclotes::listaDe(respuesta, "categorias"), &leerCategoria);
        guardarCatalogo<UnidadMedida>(db, synclotes::listaDe(respuesta, "unidades_medida"),
                                      &UnidadMedida::fromJson);
        guardarCatalogo<Doctor>(db, synclotes::listaDe(respuesta, "medicos"), &Doctor::fromJson);
        // The screens read the catalogs from the business state: it reads them again (a new
        // device has none until this pull), without the loading flag, so the page on screen
        // (a sale half made) is not replaced by the loader.
        emit negocioCambio();
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(QStringLiteral("catálogos"), synclotes::textoDe(e));
    }
}

void SyncService::_guardarPromociones(const Json &promociones)
{
    if (promociones.empty())
        return;

    // Stored ones first, in their order; an unreadable stored list keeps what was read of it.
    std::vector<std::pair<QString, Promotion>> mapa;
    const auto poner = [&mapa](const QString &id, Promotion promocion) {
        const auto it = std::find_if(mapa.begin(), mapa.end(),
                                     [&id](const auto &entrada) { return entrada.first == id; });
        if (it != mapa.end())
            it->second = std::move(promocion);
        else
            mapa.emplace_back(id, std::move(promocion));
    };
    const std::optional<QString> guardado = m_preferences.getString(companykeys::kPromotionsConfig);
    if (guardado && !guardado->isEmpty()) {
        try {
            const Json lista = json::parse(*guardado);
            if (lista.is_array()) {
                for (const Json &elemento : lista) {
                    Promotion promocion = Promotion::fromJson(elemento);
                    const QString id = promocion.id;
                    poner(id, std::move(promocion));
                }
            }
        } catch (const std::exception &) {
        }
    }

    for (const Json &elemento : promociones) {
        const std::optional<QString> uid = synclotes::uidDeElemento(elemento, false);
        if (!uid)
            continue;
        poner(*uid, Promotion::fromJson(formaLocalDePromocion(elemento, *uid)));
    }

    Json salida = Json::array();
    for (const auto &[id, promocion] : mapa)
        salida.push_back(promocion.toJson());
    m_preferences.setString(companykeys::kPromotionsConfig, json::dump(salida));
    emit promocionesCambiaron();
}

QCoro::Task<void> SyncService::_pullProductos(std::optional<QString> cursor)
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        // A first pull of a whole catalogue is one answer of about 100 MB: a worker reads and
        // stores it while it arrives, element by element, never as one tree nor one buffer.
        const auto camino = std::make_shared<EnCamino<QByteArray>>();
        const InterrumpirAlSalir alSalir{camino};
        if (m_disposed)
            camino->interrumpir();
        std::erase_if(m_caminos, [](const auto &abierto) { return abierto.expired(); });
        m_caminos.push_back(camino);
        QFuture<ProductosGuardados> trabajo =
            QtConcurrent::run(background_threads::waitedPool(), &guardarProductosRecibidos,
                              QFileInfo(db.path()).absolutePath(), db.name(), db.schemas(), camino);
        std::exception_ptr fallo;
        try {
            const store::Database *base = &db;
            const int sesion = m_api.sesion();
            // Pieces for a store or a login that changed meanwhile are not stored.
            QCoro::Task<void> lectura = m_api.recibirCuerpo(
                QStringLiteral("/api/inventario/sync/pull/"), consultaDesde(cursor),
                // A refused piece, or the worker's end, ends the exchange: once the worker
                // stopped reading, the rest of the answer would only be downloaded to be dropped.
                [self, camino, base, sesion](QByteArray pieza) {
                    if (self && self->m_localStore.store() == base &&
                        self->m_api.sesion() == sesion)
                        return camino->poner(std::move(pieza));
                    camino->interrumpir();
                    return false;
                },
                QFuture<void>(trabajo));
            co_await lectura;
            camino->terminar();
        } catch (...) {
            fallo = std::current_exception();
            camino->interrumpir();
        }
        const ProductosGuardados guardados = co_await trabajo;
        if (!self)
            co_return;
        if (m_localStore.store() == &db)
            db.announce(guardados.cambios);
        if (fallo)
            std::rethrow_exception(fallo);
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        if (guardados.error)
            std::rethrow_exception(guardados.error);
        _registrarCursorServidor(guardados.resto);
        (void)synclotes::listaDe(guardados.resto, "productos"); // a "productos" that is no list
        logPullCatalogos(QStringLiteral("Pull productos: %1 creados, %2 actualizados")
                             .arg(guardados.conteo.creados)
                             .arg(guardados.conteo.actualizados));
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePull(QStringLiteral("productos"), synclotes::textoDe(e));
    }
}
