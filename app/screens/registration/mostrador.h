#pragma once

#include <array>
#include <optional>

#include <QPointF>
#include <QRectF>
#include <QWidget>

class SceneClock;
struct AppColors;
class QPainter;

// The shop counter of the creation scene, drawn in a 320 by 240 space scaled down to narrower
// widths: it assembles itself piece by piece as the phases advance. Each piece enters once,
// when its phase is first reached; the database, the cable and the screen loop while the
// company is being built. The clock gives the time of every frame; nothing moves by itself:
// tick() repaints what is moving and says whether anything still is.
class _Mostrador final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_Mostrador)

public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 240;

    enum Piece {
        cable,
        database,
        counter,
        monitor,
        scale,
        terminal,
        paper,
        printer,
        sign,
        headerDot,
        readyDot,
        check,
        drawer,
        pieceCount
    };

    _Mostrador(SceneClock &clock, QWidget *parent = nullptr);

    // The scene's phase, whether the company is being built (the loops run) and whether
    // animations are off (everything shown still). Pieces of a phase first reached enter now.
    void setState(int phase, bool building, bool still);
    // Repaints the moving pieces; false once nothing moves.
    bool tick();

    bool looping() const { return m_loopStart >= 0; }
    bool pieceShown(Piece piece) const { return m_shownAt[piece] >= 0; }
    // A point of the drawing space in this widget's coordinates.
    QPointF toWidget(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scaleFactor() const;
    QRectF placeOf(Piece piece) const;
    // 0 to 1 (more while overshooting) from when `piece` entered; 1 when still.
    double entry(Piece piece, qint64 now, double durationMs) const;
    double loopValue(qint64 now, double periodMs) const;

    void paintCable(QPainter &p, const AppColors &c, qint64 now) const;
    void paintDatabase(QPainter &p, const AppColors &c, qint64 now) const;
    void paintCounter(QPainter &p, const AppColors &c, qint64 now) const;
    void paintMonitor(QPainter &p, const AppColors &c, qint64 now) const;
    void paintScreen(QPainter &p, const AppColors &c, qint64 now, const QRectF &box) const;
    void paintScale(QPainter &p, const AppColors &c) const;
    void paintTerminal(QPainter &p, const AppColors &c) const;
    void paintPaper(QPainter &p, const AppColors &c, qint64 now) const;
    void paintPrinter(QPainter &p, const AppColors &c) const;
    void paintSign(QPainter &p, const AppColors &c) const;
    // Applies the fall-in effect of `piece` (offset `drop`) around its place; false when it
    // is not shown yet.
    bool enterFalling(QPainter &p, Piece piece, double drop, qint64 now) const;

    SceneClock &m_clock;
    int m_phase = -1;
    bool m_building = false;
    bool m_still = false;
    std::array<qint64, pieceCount> m_shownAt{};
    std::array<bool, pieceCount> m_settled{};
    qint64 m_loopStart = -1;
    bool m_loopSettled = true;
};

// The confetti of the finished phase: 56 pieces bursting from one point of the drawing over
// 3.6 s. It covers the whole scene and takes no touches.
class _Confeti final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_Confeti)

public:
    static constexpr int kPieces = 56;
    static constexpr double kDurationMs = 3600;

    _Confeti(SceneClock &clock, QWidget *parent = nullptr);

    // Starts the burst at `origin` (this widget's coordinates) with the drawing's scale.
    void burst(const QPointF &origin, double scale);
    void setOrigin(const QPointF &origin, double scale);
    bool tick();
    bool bursting() const { return m_start >= 0 && !m_done; }

    // Where piece `i` is `seconds` after the burst, and how: none while it is not drawn.
    struct Flake
    {
        QPointF place;
        double scale = 1;
        double opacity = 1;
        double turnDegrees = 0;
    };
    static std::optional<Flake> flake(int i, double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SceneClock &m_clock;
    qint64 m_start = -1;
    bool m_done = false;
    QPointF m_origin;
    double m_scale = 1;
};
