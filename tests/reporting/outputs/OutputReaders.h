#pragma once
#include "PreparedReport.h"
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Reading exported files back, the way a user's program would see them.

// One entry of a zip file (unzip -p); empty when it is not there.
QByteArray unzipEntry(const QString& zipFile, const QString& entry);
QStringList zipEntries(const QString& zipFile);

// The cells of one worksheet of an .xlsx.
struct XlsxCell
{
    QString type;   // the cell's t attribute: "s" shared string, "" number
    QString text;   // the shared string, or the number as written
};

struct XlsxSheet
{
    QMap<QString, XlsxCell> cells;   // "B3" → cell
    QMap<int, double> rowHeights;   // 1-based row → points
    QList<int> breaks;   // rows a page break follows (brk id)
    QStringList merges;   // "A1:C1"
    QString xml;

    // The first cell (row order) holding the text; empty when none.
    QString find(const QString& text) const;
};

XlsxSheet readXlsxSheet(const QString& file, int sheet = 1);

// The plain text of an RTF document by destination: "" for the body,
// "header" and "footer"; groups of fonts, colours, information and
// pictures give no text. A paragraph or line end gives "\n".
struct RtfTexts
{
    QMap<QString, QString> byDestination;
    bool balanced = true;   // braces close as they open
};
RtfTexts readRtf(const QByteArray& rtf);

// A hand-made page: texts, lines and pictures in points.
vreport::TextRun textRun(const QString& text, const QRectF& rect, bool bold = false);
QByteArray pngBytes(int width, int height, Qt::GlobalColor colour = Qt::blue);
