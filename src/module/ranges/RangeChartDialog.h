#pragma once
#include <QDialog>

class QComboBox;
class RangeChartView;
class RangeTableSource;

// The picture of the ranges beside the editor, with the convention to read
// them by and the command that prints or exports it (PDF, PNG).
class RangeChartDialog : public QDialog
{
    Q_OBJECT
public:
    RangeChartDialog(RangeTableSource* source, const QString& title, QWidget* parent = nullptr);

    RangeChartView* view() const { return view_; }

public slots:
    void printOrExport();

private:
    RangeChartView* view_;
    QComboBox* convention_;
};
