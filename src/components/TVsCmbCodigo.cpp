#include "TVsCmbCodigo.h"
#include "Application.h"

TVsCmbCodigo::TVsCmbCodigo(QWidget* parent) : QComboBox(parent)
{
    // A pick list: the user chooses among the entries and types no free text.
    setEditable(false);
    // A failing handler (a company the server refuses) is reported, not
    // thrown through the combo's key or mouse event.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnClick)
            Application().guard([this] { OnClick(*this); });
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
