#pragma once
#include "OVemoraExport.h"
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QToolButton;
class SDataSource;

// A record navigator: a bar of buttons that move through, change and
// refresh the dataset of its data source. Each button is enabled only when
// its operation makes sense in the dataset's state and position.
class OVEMORA_EXPORT TVNavegador : public QWidget
{
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    Q_ENUM(Button)
    static constexpr int ButtonCount = nbRefresh + 1;
    using Buttons = QList<Button>;

    explicit TVNavegador(QWidget* parent = nullptr);
    ~TVNavegador() override;

    SDataSource* DataSource() const;
    void setDataSource(SDataSource* source);

    Buttons VisibleButtons() const;
    void setVisibleButtons(const Buttons& buttons);
    bool Flat() const { return flat_; }
    void setFlat(bool on);
    // Hints in button order; an empty line or a short list keeps the
    // built-in hint for that button.
    QStringList Hints() const { return hints_; }
    void setHints(const QStringList& hints);
    // Ask before deleting (the built-in question).
    bool ConfirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool on) { confirmDelete_ = on; }

    QToolButton* button(Button b) const { return buttons_[b]; }
    // Runs a button's operation, as its click does.
    void BtnClick(Button b);
    // Asked before a button's operation runs (a form's question about
    // unsaved changes elsewhere): false leaves it undone. Unset: always.
    std::function<bool(Button)> BeforeAction;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateButtons();
    void layoutButtons();
    void applyHints();

    QPointer<SDataSource> source_;
    std::array<QToolButton*, ButtonCount> buttons_{};
    QStringList hints_;
    bool flat_ = false;
    bool confirmDelete_ = true;
    QList<QMetaObject::Connection> links_;
};
