// SyncService: the pushes of branches, registers, the seven catalogues and the products with
// their presentations and photos.

#include "app/services/sync/sync_service.h"

#include <exception>

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/branch_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/doctor_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/unidad_medida_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/services/sync/sync_lotes.h"
#include "app/utils/product_picture_source.h"

namespace {

const QString kPathCatalogosPush = QStringLiteral("/api/inventario/catalogos/push/");
const QString kPathProductosPush = QStringLiteral("/api/inventario/sync/push/");
// Longest side of an uploaded photo, in pixels. Smaller photos keep their size but are still
// encoded again.
constexpr int kLadoMaximoFoto = 800;

// The seven catalogues in the order of the request's keys.
struct CatalogoPush
{
    // Key of this catalogue in the request body, and also the key its sub-answer is looked up by.
    const char *clave;
    synclotes::Lote (*preparar)(store::Database &, qint64);
};

// Each instance works on a different model but has the same signature, which lets one table hold
// them all as plain function pointers.
template <class T> synclotes::Lote loteDeCatalogo(store::Database &db, const qint64 limite)
{
    return synclotes::lotePendiente<T>(db, limite);
}

const CatalogoPush kCatalogosPush[] = {
    {"almacenes", &loteDeCatalogo<Warehouse>},  {"impuestos", &loteDeCatalogo<Tax>},
    {"proveedores", &loteDeCatalogo<Supplier>}, {"listas_precios", &loteDeCatalogo<PriceList>},
    {"categorias", &loteDeCatalogo<Category>},  {"unidades_medida", &loteDeCatalogo<UnidadMedida>},
    {"medicos", &loteDeCatalogo<Doctor>},
};

// The length of an inline photo ("imagen" beginning "data:"), else 0.
qsizetype largoDeFotoEnLinea(const Json &producto)
{
    // The length covers the whole text, prefix and base64 included, because that is what travels
    // in the request. Base64 turns 3 bytes into 4 characters, so a 300 KB picture counts as about
    // 400 KB.
    const auto it = producto.find("imagen");
    if (it == producto.end() || !it->is_string())
        return 0;
    const std::string &imagen = it->get_ref<const std::string &>();
    // Searching backwards from position 0 can only match at the start, so a long photo text is not
    // scanned.
    return imagen.rfind("data:", 0) == 0 ? static_cast<qsizetype>(imagen.size()) : 0;
}

void agregarPresentaciones(store::Database &db, const QString &productUid, Json &producto)
{
    auto query = productPresentations(db).query();
    const std::vector<ProductPresentation> presentaciones =
        query.equalTo(u"productUid", productUid).findAll();
    // Without presentations the product is left as it was; no empty list is added.
    if (presentaciones.empty())
        return;
    Json lista = Json::array();
    for (const ProductPresentation &presentacion : presentaciones)
        lista.push_back(presentacion.toJson());
    producto["presentaciones"] = std::move(lista);
}

std::vector<Product> productosPendientes(store::Database &db)
{
    auto query = products(db).query();
    // Products beyond the limit are not touched and stay pending for a later run.
    return synclotes::soloPendientes(query).limit(SyncService::kLimitePorPaso).findAll();
}

} // namespace

// Not coroutines: the rows are built here and handed to the shared push.
QCoro::Task<void> SyncService::_pushSucursales()
{
    PasoPush paso;
    paso.path = QStringLiteral("/api/sucursales/sync/push/");
    paso.clave = "sucursales";
    paso.palabras = QStringLiteral("sucursales");
    paso.enListaDeErrores = false;
    paso.relanzar = true;
    // The query runs when _pushLote calls this, on the database it passes in; nothing is read
    // while the step is being described.
    paso.preparar = [](store::Database &db) {
        return synclotes::lotePendiente<Branch>(db, kLimitePorPaso);
    };
    return _pushLote(std::move(paso));
}

QCoro::Task<void> SyncService::_pushCajas()
{
    PasoPush paso;
    paso.path = QStringLiteral("/api/ventas/cajas/push/");
    paso.clave = "cajas";
    paso.palabras = QStringLiteral("cajas");
    paso.preparar = [](store::Database &db) {
        return synclotes::lotePendiente<CashRegister>(db, kLimitePorPaso);
    };
    return _pushLote(std::move(paso));
}

QCoro::Task<void> SyncService::_pushCatalogos()
{
    // The service can be destroyed while this coroutine is suspended. After each wait, self is
    // tested before any member is used, in the catch block too.
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        std::vector<synclotes::Lote> lotes;
        bool alguno = false;
        Json body = Json::object();
        for (const CatalogoPush &catalogo : kCatalogosPush) {
            // The limit applies to each catalogue separately, so one request can carry up to seven
            // times kLimitePorPaso rows.
            lotes.push_back(catalogo.preparar(db, kLimitePorPaso));
            alguno = alguno || !lotes.back().vacio();
            // The list is copied, not moved, because the batch is needed again to mark its rows.
            // An empty catalogue still sends its key with an empty list.
            body[catalogo.clave] = lotes.back().lista;
        }
        if (!alguno)
            co_return;

        QCoro::Task<Json> envio = _postSync(kPathCatalogosPush, std::move(body));
        const Json respuesta = co_await envio;
        if (!self)
            co_return;
        // Another database may have been opened during the wait. The reference taken before it is
        // compared with the current store before anything is written, so the answer for one
        // database never marks rows in another.
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);

        // One transaction for the seven: a bad sub-answer undoes every mark of the step.
        db.beginWrite();
        try {
            // Position i stands for the same catalogue in lotes and in kCatalogosPush, since the
            // first loop filled one in the order of the other. No wait happens between beginWrite
            // and commitWrite.
            for (std::size_t i = 0; i < lotes.size(); ++i) {
                const auto sub = respuesta.is_object() ? respuesta.find(kCatalogosPush[i].clave)
                                                       : respuesta.end();
                // A catalogue the answer leaves out or gives as null is skipped and its rows are
                // not marked. If the whole answer is not an object, this holds for all seven and
                // the transaction commits empty.
                if (!respuesta.is_object() || sub == respuesta.end() || sub->is_null())
                    continue;
                if (!sub->is_object())
                    throw JsonTypeError(std::string("push answer: \"") + kCatalogosPush[i].clave +
                                        "\" is not an object");
                // Checked before marking. If the third catalogue throws here, the marks already
                // made for the first two are rolled back as well.
                _pushConfirmado(*sub);
                lotes[i].marcar(db, *sub);
            }
            db.commitWrite();
        } catch (...) {
            db.rollbackWrite();
            // Thrown again so that the outer handler records the failure under this step.
            throw;
        }
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePaso(QStringLiteral("catálogos"), synclotes::textoDe(e));
    }
}

QCoro::Task<void> SyncService::_pushProductos()
{
    const QPointer<SyncService> self(this);
    try {
        store::Database &db = baseAbierta();
        const std::vector<Product> seleccion = productosPendientes(db);
        if (seleccion.empty())
            co_return;

        std::vector<Product> enviados;
        std::vector<std::string> textos;
        Json lote = Json::array();
        qsizetype totalFotos = 0;
        QStringList ilegibles;
        for (const Product &producto : seleccion) {
            Json forma = producto.toJson();
            // Taken before the photo and the presentations go in, and before forma is moved away.
            // It is the text of the stored record alone, and marcarTomados gets this one, not the
            // larger form that was sent.
            std::string texto = forma.dump();
            QCoro::Task<Json> conFoto = _conFotoSubible(std::move(forma), &ilegibles);
            Json saliente = co_await conFoto;
            if (!self)
                co_return;
            agregarPresentaciones(db, producto.uid, saliente);
            if (const qsizetype largo = largoDeFotoEnLinea(saliente); largo > 0) {
                totalFotos += largo;
                // The photo that passes the limit ends the batch, and its product waits with those
                // after it. With two photos of 0.6 times the limit, the second brings the total to
                // 1.2 and stays out. The first product always goes, even if its photo alone is
                // over the limit; otherwise it would block every later run.
                if (!enviados.empty() && totalFotos > kLimiteFotos)
                    break;
            }
            // The three lists grow together, so one index means the same product in all of them.
            enviados.push_back(producto);
            textos.push_back(std::move(texto));
            lote.push_back(std::move(saliente));
        }
        // Told once per run; the product goes with its photo's path, as one whose file is gone.
        if (!ilegibles.isEmpty()) {
            m_errores.append(QStringLiteral("push productos: no se pudo leer la foto de ") +
                             ilegibles.join(QStringLiteral(", ")) +
                             QStringLiteral("; se envió sin foto."));
        }

        Json body = Json::object();
        body["productos"] = std::move(lote);
        QCoro::Task<Json> envio = _postSync(kPathProductosPush, std::move(body));
        const Json respuesta = co_await envio;
        if (!self)
            co_return;
        if (m_localStore.store() != &db)
            throw ApiException(kInterrumpida, TipoError::solicitud);
        // Comes before the marking, so if it throws, no product of this batch is marked.
        _pushConfirmado(respuesta);
        synclotes::marcarTomados(db, enviados, textos, respuesta, &synclotes::uidDe<Product>);
    } catch (const std::exception &e) {
        if (self)
            registrarErrorDePaso(QStringLiteral("productos"), synclotes::textoDe(e));
    }
}

// Returns the product with its local photo turned into an inline "data:" text, or unchanged when
// there is nothing to convert. Failures here do not stop the push. The caller's ilegibles must
// outlive the wait.
QCoro::Task<Json> SyncService::_conFotoSubible(Json producto, QStringList *ilegibles)
{
    const auto it = producto.find("imagen");
    const QString imagen =
        it != producto.end() && it->is_string() ? json::toQString(*it).trimmed() : QString();
    // An empty, remote or already inline image needs no work; "http" also covers "https".
    if (imagen.isEmpty() || imagen.startsWith(QLatin1String("http")) ||
        imagen.startsWith(QLatin1String("data:")))
        co_return producto;
    // Only a photo this device's picker stored is read (the rule that shows product pictures);
    // a path from elsewhere (one that came from the server, or any other file) is sent as the
    // text it is.
    const ProductPictureSource foto = ProductPictureSource::of(imagen, m_carpetaImagenes);
    if (foto.kind != ProductPictureSource::Kind::file)
        co_return producto;

    QFile archivo(foto.location);
    QByteArray bytes;
    bool leido = archivo.open(QIODevice::ReadOnly);
    if (leido) {
        bytes = archivo.readAll();
        // readAll returns whatever it managed to read, so the error state is what tells a complete
        // file from one cut short.
        leido = archivo.error() == QFileDevice::NoError;
    }
    if (!leido) {
        // The user is told the product's name; the uid serves only when the name is missing or not
        // text.
        const auto nombre = producto.find("nombre");
        ilegibles->append(nombre != producto.end() && nombre->is_string()
                              ? json::toQString(*nombre)
                              : json::textForm(producto.value("uid", Json())));
        co_return producto;
    }

    // Decoding and scaling run on a pool thread, so the event loop keeps going. The task holds its
    // own reference to the bytes and uses no member of the service.
    QFuture<std::optional<QByteArray>> trabajo =
        QtConcurrent::run(&SyncService::reducirFoto, bytes);
    const std::optional<QByteArray> reducida = co_await trabajo;
    // Bytes that cannot be decoded or encoded again leave the path as it was, and the product is
    // not added to ilegibles.
    if (!reducida)
        co_return producto;
    // 137 is the first byte of every PNG, and reducirFoto writes only PNG or JPEG, so one byte
    // decides. The cast matters: where char is signed, that byte would read as -119 and never
    // match.
    const QString tipo = !reducida->isEmpty() && static_cast<unsigned char>(reducida->at(0)) == 137
                             ? QStringLiteral("png")
                             : QStringLiteral("jpeg");
    producto["imagen"] = (QStringLiteral("data:image/") + tipo + QStringLiteral(";base64,") +
                          QString::fromLatin1(reducida->toBase64()))
                             .toStdString();
    co_return producto;
}

std::optional<QByteArray> SyncService::reducirFoto(const QByteArray &bytes)
{
    QBuffer entrada;
    // The data has to be set before the buffer is opened; QBuffer ignores setData on an open one.
    entrada.setData(bytes);
    entrada.open(QIODevice::ReadOnly);
    QImageReader lector(&entrada);
    // Applies the rotation stored in the photo's metadata to the pixels, so the sides compared
    // below are those of the upright picture.
    lector.setAutoTransform(true);
    QImage imagen = lector.read();
    if (imagen.isNull())
        return std::nullopt;

    // Only shrinks, and keeps the proportions: 4000x3000 becomes 800x600, 3000x4000 becomes
    // 600x800, and 640x480 stays as it is.
    if (std::max(imagen.width(), imagen.height()) > kLadoMaximoFoto) {
        imagen = imagen.width() >= imagen.height()
                     ? imagen.scaledToWidth(kLadoMaximoFoto, Qt::SmoothTransformation)
                     : imagen.scaledToHeight(kLadoMaximoFoto, Qt::SmoothTransformation);
    }

    QByteArray salida;
    QBuffer destino(&salida);
    destino.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so pictures with an alpha channel are written as PNG.
    const bool conAlfa = imagen.hasAlphaChannel();
    QImageWriter escritor(&destino, conAlfa ? "png" : "jpeg");
    if (conAlfa)
        escritor.setCompression(6);
    else
        escritor.setQuality(85);
    // For JPEG, palette or greyscale pictures are first turned into plain RGB. A failed write
    // gives the same empty result as an unreadable picture.
    if (!escritor.write(conAlfa ? imagen : imagen.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return salida;
}
