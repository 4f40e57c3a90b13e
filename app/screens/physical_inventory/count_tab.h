#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app/providers/count_candidates.h"
#include "app/services/physical_inventory_api.h"
#include "platform/core/json.h"

class AppState;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class KitLabel;

// "Contar": one input field where a counter scans or types a code, a name, a quantity prefix
// ("3*7501…") or a correction ("+2", "-1"); every accepted input becomes one capture on the
// server. Shows the last capture with quick corrections and the counter's own recent captures
// with undo. Works online only; a failed input keeps its text for another try.
class CountTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountTab)

public:
    // What one capture asks for: a quantity and either a code or a presentation.
    struct Consulta
    {
        double cantidad = 1;
        std::optional<QString> codigo;
        std::optional<QString> presentacionUid;
    };
    struct Eleccion
    {
        double cantidad = 1;
        std::vector<Candidato> candidatos;
    };
    struct Ultima
    {
        double contadoTotal = 0;
        QString etiqueta;
        std::optional<QString> presentacionUid;
    };
    // What a failed input left behind.
    struct Fallo
    {
        QString texto;
        Consulta consulta;
        QString mensaje;
        bool reintentable = false;
        bool noEncontrado = false;
        // The ids of the user's captures known when it was sent; none when the list had not
        // loaded. A failed answer may still have been stored: what is new against these is
        // looked for before sending again.
        std::optional<QSet<QString>> conocidas;
    };

    // `onRevisar`: empty when the user may not review.
    CountTab(AppState &state, QString uid, int contados, std::function<void()> onCambio,
             std::function<void()> onRevisar = {}, QWidget *parent = nullptr);
    ~CountTab() override;

    // The detail screen's new count of counted products.
    void setContados(int contados);

    // Enter in the field: the first candidate of a pending choice, else the field's text.
    void submit();
    void _confirmar(const QString &texto);
    QCoro::Task<void> _enviar(Consulta consulta, QString texto);
    // "Reintentar": sends the card's request again unless the server already holds it.
    QCoro::Task<void> _reintentar(Fallo fallo);
    void _ajustarUltima(const QString &texto, double delta);
    void _elegir(const Candidato &candidato, double cantidad);
    bool _buscarPorNombre(const QString &query, double cantidad);
    std::optional<QString> _objetivo() const;
    QCoro::Task<void> _cargarCapturas();
    QCoro::Task<void> _deshacer(Json id);
    // Pull-to-refresh: the detail reloads, then the captures.
    QCoro::Task<void> refresh();

    // What the tab holds and shows (tests, the render tool).
    QLineEdit *field() const { return m_field; }
    const std::optional<Eleccion> &eleccion() const { return m_eleccion; }
    const std::optional<Ultima> &ultima() const { return m_ultima; }
    const std::optional<Fallo> &fallo() const { return m_fallo; }
    bool enviando() const { return m_enviando > 0; }
    const std::optional<std::vector<Json>> &capturas() const { return m_capturas; }
    const std::optional<QString> &errorCapturas() const { return m_errorCapturas; }
    int mostrar() const { return m_mostrar; }
    void setMostrar(int mostrar);
    bool deshaciendo() const { return m_deshaciendo; }
    QString contadosText() const;
    bool wide() const { return m_wide; }
    QWidget *captureColumn() const { return m_captureColumn; }
    QWidget *listColumn() const { return m_listColumn; }
    QWidget *choiceBox() const { return m_choice; }
    QWidget *cardBox() const { return m_card; }
    QWidget *lastBox() const { return m_last; }
    QWidget *listBody() const { return m_listBody; }
    QComboBox *showCombo() const { return m_showCombo; }
    QPushButton *reviewButton() const { return m_review; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildCaptureColumn();
    void buildListColumn();
    void placeColumns();
    void refreshChoice();
    void refreshCard();
    void refreshLast();
    void refreshList();
    void refreshAll();
    void setFallo(std::optional<Fallo> fallo);
    void startLoad();
    void focusField();
    QSet<QString> capturasConocidas() const;
    std::optional<QString> guardadaSinRespuesta(const Fallo &fallo,
                                                const std::vector<Json> &lista) const;

    AppState &m_state;
    PhysicalInventoryApi m_api;
    QString m_uid;
    int m_contados;
    std::function<void()> m_onCambio;
    std::function<void()> m_onRevisar;

    std::optional<Eleccion> m_eleccion;
    std::optional<Ultima> m_ultima;
    std::optional<Fallo> m_fallo;
    // Which card and choice the buttons on screen were made for: a second press of the same
    // button finds another (or none) and does nothing.
    int m_falloSerial = 0;
    int m_eleccionSerial = 0;
    int m_enviando = 0; // requests in flight
    // Ids of captures this tab saw accepted (answers, and lost answers found stored later).
    QSet<QString> m_aceptadas;
    std::optional<std::vector<Json>> m_capturas;
    std::optional<QString> m_errorCapturas;
    int m_mostrar = 10;
    bool m_deshaciendo = false;
    bool m_wide = true;

    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_captureColumn = nullptr;
    QWidget *m_listColumn = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_choice = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_last = nullptr;
    KitLabel *m_contadosLabel = nullptr;
    QWidget *m_listBody = nullptr;
    QComboBox *m_showCombo = nullptr;
    QPushButton *m_review = nullptr;
};
