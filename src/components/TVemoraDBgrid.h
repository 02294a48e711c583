#pragma once
#include "OVemoraExport.h"
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <functional>

class DataSetModel;
class SDataSource;
class TField;

// A column of the grid: the field it shows and how its cells are edited.
struct TVemoraGridColumn
{
    QString FieldName;
    int Width = -1;   // -1: sized to the field's display width and title
    bool ButtonEllipsis = false;   // an ellipsis button in the cell's editor
    QStringList PickList;   // when not empty, the cell is edited with a drop-down of these
};

// The data grid of the system: the rows of a data source's dataset in two
// alternating colours, the current row in the focus colour, columns with an
// ellipsis button or a pick list, editing on or off.
class OVEMORA_EXPORT TVemoraDBgrid : public QTableView
{
    Q_OBJECT
public:
    explicit TVemoraDBgrid(QWidget* parent = nullptr);
    ~TVemoraDBgrid() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);

    // Explicit columns; none: one column per visible field.
    void setColumns(const QVector<TVemoraGridColumn>& columns);
    const QVector<TVemoraGridColumn>& Columns() const { return columns_; }
    // The column settings for a model column (a default one when the grid
    // shows the fields).
    TVemoraGridColumn columnAt(int column) const;

    QColor ColorFilaA() const { return colorFilaA_; }
    void setColorFilaA(const QColor& c);
    QColor ColorFilaB() const { return colorFilaB_; }
    void setColorFilaB(const QColor& c);
    QColor ColorFoco() const { return colorFoco_; }
    void setColorFoco(const QColor& c);

    bool Editing() const { return editing_; }
    void setEditing(bool on);
    // The current cell shows its editor whenever the grid has the focus,
    // its text selected, so what is typed replaces it (and lands in the
    // current row). Escape closes the editor until the cell changes.
    bool AlwaysShowEditor() const { return alwaysShowEditor_; }
    void setAlwaysShowEditor(bool on);

    // The field of the current column; nullptr with no columns.
    TField* SelectedField() const;
    // Reads the column titles (display labels) again.
    void refreshTitles();

    DataSetModel* dataModel() const { return model_; }

    // Bound by name in a form.
    std::function<void(TVemoraDBgrid& sender)> OnDblClick;
    std::function<void(TVemoraDBgrid& sender)> OnEditButtonClick;
    std::function<void(TVemoraDBgrid& sender, int column)> OnTitleClick;

    // Runs the ellipsis of the current column (the editor's button calls it).
    void editButtonClicked();
    // The user changed the text of the current cell's editor: the record
    // goes into edit (a refusal is reported and the editor closes).
    void cellTextEdited();

    // Lays the columns out again with their given widths (columnsApplied follows).
    void relayColumns() { applyColumns(); }
    // True while the grid itself gives the columns their widths.
    bool layingOutColumns() const { return layingOut_; }

signals:
    // The columns took their widths: the given ones, on a new layout.
    void columnsApplied();
    void dblClick();
    void editButtonClick();
    void titleClick(int column);

protected:
    // True while the grid's current cell moves because the dataset moved
    // (not the user): such a move must not move the dataset again.
    bool followingDataSet() const { return following_; }
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void applyColumns();
    int defaultColumnWidth(int column) const;
    void followDataSet(int row);
    int firstEditableColumn() const;
    void leave(bool back);
    void commitPendingText();
    void showEditorLater();
    void showEditor();

    DataSetModel* model_;
    QVector<TVemoraGridColumn> columns_;
    QColor colorFilaA_ = Qt::white;
    QColor colorFilaB_ = QColor(255, 255, 225);
    QColor colorFoco_ = QColor(0, 120, 215);
    bool editing_ = true;
    bool following_ = false;
    bool layingOut_ = false;
    bool alwaysShowEditor_ = false;
    bool editorWanted_ = false;   // cleared by Escape until the cell changes
    bool editorPending_ = false;   // a showEditor() is queued
    QMetaObject::Connection pendingText_;
};
