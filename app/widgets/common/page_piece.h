#pragma once

#include <QWidget>

// A piece of a page that paints the page's plain background under what it holds (behind the
// rounded corners of a card): opaque and static, so that the page growing or shrinking around
// it (a band coming or going at its foot) paints only what that uncovers, not the piece again.
class PagePiece : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePiece)

public:
    explicit PagePiece(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
