/*
 * Shows a company's indemnity record and ranges at a past date beside the current ones. Each
 * reload fetches the current rows and the change history of both tables, lets rowsAsOf derive the
 * past rows, and fills three grids by comparing the two states as text. Ranges are paired across
 * the two states by RMT_PDIN, and the result of the comparison is stored in each cell as a colour
 * and a mark. The past ranges stay in rangesThen_, from which findAtDate feeds a separate finder
 * window.
 */
#include "RangeHistoryDialog.h"
#include "Application.h"
#include "AppServerTypes.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "RangeFinderDialog.h"
#include "RangeImport.h"
#include "SDCOMConnection.h"
#include "data/DNmPinde.h"
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Used both for comparing ranges and for filling the grids, so the order must agree with the
// titles picked in fillRanges.
const char* const kRangeColumns[] = {"INF_ANOS", "SUP_ANOS", "INF_SMLV", "SUP_SMLV", "COD_RANG", "RAN_FECH"};

struct RecordField
{
    const char* column;
    const char* label;
};
// One row of the record grid for each entry, in this order. A column of NM_PINDE that is not
// listed here is neither shown nor compared.
const RecordField kRecordFields[] = {
    {"LIM_SMLV", "Limite UVT Retención"},
    {"POR_RETE", "Porcentaje de Retención Excedido"},
    {"FEC_UNO1", "Fecha Rango 1"},
    {"FEC_DOS2", "Fecha Rango 2"},
    {"PRO_BASE", "Prototipo de base Indemnización"},
    {"PRO_REBO", "Prototipo de base bonificacion"},
    {"CAS_CONT", "Secuencial WF"},
    {"DES_DIAN", "Descontar días No Trabajados que interrumpen Contrato"},
};

const QColor kChanged(255, 236, 150);
const QColor kGone(255, 190, 190);
const QColor kAdded(190, 235, 190);
// The mark is kept beside the colour so that markOf can read it without interpreting colours.
constexpr int kMarkRole = Qt::UserRole + 1;

// A range as the history spells it, the same as another when all its shown values are.
bool sameRange(const TextRow& a, const TextRow& b)
{
    // The values are compared as text, so "1" and "1.0" would count as different. A column absent
    // from both rows gives two empty strings and counts as equal.
    for (const char* c : kRangeColumns)
        if (a.value(QLatin1String(c)) != b.value(QLatin1String(c)))
            return false;
    return true;
}

// Its stable number (RMT_PDIN), given by the server at the insert.
QString numberOf(const TextRow& r) { return r.value(QStringLiteral("RMT_PDIN")); }

const TextRow* byNumber(const QList<TextRow>& rows, const QString& number)
{
    // An empty number matches nothing. Otherwise two rows without a number would be paired with
    // each other; instead, such a row is marked as having no counterpart.
    for (const TextRow& r : rows)
        if (!number.isEmpty() && numberOf(r) == number)
            return &r;
    return nullptr;
}

// A date as the rest of the window shows dates (the history spells them
// "yyyy-MM-dd hh:mm:ss"); any other text as it is.
QString shownText(const QString& text)
{
    const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return text;
    const QString date = FormatDateTime(formatSettings().shortDateFormat, toTDateTime(at));
    // Midnight is taken as a date without a time: "2024-03-01 00:00:00" shows the date alone,
    // while "2024-03-01 14:30:25" adds " 14:30". The seconds are dropped.
    return at.time() == QTime(0, 0) ? date : date + at.toString(QStringLiteral(" HH:mm"));
}

// Reduces the operation to its first character after trimming; a null or blank value gives a null
// QChar.
QChar operationOf(const QVariant& v)
{
    const QString text = v.toString().trimmed();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Builds the finder's form of a history row. Empty or unreadable numbers become 0.
ranges::IndemnityRange rangeOf(const TextRow& r, int row)
{
    ranges::IndemnityRange out;
    // The id is the row's position counted from 1, not its RMT_PDIN, so the "Fila" in a finder
    // answer points to the row in the left grid.
    out.id = row + 1;
    out.years = {r.value("INF_ANOS").toDouble(), r.value("SUP_ANOS").toDouble()};
    out.smlv = {r.value("INF_SMLV").toDouble(), r.value("SUP_SMLV").toDouble()};
    out.type = r.value("COD_RANG").toInt();
    out.dateRule = r.value("RAN_FECH").toInt();
    return out;
}

}   // namespace

RangeHistoryDialog::RangeHistoryDialog(SDCOMConnection* connection, int company, QHash<int, QString> typeNames,
                                       QWidget* parent)
    : QDialog(parent),
      connection_(connection),
      company_(company),
      typeNames_(std::move(typeNames)),
      date_(new QDateEdit(QDate::currentDate(), this)),
      note_(new QLabel(this)),
      record_(new QTableWidget(this)),
      then_(new QTableWidget(this)),
      now_(new QTableWidget(this)),
      thenTitle_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Rangos a una fecha"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The latest date is today, since the past state is obtained by going back from the current
    // rows.
    date_->setMaximumDate(QDate::currentDate());
    auto* top = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("&Fecha:"), this);
    dateLabel->setBuddy(date_);
    top->addWidget(dateLabel);
    top->addWidget(date_);
    top->addWidget(note_, 1);
    auto* legend = new QLabel(QStringLiteral("Amarillo: cambió después de la fecha; rojo: ya no está; verde: se "
                                             "agregó después."),
                              this);
    for (QTableWidget* t : {record_, then_, now_}) {
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    auto* sides = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(thenTitle_);
    left->addWidget(then_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Hoy"), this));
    right->addWidget(now_);
    sides->addLayout(left);
    sides->addLayout(right);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* find =
        buttons->addButton(QStringLiteral("C&onsultar rango a esa fecha..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(record_, 2);
    layout->addLayout(sides, 3);
    layout->addWidget(legend);
    layout->addWidget(buttons);
    resize(980, 620);
    // Connected after the date has been set up, so the setup itself triggers no fetch. Later
    // changes run through the application's guard, but the first reload at the end of the
    // constructor does not, so an exception from it reaches whoever creates the dialog.
    connect(date_, &QDateEdit::dateChanged, this, [this] { Application().guard([this] { reload(); }); });
    connect(find, &QPushButton::clicked, this, &RangeHistoryDialog::findAtDate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    reload();
}

QList<HistoryEntry> RangeHistoryDialog::history(const QString& table)
{
    const appserver::DataPacket p =
        connection_->fetch(QStringLiteral("DtsGnHistoTabla"), QString(),
                           {{QStringLiteral("P_TABLA"), appserver::FieldType::String, table},
                            {QStringLiteral("P_COD_EMPR"), appserver::FieldType::Int16, company_}});
    QList<HistoryEntry> out;
    // The fields are read by position, so this order depends on the column order of the provider's
    // result. A change there would shift values without an error whenever the types still convert.
    for (qsizetype i = 0; i < p.rows.size(); ++i)
        out << HistoryEntry{
            p.rows.value(i, 0).toLongLong(), p.rows.value(i, 1).toDouble(),           operationOf(p.rows.value(i, 2)),
            p.rows.value(i, 3).toString(),   p.rows.value(i, 4).toString().trimmed(), p.rows.value(i, 5).toString(),
            p.rows.value(i, 6).toString()};
    return out;
}

QList<TextRow> RangeHistoryDialog::rows(const QString& provider, const QString& commandText)
{
    // A provider called without command text receives the company as a parameter. With command
    // text no parameters are sent, so the text must name the company itself, as the one in
    // reload() does.
    QVector<appserver::Param> params;
    if (commandText.isEmpty())
        params = {{QStringLiteral("P_COD_EMPR"), appserver::FieldType::Int16, company_}};
    const appserver::DataPacket p = connection_->fetch(provider, commandText, params);
    QList<TextRow> out;
    for (qsizetype i = 0; i < p.rows.size(); ++i) {
        TextRow r;
        for (int c = 0; c < p.columns.size(); ++c)
            r.insert(p.columns[c].name.toUpper(), appserver::valueText(p.rows.value(i, c), p.columns[c].type));
        out << r;
    }
    return out;
}

// Rebuilds everything for the selected date. The current rows are fetched again each time, so both
// sides reflect the server at this moment.
void RangeHistoryDialog::reload()
{
    // The end of the chosen day: what was changed on it counts.
    const double moment = double(EncodeDate(date_->date().year(), date_->date().month(), date_->date().day())) + 1;
    const QList<TextRow> rangesNow = rows(QStringLiteral("DtsPNmPdind"), QString());
    rangesThen_ = rowsAsOf(rangesNow, history(QStringLiteral("NM_PDIND")), moment);
    const QList<TextRow> recordNow = rows(QStringLiteral("DtsPNmPInde"),
                                          QStringLiteral(" SELECT * FROM NM_PINDE WHERE COD_EMPR = %1").arg(company_));
    const QList<TextRow> recordThen = rowsAsOf(recordNow, history(QStringLiteral("NM_PINDE")), moment);
    // Must be set before fillRecord, which copies this text into its column header.
    thenTitle_->setText(QStringLiteral("Al %1").arg(date_->date().toString(QStringLiteral("dd/MM/yyyy"))));
    note_->setText(
        recordThen.isEmpty()
            ? QStringLiteral("La empresa %1 no tenía parámetros de indemnización en esa fecha.").arg(company_)
            : QString());
    // value(0) gives an empty row when a side has no record; each field filled on the other side
    // is then marked as changed.
    fillRecord(recordThen.value(0), recordNow.value(0));
    // The same comparison runs in both directions: a past range without a current counterpart is
    // gone, a current range without a past one was added. An edited range is marked as changed in
    // both grids.
    fillRanges(then_, rangesThen_, rangesNow, Mark::Gone);
    fillRanges(now_, rangesNow, rangesThen_, Mark::Added);
}

void RangeHistoryDialog::fillRecord(const TextRow& then, const TextRow& now)
{
    // clear() also removes the headers, so they are set again on each fill.
    record_->clear();
    record_->setColumnCount(3);
    record_->setHorizontalHeaderLabels({QStringLiteral("Campo"), thenTitle_->text(), QStringLiteral("Hoy")});
    record_->setRowCount(int(std::size(kRecordFields)));
    int row = 0;
    for (const RecordField& f : kRecordFields) {
        const QString a = then.value(QLatin1String(f.column)), b = now.value(QLatin1String(f.column));
        const QStringList cells{QString::fromUtf8(f.label), shownText(a), shownText(b)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The raw texts are compared, not the shown ones. Times of 10:15:05 and 10:15:40 both
            // show as 10:15 but are still marked as changed.
            if (a != b) {
                item->setBackground(kChanged);
                item->setData(kMarkRole, int(Mark::Changed));
            }
            record_->setItem(row, c, item);
        }
        ++row;
    }
    record_->resizeColumnsToContents();
    record_->horizontalHeader()->setStretchLastSection(true);
}

void RangeHistoryDialog::fillRanges(QTableWidget* table, const QList<TextRow>& rows, const QList<TextRow>& other,
                                    Mark missing)
{
    const QStringList titles = rangeSheetTitles();
    table->clear();
    table->setColumnCount(6);
    // Title 5, the type's name, is skipped because kRangeColumns has no such column.
    table->setHorizontalHeaderLabels({titles[0], titles[1], titles[2], titles[3], titles[4], titles[6]});
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TextRow* counterpart = byNumber(other, numberOf(rows[i]));
        // A missing counterpart is tested first, because sameRange needs a row to compare with.
        // Position does not matter: a range that moved to another row but kept its number and
        // values gets no mark.
        const Mark mark = !counterpart ? missing : sameRange(rows[i], *counterpart) ? Mark::None : Mark::Changed;
        int c = 0;
        for (const char* column : kRangeColumns) {
            QString text = rows[i].value(QLatin1String(column));
            // The string_view makes this a comparison of characters; comparing the two pointers
            // would depend on how literals are stored. Only the shown text becomes a sentence, as
            // the mark was already decided on the stored values.
            if (column == std::string_view("RAN_FECH"))
                text = rangeDateRuleText(text.toInt());
            auto* item = new QTableWidgetItem(text);
            item->setData(kMarkRole, int(mark));
            if (mark != Mark::None)
                item->setBackground(mark == Mark::Changed ? kChanged : mark == Mark::Gone ? kGone : kAdded);
            table->setItem(i, c++, item);
        }
    }
    table->resizeColumnsToContents();
}

RangeHistoryDialog::Mark RangeHistoryDialog::markOf(const QTableWidget* table, int row)
{
    // The first cell speaks for the row, since the fill methods mark all its cells alike. A cell
    // without a stored mark reads as 0, which is Mark::None.
    const QTableWidgetItem* item = table->item(row, 0);
    return item ? Mark(item->data(kMarkRole).toInt()) : Mark::None;
}

void RangeHistoryDialog::findAtDate()
{
    RangeFinderDialog::Table t;
    // The finder is not modal, so the user can pick another date while it is open. Its closures
    // and caption hold copies, which keeps it answering for the date it was opened with.
    const QList<TextRow> rows = rangesThen_;
    t.ranges = [rows] {
        QList<ranges::IndemnityRange> out;
        for (int i = 0; i < rows.size(); ++i)
            out << rangeOf(rows[i], i);
        return out;
    };
    t.typeName = [names = typeNames_](const ranges::IndemnityRange& r) { return names.value(r.type); };
    t.dateRule = [](const ranges::IndemnityRange& r) { return rangeDateRuleText(r.dateRule); };
    t.caption = QStringLiteral("la tabla al %1").arg(date_->date().toString(QStringLiteral("dd/MM/yyyy")));
    auto* finder = new RangeFinderDialog(t, this);
    // The finder frees itself when closed; if this dialog goes first, it is destroyed as its
    // child.
    finder->setAttribute(Qt::WA_DeleteOnClose);
    finder->show();
}
