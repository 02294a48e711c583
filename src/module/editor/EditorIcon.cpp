/*
 * Paints the editor's 48 by 48 icon in code, on first request, and hands out that same icon
 * afterwards.
 */
#include "EditorIcon.h"
#include <QImage>
#include <QPainter>

namespace {

QImage drawEditorIcon()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage starts with uninitialised pixels; the corners outside the rounded square would
    // show them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor teal(31, 111, 139);
    p.setPen(Qt::NoPen);
    p.setBrush(teal);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

    // The parameter sheet with its lines.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9, 7, 24, 33), 3, 3);
    p.setBrush(teal);
    // The last line is shorter to clear the seal: it ends at x = 13 + 11 = 24, and the seal's
    // circle begins at 34 - 9.5 = 24.5.
    for (int y : {13, 19, 25})
        p.drawRect(QRectF(13, y, y == 25 ? 11 : 16, 2.5));

    // The percentage seal.
    const QColor gold(242, 177, 52);
    const QColor brown(138, 90, 0);
    p.setBrush(gold);
    p.setPen(QPen(brown, 1));
    p.drawEllipse(QPointF(34, 34), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(brown);
    p.drawEllipse(QPointF(30.5, 30.5), 2, 2);
    p.drawEllipse(QPointF(37.5, 37.5), 2, 2);
    p.setPen(QPen(brown, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 39), QPointF(38, 29));
    return image;
}

}   // namespace

QIcon editorIcon()
{
    // QPixmap needs a running QGuiApplication, so the first call must come after it is created.
    static const QIcon icon = [] {
        QIcon i;
        i.addPixmap(QPixmap::fromImage(drawEditorIcon()));
        return i;
    }();
    return icon;
}
