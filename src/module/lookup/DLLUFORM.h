#pragma once
#include <QDialog>

// The lookup dialog: the user picks one row of a lookup query.
class TCaptura : public QDialog
{
    Q_OBJECT
public:
    explicit TCaptura(QWidget* owner = nullptr);
    ~TCaptura() override;
};

extern TCaptura* Captura;
