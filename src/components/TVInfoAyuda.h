#pragma once
#include "OVemoraExport.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class QLabel;
class SDataSource;

// Info help for labels: a click on one of the labels tells where the
// program that keeps the label's codes is (the paths the server answered)
// and which key value of the current record it would be opened on.
class OVEMORA_EXPORT TVInfoAyuda : public QObject
{
    Q_OBJECT
public:
    explicit TVInfoAyuda(QObject* owner = nullptr);
    ~TVInfoAyuda() override;

    // The labels that answer a click, and per label (by position) the
    // program path it tells.
    void AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& paths);
    // The key pair a label stands for: the program's key column and the
    // field of this form's record that holds its value.
    void CrearLlavesInformacion(const QString& keyColumn, const QString& fieldName, QLabel* label);

    // The data source whose current record gives the key values.
    void setDataSource(SDataSource* source);

    // The text a click on the label shows (empty for a label not assigned).
    QString informacion(QLabel* label) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry { QPointer<QLabel> label; QString path, keyColumn, fieldName; };
    QList<Entry> entries_;
    QPointer<SDataSource> source_;
};
