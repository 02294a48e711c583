/*
 * Rebuilds the rows of a table as they stood before a moment by undoing its history on a copy,
 * newest change first. Lines of history are grouped into changes, and each is reverted on the row
 * its key finds.
 */
#include "TableAtDate.h"
#include <QStringList>

namespace {

bool sameValue(const QString& a, const QString& b)
{
    // Equal text is enough; otherwise both must be numbers, so "1.50" matches "1.5".
    if (a == b)
        return true;
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB && x == y;
}

qsizetype find(const QList<TextRow>& rows, const QString& key)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rowHasKey(rows[i], key))
            return i;
    return -1;
}

}   // namespace

bool rowHasKey(const TextRow& row, const QString& key)
{
    // Every part, as in "A=1;B=2", must match. An empty key splits into one part without '=', so
    // it matches no row.
    for (const QString& part : key.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0 || !sameValue(row.value(part.left(eq)), part.mid(eq + 1)))
            return false;
    }
    return true;
}

QList<TextRow> rowsAsOf(QList<TextRow> rows, const QList<HistoryEntry>& history, double moment)
{
    for (qsizetype i = 0; i < history.size();) {
        // One change: the consecutive lines of one operation on one key at one time.
        qsizetype end = i + 1;
        // Line numbers fall by one within a change: 12, 11, 10 belong together, 12 and 10 do not.
        while (end < history.size() && history[end].operation == history[i].operation
               && history[end].key == history[i].key && history[end].time == history[i].time
               && history[end].number == history[end - 1].number - 1)
            ++end;
        // A change exactly at the moment is undone too.
        if (history[i].time < moment)
            break;   // newest first: what is left was there already
        const QChar op = history[i].operation;
        if (op == QLatin1Char('E')) {
            TextRow back;
            for (qsizetype k = i; k < end; ++k)
                back.insert(history[k].field.toUpper(), history[k].before);
            rows << back;
        } else {
            // Newer changes are already undone, so the key is compared with the row as this change
            // left it; if none matches, the change is skipped.
            const qsizetype at = find(rows, history[i].key);
            if (at >= 0) {
                if (op == QLatin1Char('I'))
                    rows.removeAt(at);
                else
                    for (qsizetype k = i; k < end; ++k)
                        rows[at].insert(history[k].field.toUpper(), history[k].before);
            }
        }
        i = end;
    }
    return rows;
}
