#pragma once
#include <QStyledItemDelegate>

class TVemoraDBgrid;

// Paints the grid's rows in its alternating colours and the current row in
// its focus colour, and gives each column the editor it asks for: a pick
// list, a text box with an ellipsis button, or a plain text box.
//
// A cell editor's text goes into its field when the user leaves the cell
// by Tab, Shift+Tab, Enter or a row key. A text the field refuses is
// reported and the editor stays, the text selected for the next try.
class VemoraGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit VemoraGridDelegate(TVemoraDBgrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // A cell too narrow for its text shows the whole text as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Writes the text of the current cell's editor into its field before the
    // user leaves the cell; when the field refuses it (reported by the
    // model) the editor keeps it, selected. Answers whether it was taken.
    bool takeText(QWidget* editor);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool leaveCell(QWidget* editor, const QKeyEvent& key);
    bool write(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const;

    TVemoraDBgrid* grid_;
};
