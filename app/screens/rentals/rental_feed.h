#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include "app/models/rental.h"
#include "app/services/rental_api.h"

class ApiService;
class QPushButton;
class QVBoxLayout;
class RentalTile;
class RentalVacioBox;

// A list that scrolls and refreshes when it is pulled down past its top by 100 px (a drag, or
// the wheel turned on at the top), or on F5; the indicator shows until the refresh ends.
class RentalRefreshArea final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalRefreshArea)

public:
    explicit RentalRefreshArea(std::function<QCoro::Task<void>()> onRefresh,
                               QWidget *parent = nullptr);
    bool refreshing() const { return m_refreshing; }
    // Runs the refresh as a pull does.
    QCoro::Task<void> pull();

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<QCoro::Task<void>()> m_onRefresh;
    bool m_refreshing = false;
    double m_pulled = 0;
    std::optional<QPoint> m_pressAt;
    QWidget *m_indicator;
};

// One tab's paged list: its sections (a filter and an optional heading) loaded together, page
// 1 first, and "Cargar más" under a section that has more. Loads again when its branch, search
// or version change; an answer older than the latest load is dropped.
class RentalFeed final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalFeed)

public:
    struct Seccion
    {
        QString filtro;
        std::optional<QString> titulo;
    };
    struct Pagina
    {
        std::vector<Rental> items;
        qint64 total = 0;
        int pagina = 1;
    };

    RentalFeed(ApiService &api, QList<Seccion> secciones, std::function<void(QString)> onAbrir,
               QWidget *parent = nullptr);

    // New inputs; a change of any loads page 1 of every section again.
    void setParams(const QString &sucursalUid, const QString &busqueda, int version);

    QCoro::Task<void> _cargar();
    QCoro::Task<void> _cargarMas(int seccion);

    bool cargando() const { return m_cargando; }
    int cargandoMas() const { return m_cargandoMas; }
    const std::vector<Pagina> &paginas() const { return m_paginas; }
    // Loads started so far (tests).
    int loads() const { return m_generation; }
    RentalRefreshArea *area() const { return m_area; }
    // What each section shows, in order: its heading (empty without), its tiles, its empty box
    // and its "Cargar más" button (null when absent).
    struct Vista
    {
        QString heading;
        QList<RentalTile *> tiles;
        RentalVacioBox *vacio = nullptr;
        QPushButton *cargarMas = nullptr;
    };
    QList<Vista> vistas() const { return m_vistas; }
    bool loaderShown() const { return m_loaderShown; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    RentalApi m_api;
    QList<Seccion> m_secciones;
    std::function<void(QString)> m_onAbrir;
    QString m_sucursal;
    QString m_busqueda;
    std::optional<int> m_version;
    std::vector<Pagina> m_paginas;
    bool m_cargando = true;
    int m_cargandoMas = -1;
    int m_generation = 0;
    RentalRefreshArea *m_area;
    QVBoxLayout *m_column;
    QList<Vista> m_vistas;
    bool m_loaderShown = false;
};
