#include "VemoraGridDelegate.h"
#include "TVemoraDBgrid.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <optional>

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

QString editorText(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->currentText();
    if (auto* e = dynamic_cast<EllipsisEditor*>(editor))
        return e->edit->text();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    return QString();
}

bool isTextEditor(QWidget* editor)
{
    return qobject_cast<QComboBox*>(editor) || dynamic_cast<EllipsisEditor*>(editor)
           || qobject_cast<QLineEdit*>(editor);
}

void selectText(QWidget* editor)
{
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        line = combo->lineEdit();
    else if (auto* e = dynamic_cast<EllipsisEditor*>(editor))
        line = e->edit;
    if (line) {
        line->selectAll();
        line->setFocus();
    }
}

// The hint a key that leaves the cell gives the view; nullopt for a key
// the editor keeps. A row key lets the view move (and post) itself.
std::optional<QAbstractItemDelegate::EndEditHint> leavingHint(const QKeyEvent& key, QWidget* editor)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool combo = qobject_cast<QComboBox*>(editor) != nullptr;
    switch (key.key()) {
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier)
            return QAbstractItemDelegate::EditNextItem;
        if (mods == Qt::ShiftModifier)
            return QAbstractItemDelegate::EditPreviousItem;
        return std::nullopt;
    case Qt::Key_Backtab:
        return mods & Qt::ControlModifier ? std::nullopt : std::optional(QAbstractItemDelegate::EditPreviousItem);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier || (combo && static_cast<QComboBox*>(editor)->view()->isVisible()))
            return std::nullopt;
        return QAbstractItemDelegate::SubmitModelCache;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (mods != Qt::NoModifier || combo)
            return std::nullopt;
        return QAbstractItemDelegate::NoHint;
    default: return std::nullopt;
    }
}

}   // namespace

VemoraGridDelegate::VemoraGridDelegate(TVemoraDBgrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

namespace {
// The current row in a light shade of the focus colour over its own.
QColor rowTint(const QColor& focus, const QColor& row)
{
    constexpr double share = 0.35;
    const auto mix = [](int a, int b) { return int(a * share + b * (1 - share) + 0.5); };
    return QColor(mix(focus.red(), row.red()), mix(focus.green(), row.green()), mix(focus.blue(), row.blue()));
}
}   // namespace

// The current row is tinted, its current cell in the focus colour with a
// frame, so the cell that takes what is typed is plain to see.
void VemoraGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QModelIndex current = grid_->currentIndex();
    const bool currentRow = current.isValid() && current.row() == index.row();
    const bool currentCell = currentRow && current.column() == index.column();
    const QColor rowColour = index.row() % 2 == 0 ? grid_->ColorFilaA() : grid_->ColorFilaB();
    const QColor back =
        currentCell ? grid_->ColorFoco() : (currentRow ? rowTint(grid_->ColorFoco(), rowColour) : rowColour);
    painter->fillRect(opt.rect, back);
    // The style paints the text over our background, in the highlighted
    // text colour on the current cell.
    opt.backgroundBrush = Qt::NoBrush;
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (currentCell)
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    if (currentCell) {
        painter->save();
        painter->setPen(QPen(grid_->ColorFoco().darker(170), 1));
        painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

QWidget* VemoraGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!grid_->Editing())
        return nullptr;
    // What the user types puts the record in edit at once, as typing in a
    // data edit does, so that a save, a move or the question about unsaved
    // changes knows the text is there.
    const auto typing = [this](QLineEdit* line) {
        if (line)
            connect(line, &QLineEdit::textEdited, grid_, &TVemoraDBgrid::cellTextEdited);
    };
    const TVemoraGridColumn column = grid_->columnAt(index.column());
    if (!column.PickList.isEmpty()) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(column.PickList);
        typing(combo->lineEdit());
        connect(combo, &QComboBox::activated, grid_, &TVemoraDBgrid::cellTextEdited);
        return combo;
    }
    if (column.ButtonEllipsis) {
        auto* editor = new EllipsisEditor(parent, grid_);
        // Its keys reach the text box, not the frame the view watches.
        editor->edit->installEventFilter(const_cast<VemoraGridDelegate*>(this));
        typing(editor->edit);
        return editor;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    typing(qobject_cast<QLineEdit*>(editor));
    return editor;
}

void VemoraGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentText(text);
        // Selected, as a text box's is: what is typed replaces it.
        if (combo->lineEdit())
            combo->lineEdit()->selectAll();
        return;
    }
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
    if (!isTextEditor(editor)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    write(editor, model, index);
}

// Answers whether the field took the text (an unchanged text counts).
bool VemoraGridDelegate::write(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = editorText(editor);
    return text == index.data(Qt::EditRole).toString() || model->setData(index, text, Qt::EditRole);
}

// The text goes in before the editor lets the cell go; when the field
// refuses it (the model has shown why), the editor stays with the text
// selected and the key does nothing more.
bool VemoraGridDelegate::takeText(QWidget* editor)
{
    if (!isTextEditor(editor)) {
        emit commitData(editor);
        return true;
    }
    const QModelIndex index = grid_->currentIndex();
    if (write(editor, grid_->model(), index))
        return true;
    if (grid_->indexWidget(index) == editor)
        selectText(editor);
    return false;
}

bool VemoraGridDelegate::leaveCell(QWidget* editor, const QKeyEvent& key)
{
    const std::optional<EndEditHint> hint = leavingHint(key, editor);
    if (!hint || grid_->indexWidget(grid_->currentIndex()) != editor)
        return false;
    if (!takeText(editor))
        return true;
    if (*hint == NoHint)
        return false;   // the view moves to the other row, which posts this one
    emit closeEditor(editor, *hint);
    return true;
}

bool VemoraGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return QStyledItemDelegate::eventFilter(object, event);
    // The text box inside an ellipsis editor speaks for that editor.
    auto* ellipsis = dynamic_cast<EllipsisEditor*>(widget->parentWidget());
    if (ellipsis && grid_->indexWidget(grid_->currentIndex()) != ellipsis)
        return false;   // already closed: its text box is going with it
    QWidget* editor = ellipsis ? ellipsis : widget;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Delete deletes the row, as in the grid itself, not a word;
        // Ctrl+Tab leaves the grid instead of moving to the next cell.
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool gridKey =
            ctrl && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab);
        if (gridKey) {
            QCoreApplication::sendEvent(grid_, key);
            return true;
        }
        if (leaveCell(editor, *key))
            return true;
        break;
    }
    case QEvent::FocusOut: {
        // A message box or a dialog over the window takes the focus for a
        // while: the editor waits for it to come back.
        // A click in the grid passes the focus to the grid first: the grid
        // decides on the click whether the cell may be left.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || QApplication::focusWidget() == grid_)
            return true;
        break;
    }
    default: break;
    }
    if (ellipsis && event->type() != QEvent::FocusOut)
        return false;
    return QStyledItemDelegate::eventFilter(editor, event);
}

void VemoraGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

bool VemoraGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget ? opt.widget : view;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The style's own margin inside the text rectangle, as it elides.
    const int room = textRect.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    // A fixed-length text's padding is no text to show.
    QString text = opt.text;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (!text.isEmpty() && opt.fontMetrics.horizontalAdvance(text) > room) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }
    QToolTip::hideText();
    return true;
}
