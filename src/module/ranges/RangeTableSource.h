#pragma once
#include "IndemnityRange.h"
#include <QHash>
#include <QObject>
#include <QPointer>

#include "SClientDataSet.h"

// The range table as the grid shows it, for the geometry: one rectangle per
// grid row whose four bounds are filled (a range being typed counts as soon
// as they are), named by its grid row. Announces every change of the rows,
// so that views follow inserts, edits and deletes as they happen.
class RangeTableSource : public QObject
{
    Q_OBJECT
public:
    // ranges: the ranges dataset (QryNmPdind); types: the indemnity types
    // (QryNmTinde), for the names.
    RangeTableSource(SClientDataSet* ranges, SClientDataSet* types, QObject* parent = nullptr);

    QList<ranges::IndemnityRange> table() const;
    // The grid row (0-based) of a range's id.
    static int rowOf(const ranges::IndemnityRange& r) { return r.id - 1; }
    // COD_RANG to nom_tind of the company's indemnity types.
    QHash<int, QString> typeNames() const;
    // The sentence of RAN_FECH of that row, as the grid shows it.
    QString dateRuleText(int row) const;
    // Moves the grid's current record to that row (posting a pending edit, as a click in the grid would).
    void selectRow(int row) const;

    SClientDataSet* dataSet() const { return ranges_; }

signals:
    void changed();

private:
    int column(const char* name) const;

    QPointer<SClientDataSet> ranges_;
    QPointer<SClientDataSet> types_;
};
