#pragma once
#include "RangeImport.h"
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class RangeTableSource;

// The preview of an import: every row of the file with what would become of
// it and why, the coverage check of the table as it would stand, and
// "Aplicar", which adds the rows in one change of the provider (offered
// only when no row is refused).
class RangeImportDialog : public QDialog
{
    Q_OBJECT
public:
    RangeImportDialog(RangeTableSource* source, ImportPreview preview, const QString& file, QWidget* parent = nullptr);

    const ImportPreview& preview() const { return preview_; }
    QTableWidget* rows() const { return rows_; }
    QPushButton* applyButton() const { return apply_; }
    QListWidget* coverage() const { return coverage_; }

public slots:
    void apply();

private:
    void fillRows();

    RangeTableSource* source_;
    ImportPreview preview_;
    QTableWidget* rows_;
    QListWidget* coverage_;
    QLabel* summary_;
    QPushButton* apply_;
};
