#include "TVDBEdit.h"
#include "DataSetModel.h"
#include "Application.h"
#include "FieldDataLink.h"
#include "SDataSource.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <exception>

namespace {
// QLineEdit's own limit, which stands for "none".
constexpr int kNoLimit = 32767;

Qt::Alignment alignmentOf(const TField& f)
{
    switch (f.Alignment()) {
    case TAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TAlignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}
}   // namespace

TVDBEdit::TVDBEdit(QWidget* parent) : QLineEdit(parent), link_(new FieldDataLink(this))
{
    connect(link_, &FieldDataLink::dataChanged, this, &TVDBEdit::dataChanged);
    connect(link_, &FieldDataLink::updateData, this, &TVDBEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, &TVDBEdit::userEdited);
    dataChanged();
}

TVDBEdit::~TVDBEdit() = default;

SDataSource* TVDBEdit::DataSource() const { return link_->dataSource(); }
void TVDBEdit::setDataSource(SDataSource* source) { link_->setDataSource(source); }

void TVDBEdit::setDataField(const QString& name)
{
    dataField_ = name;
    link_->setFieldName(name);
}

TField* TVDBEdit::Field() const { return link_->field(); }

void TVDBEdit::setMaxLength(int length)
{
    maxLength_ = qMax(0, length);
    applyMaxLength();
}

void TVDBEdit::setReadOnly(bool on)
{
    readOnly_ = on;
    applyState();
}

QString TVDBEdit::shownText(const TField& f) const
{
    if (!focused_)
        return f.DisplayText();
    QString text = f.Text();
    // The blanks that pad a fixed-length text are no part of what was typed,
    // and the field puts them back when the text is written.
    if (f.FixedChar() && f.DataType() == FieldType::String && !f.OnGetText) {
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
            --n;
        text.truncate(n);
    }
    return text;
}

void TVDBEdit::dataChanged()
{
    modified_ = false;
    applyState();
    const TField* f = Field();
    if (!f) {
        clear();
        return;
    }
    setAlignment(alignmentOf(*f));
    setText(shownText(*f));
}

void TVDBEdit::applyState()
{
    const TField* f = Field();
    link_->updateEnabled(this, f != nullptr);
    QLineEdit::setReadOnly(readOnly_ || !link_->canModify());
    applyMaxLength();
}

void TVDBEdit::applyMaxLength()
{
    // A display text (a get-text handler's) may be longer than the field:
    // the limit is for typing, which happens with the edit text shown.
    int limit = maxLength_ > 0 ? maxLength_ : kNoLimit;
    const TField* f = Field();
    if (f && f->DataType() == FieldType::String && f->Size() > 0)
        limit = maxLength_ > 0 ? qMin(maxLength_, f->Size()) : f->Size();
    QLineEdit::setMaxLength(focused_ ? limit : kNoLimit);
}

void TVDBEdit::userEdited()
{
    if (!link_->canModify() || readOnly_)
        return;
    if (!Application().guard([this] { link_->edit(); })) {
        dataChanged();   // the dataset refused the edit: what is shown is the record
        return;
    }
    modified_ = true;
}

void TVDBEdit::updateRecord()
{
    if (!modified_)
        return;
    TField* f = Field();
    if (!f || readOnly_ || !link_->canModify()) {
        modified_ = false;
        return;
    }
    try {
        link_->edit();
        DataSetModel::setFieldText(*f, text());
    } catch (...) {
        ++failures_;
        throw;
    }
    // The field's change has shown it again; this also covers a write
    // that left the value as it was.
    dataChanged();
}

void TVDBEdit::reset() { dataChanged(); }

void TVDBEdit::focusInEvent(QFocusEvent* e)
{
    if (!focused_) {
        focused_ = true;
        // A text the field refused stays as typed; otherwise show the edit text.
        if (modified_)
            applyMaxLength();
        else
            dataChanged();
    }
    QLineEdit::focusInEvent(e);
}

void TVDBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A context menu or another window taking the focus does not leave the edit.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    std::exception_ptr error;
    try {
        updateRecord();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The focus is already moving: it is brought back, and the error is
        // shown once that is over, unless a post or scroll that the move
        // started has already reported the same refusal.
        const int failures = failures_;
        QTimer::singleShot(0, this, [this, error, failures] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
            if (failures_ == failures)
                Application().guard([error] { std::rethrow_exception(error); });
        });
        return;
    }
    focused_ = false;
    dataChanged();
}

void TVDBEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!Application().guard([this] { updateRecord(); })) {
            selectAll();
            e->accept();
            return;
        }
        selectAll();
        break;
    case Qt::Key_Escape:
        if (modified_ && e->modifiers() == Qt::NoModifier) {
            reset();
            selectAll();
            e->accept();
            return;
        }
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(e);
}
