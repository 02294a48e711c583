/*
 * Moves ranges between the editor's dataset and a sheet file chosen in a dialog. Both directions
 * post the dataset first, then ask for a path, and an empty path ends the operation without
 * touching a file. Export turns the dataset's rows into typed cells and writes them under the
 * shared titles. Import reads the file, builds a preview against the current table and hands it to
 * a modal dialog.
 */
#include "RangeFiles.h"
#include "ConventionSetting.h"
#include "Fields.h"
#include "RangeImport.h"
#include "RangeImportDialog.h"
#include "RangeSheet.h"
#include "RangeTableSource.h"
#include "ReportExportFilter.h"
#include "SClientDataSet.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString kFilters = QStringLiteral("Libros de Excel (*.xlsx);;Archivos CSV (*.csv)");

// One function object shared by the whole process, created on first use. While it is empty,
// askFile shows the real dialogs.
RangeFileAnswer& fileAnswer()
{
    static RangeFileAnswer answer;
    return answer;
}

QString askFile(QWidget* parent, const QString& caption, const QString& proposed, bool save)
{
    if (fileAnswer())
        return fileAnswer()(caption, kFilters, proposed, save);
    return save ? QFileDialog::getSaveFileName(parent, caption, proposed, kFilters)
                : QFileDialog::getOpenFileName(parent, caption, proposed, kFilters);
}

// The grid's rows as the sheet holds them: numbers as numbers, the type's
// name as the grid shows it, the date rule as its number (what an import reads back).
QList<QVariantList> sheetRows(const SClientDataSet& ds)
{
    // The order must match rangeSheetTitles(), and the loop below chooses each cell's type by
    // position: 0 to 3 are doubles, 5 is the displayed text, 4 and 6 are integers.
    QList<int> columns;
    for (const char* name : {"INF_ANOS", "SUP_ANOS", "INF_SMLV", "SUP_SMLV", "COD_RANG", "DtfNmbRang", "RAN_FECH"})
        columns << ds.FieldByName(QLatin1String(name))->Index();
    QList<QVariantList> rows;
    for (int row = 0; row < ds.rowCount(); ++row) {
        QVariantList r;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = ds.valueAt(row, columns[i]);
            if (i == 5)
                r << ds.textAt(row, columns[i]).trimmed();
            else if (v.isNull())
                r << QVariant();
            else
                r << (i < 4 ? QVariant(v.toDouble()) : QVariant(v.toInt()));
        }
        rows << r;
    }
    return rows;
}

}   // namespace

RangeFileAnswer setRangeFileAnswer(RangeFileAnswer answer) { return std::exchange(fileAnswer(), std::move(answer)); }

void exportRanges(RangeTableSource* source, const QString& company, QWidget* parent)
{
    SClientDataSet* ds = source->dataSet();
    ds->post();   // a range being typed goes out as it will be stored
    const QString proposed = QDir::home().filePath(
        vreport::proposedFileStem(QStringLiteral("Rangos de indemnización"), company) + QStringLiteral(".xlsx"));
    QString file = askFile(parent, QStringLiteral("Exportar rangos"), proposed, true);
    if (file.isEmpty())
        return;
    // A name typed without an extension gets one, so "rangos" is written as "rangos.xlsx", while
    // "rangos.csv" stays as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");
    writeSheet(file, rangeSheetTitles(), sheetRows(*ds));
}

void importRanges(RangeTableSource* source, QWidget* parent)
{
    // Posting first means the preview's duplicate check also sees a row still being edited.
    source->dataSet()->post();
    const QString file = askFile(parent, QStringLiteral("Importar rangos"), QDir::homePath(), false);
    if (file.isEmpty())
        return;
    const QHash<int, QString> types = source->typeNames();
    const QSet<int> codes(types.keyBegin(), types.keyEnd());
    ImportPreview preview = previewImport(readSheet(file), source->table(), codes, savedConvention());
    RangeImportDialog dialog(source, std::move(preview), file, parent);
    dialog.exec();
}
