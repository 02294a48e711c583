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
//
// AsignarEventosMouseDown makes the labels answer a mouse press and gives
// each its path, by position (a label past the end of the paths has none;
// a later call replaces the paths). CrearLlavesInformacion gives a label its
// key pair. A left-button press on such a label shows an information box,
// through the platform's message boxes, with two lines:
//     <path of the program>
//     <key column> = <value of the field in the current record>
// The second line is left out when the label has no key pair; the value is
// empty while the dataset is closed or the field is null. A label without a
// path shows nothing: there is no program to tell of.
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
    SDataSource* DataSource() const { return source_.data(); }

    // The text a click on the label shows (empty for a label not assigned
    // or without a path).
    QString informacion(QLabel* label) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        QPointer<QLabel> label;
        QString path, keyColumn, fieldName;
        bool listening = false;
    };
    Entry& entryFor(QLabel* label);
    const Entry* findEntry(const QObject* label) const;
    QString keyValue(const QString& fieldName) const;

    QList<Entry> entries_;
    QPointer<SDataSource> source_;
};
