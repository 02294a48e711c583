#pragma once
#include "TableAtDate.h"
#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QTableWidget;
class SDCOMConnection;

// The company's parameter record and ranges as they stood at the end of a
// chosen day (today's with the later changes of the history undone), read
// only, beside today's, the differences marked; the range finder answers
// for that day too.
class RangeHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    // typeNames: the company's indemnity types, for the finder's answers.
    RangeHistoryDialog(SDCOMConnection* connection, int company, QHash<int, QString> typeNames,
                       QWidget* parent = nullptr);

    QDateEdit* date() const { return date_; }
    QTableWidget* record() const { return record_; }
    QTableWidget* rangesThen() const { return then_; }
    QTableWidget* rangesNow() const { return now_; }
    const QList<TextRow>& rangeRowsThen() const { return rangesThen_; }

    // What a cell's mark means, for the legend and for tests.
    enum class Mark { None, Changed, Gone, Added };
    static Mark markOf(const QTableWidget* table, int row);

public slots:
    void reload();
    void findAtDate();

private:
    QList<HistoryEntry> history(const QString& table);
    QList<TextRow> rows(const QString& provider, const QString& commandText);
    void fillRecord(const TextRow& then, const TextRow& now);
    void fillRanges(QTableWidget* table, const QList<TextRow>& rows, const QList<TextRow>& other, Mark missing);

    SDCOMConnection* connection_;
    int company_;
    QHash<int, QString> typeNames_;
    QDateEdit* date_;
    QLabel* note_;
    QTableWidget* record_;
    QTableWidget* then_;
    QTableWidget* now_;
    QLabel* thenTitle_;
    QList<TextRow> rangesThen_;
};
