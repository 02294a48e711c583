#pragma once
#include "OVemoraExport.h"
#include <QComboBox>
#include <QStringList>

// A combo box whose entries carry a code each: the displayed Items and the
// parallel Codigos, one code per entry, kept by position.
class OVEMORA_EXPORT TVsCmbCodigo : public QComboBox
{
    Q_OBJECT
public:
    explicit TVsCmbCodigo(QWidget* parent = nullptr);

    // The codes, one per entry. Kept apart from the entries so that a form
    // may fill either list first, as the form definitions do.
    QStringList& Codigos() { return codigos_; }
    const QStringList& Codigos() const { return codigos_; }

    // The displayed entries.
    QStringList Items() const;
    void clearItems() { clear(); }
    void addItemText(const QString& text) { addItem(text); }

    // The selected position; -1 when none.
    int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int index) { setCurrentIndex(index); }

    // The code of the selected entry; empty when none is selected or the
    // entry has no code.
    QString codigoActual() const;

    // Bound by name in a form (OnClick): runs when the user picks an entry,
    // not when code moves the selection.
    std::function<void(TVsCmbCodigo& sender)> OnClick;

signals:
    void clicked();

private:
    QStringList codigos_;
};
