/*
 * Turns the rows of the ranges dataset into range rectangles and merges the signals of both
 * datasets into one, changed. Nothing is cached: each call reads the datasets as they are, so a
 * view has to ask again after changed. An id is a row position at the time of the call and may
 * name another row after an insert or delete.
 */
#include "RangeTableSource.h"
#include "Fields.h"
#include "SClientDataSet.h"

RangeTableSource::RangeTableSource(SClientDataSet* ranges, SClientDataSet* types, QObject* parent)
    : QObject(parent), ranges_(ranges), types_(types)
{
    // Two loops, because the signals in one braced list must have the same signature; changed
    // takes no arguments, so theirs are dropped.
    for (auto signal : {&SClientDataSet::rowsReset, &SClientDataSet::rowsAppended})
        connect(ranges, signal, this, &RangeTableSource::changed);
    for (auto signal : {&SClientDataSet::rowInserted, &SClientDataSet::rowRemoved, &SClientDataSet::rowChanged})
        connect(ranges, signal, this, &RangeTableSource::changed);
    // A field typed into the edited record changes the picture before the post.
    connect(ranges, &SClientDataSet::dataChanged, this, &RangeTableSource::changed);
    connect(ranges, &SClientDataSet::stateChanged, this, &RangeTableSource::changed);
    // The types dataset may be null; typeNames then returns an empty map.
    if (types)
        connect(types, &SClientDataSet::rowsReset, this, &RangeTableSource::changed);
}

int RangeTableSource::column(const char* name) const
{
    const TField* f = ranges_->FindField(QLatin1String(name));
    // -1 stands for a field the dataset does not have.
    return f ? f->Index() : -1;
}

QList<ranges::IndemnityRange> RangeTableSource::table() const
{
    QList<ranges::IndemnityRange> out;
    if (!ranges_ || !ranges_->active())
        return out;
    const int infAnos = column("INF_ANOS"), supAnos = column("SUP_ANOS"), infSmlv = column("INF_SMLV"),
              supSmlv = column("SUP_SMLV"), codRang = column("COD_RANG"), ranFech = column("RAN_FECH");
    const int rows = ranges_->rowCount();
    out.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QVariant b[4] = {ranges_->valueAt(row, infAnos), ranges_->valueAt(row, supAnos),
                               ranges_->valueAt(row, infSmlv), ranges_->valueAt(row, supSmlv)};
        // A skipped row still uses up its number: of three rows with the second unfinished, the
        // ids are 1 and 3, and rowOf leads back to rows 0 and 2.
        if (b[0].isNull() || b[1].isNull() || b[2].isNull() || b[3].isNull())
            continue;
        ranges::IndemnityRange r;
        r.id = row + 1;
        r.years = {b[0].toDouble(), b[1].toDouble()};
        r.smlv = {b[2].toDouble(), b[3].toDouble()};
        // A null type or date rule becomes 0 here.
        r.type = ranges_->valueAt(row, codRang).toInt();
        r.dateRule = ranges_->valueAt(row, ranFech).toInt();
        out << r;
    }
    return out;
}

QHash<int, QString> RangeTableSource::typeNames() const
{
    QHash<int, QString> names;
    if (!types_ || !types_->active())
        return names;
    const TField* code = types_->FindField(QStringLiteral("cod_tind"));
    const TField* name = types_->FindField(QStringLiteral("nom_tind"));
    if (!code || !name)
        return names;
    // If a code occurs twice, the later row's name replaces the earlier one.
    for (int row = 0; row < types_->rowCount(); ++row)
        names.insert(types_->valueAt(row, code->Index()).toInt(),
                     types_->valueAt(row, name->Index()).toString().trimmed());
    return names;
}

QString RangeTableSource::dateRuleText(int row) const
{
    const int ranFech = column("RAN_FECH");
    return ranges_ && ranFech >= 0 ? ranges_->textAt(row, ranFech) : QString();
}

void RangeTableSource::selectRow(int row) const
{
    // A row outside the table, such as one from an outdated id, is ignored.
    if (ranges_ && row >= 0 && row < ranges_->rowCount())
        ranges_->setCurrentRow(row);
}
