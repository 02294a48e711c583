#pragma once
#include <QHash>
#include <QList>
#include <QString>

// A stored row as the change history spells values: column name (upper
// case) to its text.
using TextRow = QHash<QString, QString>;

// One line of the change history: one field of one insert ('I'), modify
// ('M') or delete ('E') of the record whose key it names.
struct HistoryEntry
{
    qint64 number = 0;
    double time = 0;   // TDateTime
    QChar operation;
    QString key;   // "COD_EMPR=2;INF_ANOS=0;..." as the record stood after the change
    QString field;
    QString before;
    QString after;
};

// The rows as they stood at `moment`: today's rows with every change made
// at or after it undone, newest first (the history must come newest first).
// A modify names the record by its key after the change, so one change's
// fields are undone together before the key is read again. A record the
// history does not know (one loaded before it was kept) stands as it is.
QList<TextRow> rowsAsOf(QList<TextRow> now, const QList<HistoryEntry>& newestFirst, double moment);

// Whether the row's values are those of the key text (numbers compared as numbers).
bool rowHasKey(const TextRow& row, const QString& key);
