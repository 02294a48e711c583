#pragma once
// The run that prepares a report, shared by the files that implement it;
// not part of the library's interface.
#include "ReportPreparer.h"
#include <QHash>
#include <QSet>

namespace vreport {

// Stands for the page count until the last page is known.
inline const QString kTotalPagesToken = QStringLiteral("\uE000TP\uE000");

struct PictureCache
{
    QByteArray source;
    QByteArray encoded;
    QByteArray format;
    QSize size;
};

class ReportRun
{
public:
    // Without a sink the run keeps every page and returns them; with one,
    // each finished page goes to the sink and the run returns none.
    ReportRun(const ReportDefinition& definition, const DataLinks& links, const QDateTime& at,
              PageSink* sink = nullptr);
    PreparedReport run();
    void begin(PageSink& sink) const { sink.begin(out_); }

    QString evaluate(const QString& expression, QVariant* single = nullptr);
    QVariant variable(const QString& name) const { return vars_.value(name); }
    void setVariable(const QString& name, const QVariant& value) { vars_.insert(name, value); }
    QString fieldText(const QString& link, const QString& field) const;
    QVariant fieldValue(const QString& link, const QString& field) const;
    int pageNumber() const { return page_; }
    int rowsPrinted(const QString& band) const { return printed_.value(band); }

private:
    enum class Place { Body, Top, Bottom };

    void checkDefinition() const;
    DataLink* linkNamed(const QString& name) const;
    DataLink* bandLink(const Band& band) const;
    const DataLink* fieldLink(const QString& link, const QString& field) const;
    QString resolve(const QString& inner, QVariant* typed);

    bool mastersEmpty() const;
    void walk(const Band& data);
    void walkChildren(const Band& master);
    void walkAround(BandKind kind, const Band& data, bool dataEmpty);
    bool printBand(const Band& band, Place place = Place::Body);
    void reprintHeaders(const Band& data);
    PreparedBand build(const Band& band, double y);
    void addPicture(PreparedBand& out, const Element& e, const QRectF& rect);
    void startPage();
    void finishPage();
    void handOverPages();

    const ReportDefinition& def_;
    const DataLinks& links_;
    const double k_;   // points per unit of the definition
    QSizeF pageSize_;
    QMarginsF margins_;
    double footerReserve_ = 0;
    double y_ = 0;
    double bottom_ = 0;
    bool pageHasBody_ = false;
    int page_ = 0;
    PreparedReport out_;   // the pages not yet handed to the sink
    PageSink* const sink_;
    QHash<QString, QVariant> vars_;
    QHash<QString, int> printed_;
    QSet<QString> blank_;
    QHash<QString, PictureCache> pictures_;   // by band and element name
    QString dateText_;
    QString timeText_;
    bool usesTotalPages_ = false;
};

}   // namespace vreport
