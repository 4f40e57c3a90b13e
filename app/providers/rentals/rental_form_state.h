#pragma once

#include <array>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>

#include "app/models/customer.h"
#include "app/models/rental.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

// What the rental contract screen holds about one contract: the texts as typed, the dates, the
// lines without the deposit line, the contract as the server last answered it, and the flags of
// the screen (loading, busy, edited, wizard step). Every edit goes through editar(), which marks
// the contract as edited and notifies once; aplicar() takes a server answer and clears the mark.
// The amounts come from what is typed, never from the server's figures.
class RentalFormState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalFormState)

public:
    enum class Campo { nombre, telefono, dias, deposito, direccion, notas };
    static constexpr int kCampos = 6;
    static constexpr int kUltimoPaso = 3;

    static inline const QString kSinSucursal = QStringLiteral("No hay una sucursal activa.");
    static inline const QString kDiasMinimos =
        QStringLiteral("Los días cobrados deben ser al menos 1.");
    static inline const QString kFinAntesDeInicio =
        QStringLiteral("La devolución debe ser después de la salida.");
    static inline const QString kFechasIlegibles =
        QStringLiteral("No se pudieron leer las fechas de este contrato. Vuelve a abrirlo antes "
                       "de guardarlo.");
    static inline const QString kImportesIlegibles =
        QStringLiteral("No se pudieron leer los importes de este contrato. Vuelve a abrirlo "
                       "antes de guardarlo.");
    static inline const QString kTextosRecortados =
        QStringLiteral("Algunos textos de este contrato son demasiado largos y se muestran "
                       "recortados: no se puede guardar desde aquí.");
    static inline const QString kImporteDemasiadoGrande =
        QStringLiteral("El total del contrato es demasiado grande. Revisa las cantidades y los "
                       "precios.");

    // A refusal to save: the message and whether it is an error (else a warning).
    struct Rechazo
    {
        QString mensaje;
        bool error = false;
    };

    explicit RentalFormState(QObject *parent = nullptr);

    // A new contract: its own uid and folio, from the next whole hour for one day, 1 day
    // charged, no deposit.
    void nueva(const DateTime &now);
    // An existing contract, loading until its answer is applied.
    void abrir(const QString &uid);

    const QString &texto(Campo campo) const { return m_textos[static_cast<size_t>(campo)]; }
    // A keystroke: an edit; in the days field it also stops the days following the dates.
    void escribir(Campo campo, const QString &text);

    const QString &uid() const { return m_uid; }
    const QString &folio() const { return m_folio; }
    const std::optional<Rental> &renta() const { return m_renta; }
    const std::optional<QString> &clienteUid() const { return m_clienteUid; }
    const DateTime &inicio() const { return m_inicio; }
    const DateTime &fin() const { return m_fin; }
    const std::vector<RentalLine> &lineas() const { return m_lineas; }
    bool cargando() const { return m_cargando; }
    bool errorCarga() const { return m_errorCarga; }
    bool ocupado() const { return m_ocupado; }
    bool sucio() const { return m_sucio; }
    bool diasManuales() const { return m_diasManuales; }
    bool editandoDias() const { return m_editandoDias; }
    int paso() const { return m_paso; }
    bool sinArticulos() const { return m_sinArticulos; }
    bool esNueva() const { return !m_renta.has_value(); }

    void setCargando(bool cargando);
    void setErrorCarga(bool error);
    void setOcupado(bool ocupado);

    // A server answer becomes the contract shown; edits are dropped.
    void aplicar(const Rental &renta);
    // Runs the change and marks the contract as edited, notifying once.
    void editar(const std::function<void()> &change);

    // Amounts, unrounded. A figure that overflows (a typed 1e308) reads 0 and cifrasFinitas()
    // turns false: never an infinite amount shown or sent.
    qint64 diasCobrados() const;
    double importe(const RentalLine &line) const;
    double subtotal() const;
    double depositoValor() const;
    double total() const;
    double pendiente() const;
    bool cifrasFinitas() const;

    bool editable() const;
    bool depositoCobrado() const;
    bool hayArticuloCobrado() const;

    // The wizard. pasoValido answers the warning that stops leaving the step, or none; on the
    // articles step it also raises or clears sinArticulos.
    void irAPaso(int paso);
    std::optional<QString> pasoValido(int paso);
    // The next step when the current one is valid; the warning otherwise.
    std::optional<QString> siguiente();
    // Steps 0 to 2 in order: the first invalid becomes the current step and its warning (empty
    // for the articles step) is answered; none when all pass.
    std::optional<QString> confirmar();

    // The whole contract as the server takes it, keys in their order; or why it cannot be
    // saved.
    std::variant<Json, Rechazo> cuerpo(const QString &sucursalUid) const;

    // Edit operations.
    void elegirCliente(const Customer &customer);
    void quitarCliente();
    void cambiarInicio(const DateTime &inicio);
    // False (nothing changes) when the return is not after the departure.
    bool cambiarFin(const DateTime &fin);
    void mostrarEditorDias();
    void diasPorFechas();
    // No line: a new charge of the amount (quantity 1 whatever is given). A line: that line
    // with the quantity, name and price given; nothing when it is no longer there.
    void guardarLinea(const std::optional<RentalLine> &line, const QString &nombre, double cantidad,
                      double precio);
    void quitarLinea(const QString &uid);
    // One more unit of the item: on its uncharged article line, else a new line.
    void sumarArticulo(const AvailabilityItem &item);

signals:
    void changed();

private:
    void recalcularDias();
    void notify();

    std::array<QString, kCampos> m_textos{};
    QString m_uid;
    QString m_folio;
    std::optional<Rental> m_renta;
    std::optional<QString> m_clienteUid;
    DateTime m_inicio;
    DateTime m_fin;
    std::vector<RentalLine> m_lineas;
    bool m_cargando = true;
    bool m_errorCarga = false;
    bool m_ocupado = false;
    bool m_sucio = false;
    bool m_diasManuales = false;
    bool m_editandoDias = false;
    int m_paso = 0;
    bool m_sinArticulos = false;
};
