/*
 * Answers which ranges apply to a length of service and a salary, both typed as free text. A query
 * parses the two fields, asks the table callback for its ranges, runs the search under the
 * selected bound convention and turns the result into paragraphs. Those paragraphs are kept in
 * answer_, which also tells whether a question has been asked yet.
 */
#include "RangeFinderDialog.h"
#include "ConventionSetting.h"
#include "FindingText.h"
#include "RangeFinder.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

bool parseClerkNumber(const QString& text, double* out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

RangeFinderDialog::RangeFinderDialog(Table table, QWidget* parent)
    : QDialog(parent),
      table_(std::move(table)),
      years_(new QLineEdit(this)),
      smlv_(new QLineEdit(this)),
      convention_(conventionSelector(this)),
      result_(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Consultar rango"));
    years_->setPlaceholderText(QStringLiteral("por ejemplo 1 o 2,5"));
    smlv_->setPlaceholderText(QStringLiteral("por ejemplo 10"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Años de servicio:"), years_);
    form->addRow(QStringLiteral("&Salario en SMLV:"), smlv_);
    form->addRow(QStringLiteral("&Convención de límites:"), convention_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    QPushButton* findButton = buttons->addButton(QStringLiteral("C&onsultar"), QDialogButtonBox::ActionRole);
    findButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(result_, 1);
    layout->addWidget(buttons);
    resize(620, 380);
    connect(findButton, &QPushButton::clicked, this, &RangeFinderDialog::find);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Changing the convention repeats the last question; before the first one there is nothing to
    // repeat, so no complaint about empty fields appears.
    connect(convention_, &QComboBox::currentIndexChanged, this, [this] {
        if (!answer_.isEmpty())
            find();
    });
}

bool RangeFinderDialog::readNumber(QLineEdit* edit, const QString& what, double* out)
{
    if (parseClerkNumber(edit->text(), out))
        return true;
    // The complaint replaces the previous answer, so an old result is not left beside input that
    // could not be read.
    answer_ = {QStringLiteral("Escriba %1 como un número (por ejemplo 1 o 2,5).").arg(what)};
    result_->setPlainText(answer_.first());
    edit->setFocus();
    edit->selectAll();
    return false;
}

void RangeFinderDialog::find()
{
    double years = 0, smlv = 0;
    // The || stops at the first unreadable field, so one complaint is shown and the focus stays on
    // that field.
    if (!readNumber(years_, QStringLiteral("los años de servicio"), &years)
        || !readNumber(smlv_, QStringLiteral("el salario en SMLV"), &smlv))
        return;
    const auto convention = selectedConvention(convention_);
    // The ranges are fetched anew for each query. The indexes in a.matches refer to this list, so
    // the same list must serve the search and the texts below.
    const QList<ranges::IndemnityRange> table = table_.ranges();
    const ranges::FinderAnswer a = ranges::findRanges(table, years, smlv, convention);
    answer_ = QStringList{QStringLiteral("%1 años de servicio y %2 SMLV en %3:")
                              .arg(ranges::numberText(years), ranges::numberText(smlv), table_.caption)};
    answer_ += ranges::finderText(a, table, convention, QStringLiteral("la fila"));
    for (int i : a.matches) {
        const ranges::IndemnityRange& r = table[i];
        // The two free texts go in with a single arg call, so a "%4" inside a type name is not
        // taken for a placeholder.
        answer_ << QStringLiteral("Fila %1: tipo %2 «%3»; %4.")
                       .arg(r.id)
                       .arg(r.type)
                       .arg(table_.typeName(r),
                            table_.dateRule(r).isEmpty() ? QStringLiteral("sin regla de fecha") : table_.dateRule(r));
    }
    result_->setPlainText(answer_.join(QStringLiteral("\n\n")));
}
