#pragma once
#include "CoverageCheck.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class RangeTableSource;

// "Revisar rangos": the coverage check of the ranges in the grid, under the
// convention chosen above the list, redone as the grid changes. Choosing a
// finding makes its (first) range the grid's current row.
class RangeCheckDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RangeCheckDialog(RangeTableSource* source, QWidget* parent = nullptr);

    const QList<ranges::CoverageFinding>& findings() const { return findings_; }
    QListWidget* list() const { return list_; }
    QComboBox* convention() const { return convention_; }

public slots:
    void refresh();

private:
    void scheduleRefresh();
    void choose(int item);

    RangeTableSource* source_;
    QComboBox* convention_;
    QListWidget* list_;
    QLabel* summary_;
    QList<ranges::IndemnityRange> table_;
    QList<ranges::CoverageFinding> findings_;
    bool refreshPending_ = false;
};
