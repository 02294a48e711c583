#pragma once
#include "IndemnityRange.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTextBrowser;

// "Consultar rango": the user types years of service and a salary in
// multiples of the minimum wage and reads every range that applies, with
// its indemnity type, its date rule and the convention; an exact bound
// says which neighbour takes it and why.
class RangeFinderDialog : public QDialog
{
    Q_OBJECT
public:
    // What the finder reads: the table, and for a range its type's name and
    // the sentence of its date rule.
    struct Table
    {
        std::function<QList<ranges::IndemnityRange>()> ranges;
        std::function<QString(const ranges::IndemnityRange&)> typeName;
        std::function<QString(const ranges::IndemnityRange&)> dateRule;
        QString caption;   // what the answer is about ("la tabla vigente", "la tabla al 01/03/2026")
    };

    explicit RangeFinderDialog(Table table, QWidget* parent = nullptr);

    QLineEdit* years() const { return years_; }
    QLineEdit* smlv() const { return smlv_; }
    QComboBox* convention() const { return convention_; }
    // The answer as shown, one line a paragraph.
    QStringList answer() const { return answer_; }

public slots:
    void find();

private:
    bool readNumber(QLineEdit* edit, const QString& what, double* out);

    Table table_;
    QLineEdit* years_;
    QLineEdit* smlv_;
    QComboBox* convention_;
    QTextBrowser* result_;
    QStringList answer_;
};

// A number as a clerk types it: "2,5" or "2.5", blanks around ignored.
bool parseClerkNumber(const QString& text, double* out);
