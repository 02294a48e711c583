#pragma once
#include "ReportDefinition.h"
#include "VReportExport.h"
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <variant>
#include <vector>

namespace vreport {

// Prepared pages: positioned primitives, nothing of any output. Every
// coordinate and size is in points (1/72 inch) from the sheet's top-left
// corner; fonts are in points too.

struct VREPORT_EXPORT TextRun
{
    QRectF rect;
    QString text;
    TextFont font;
    QColor color = Qt::black;
    QColor background = Qt::transparent;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    // The typed value when the text is one field or variable holding a
    // number or a date (spreadsheet cells); invalid otherwise.
    QVariant value;
};

struct VREPORT_EXPORT LineRun
{
    QPointF from;
    QPointF to;
    double width = 1;
    QColor color = Qt::black;
};

struct VREPORT_EXPORT ShapeRun
{
    QRectF rect;
    ShapeKind shape = ShapeKind::Rectangle;
    double penWidth = 1;
    QColor penColor = Qt::black;
    QColor brush = Qt::transparent;
};

struct VREPORT_EXPORT ImageRun
{
    QRectF rect;   // where the picture goes, already fitted and centred
    QByteArray data;   // encoded PNG or JPEG bytes
    QByteArray format;   // "PNG" or "JPEG"
};

using Primitive = std::variant<TextRun, LineRun, ShapeRun, ImageRun>;

// One printed band on a page; its primitives are in page coordinates.
struct VREPORT_EXPORT PreparedBand
{
    QString name;
    BandKind kind = BandKind::MasterData;
    QRectF rect;
    std::vector<Primitive> items;
};

struct VREPORT_EXPORT PreparedPage
{
    QSizeF size;   // points
    std::vector<PreparedBand> bands;
};

struct VREPORT_EXPORT PreparedReport
{
    QString name;
    QString title;
    QDateTime preparedAt;
    QString company;   // whose report it is (the proposed file names say so); may be empty
    std::vector<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    // Every text of a page, in drawing order, one per line.
    QString pageText(int page) const;
};

// Points of one millimetre.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Our own prepared-report file: versioned binary (QDataStream).
VREPORT_EXPORT void savePreparedReport(const PreparedReport& report, QIODevice& device);
VREPORT_EXPORT void savePreparedReport(const PreparedReport& report, const QString& file);
// Throws Exception with a Spanish text when the file is no prepared report.
VREPORT_EXPORT PreparedReport loadPreparedReport(QIODevice& device);
VREPORT_EXPORT PreparedReport loadPreparedReport(const QString& file);

}   // namespace vreport
