#include "TVsCmbCodigo.h"

TVsCmbCodigo::TVsCmbCodigo(QWidget* parent) : QComboBox(parent)
{
    // A pick list: the user chooses among the entries and types no free text.
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnClick)
            OnClick(*this);
        emit clicked();
    });
}

QStringList TVsCmbCodigo::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

QString TVsCmbCodigo::codigoActual() const
{
    const int i = currentIndex();
    return (i >= 0 && i < codigos_.size()) ? codigos_.at(i) : QString();
}
