/*
 * Paints the grid's cells in its row colours and supplies their editors. The column's settings
 * decide which editor opens; setEditorData then fills it from the model, and setModelData writes
 * the text back only if it differs. The ellipsis button calls the grid's editButtonClicked, which
 * commits and closes the open editor through this delegate before the form's handler runs.
 */
#include "VemoraGridDelegate.h"
#include "TVemoraDBgrid.h"
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

// A text box with an ellipsis button at its right.
class EllipsisEditor : public QWidget
{
public:
    EllipsisEditor(QWidget* parent, TVemoraDBgrid* grid) : QWidget(parent), edit(new QLineEdit(this))
    {
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("…"));
        button->setObjectName(QStringLiteral("ellipsis"));
        // The button takes no focus, so clicking it leaves the focus in the text box and the
        // editor still open when the grid handles the click.
        button->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        edit->setFrame(false);
        // The view gives focus to the outer widget; the proxy passes it on, so typing goes
        // straight into the text box.
        setFocusProxy(edit);
        QObject::connect(button, &QToolButton::clicked, grid, &TVemoraDBgrid::editButtonClicked);
    }
    QLineEdit* edit;
};

} // namespace

VemoraGridDelegate::VemoraGridDelegate(TVemoraDBgrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void VemoraGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool current = grid_->currentIndex().isValid() && grid_->currentIndex().row() == index.row();
    // The current row's colour goes before the alternation and covers the whole row: row 0 gets
    // ColorFilaA, row 1 ColorFilaB, and either one gets ColorFoco while current.
    const QColor back = current ? grid_->ColorFoco() : (index.row() % 2 == 0 ? grid_->ColorFilaA() : grid_->ColorFilaB());
    painter->fillRect(opt.rect, back);
    // The style paints the text over our background, in the highlighted
    // text colour on the focused row.
    opt.backgroundBrush = Qt::NoBrush;
    // Without this the style would draw its own selection over the fill and take the text colour
    // from another palette role than the one set below.
    opt.state &= ~QStyle::State_Selected;
    if (current)
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

QWidget* VemoraGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!grid_->Editing())
        return nullptr;
    // A pick list wins when the column also asks for an ellipsis; a column with neither falls
    // through to the stock editor.
    const TVemoraGridColumn column = grid_->columnAt(index.column());
    if (!column.PickList.isEmpty()) {
        auto* combo = new QComboBox(parent);
        // Editable so that a value outside the list can be shown: a fixed list would stay on its
        // first entry, and closing the editor would write that entry into the record.
        combo->setEditable(true);
        combo->addItems(column.PickList);
        return combo;
    }
    if (column.ButtonEllipsis)
        return new EllipsisEditor(parent, grid_);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void VemoraGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentText(text);
        return;
    }
    // EllipsisEditor has no Q_OBJECT, so qobject_cast cannot identify it.
    if (auto* e = dynamic_cast<EllipsisEditor*>(editor)) {
        e->edit->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Only a changed text is written: an editor opened and left as it was must
// neither put the record in edit nor write a field's display text back
// into it (a coded field shows a sentence that is no value of its own).
void VemoraGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString original = index.data(Qt::EditRole).toString();
    const auto write = [&](const QString& text) {
        if (text != original)
            model->setData(index, text, Qt::EditRole);
    };
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        write(combo->currentText());
        return;
    }
    if (auto* e = dynamic_cast<EllipsisEditor*>(editor)) {
        write(e->edit->text());
        return;
    }
    // The stock editor for text is a line edit; taking it here puts its text through the same
    // comparison.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        write(line->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void VemoraGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
