/*
 * Answers a left click on registered labels with a box telling a program path and, if set, a key
 * value from the current record. Both registration methods fill one entry per label through
 * entryFor, in either order. The event filter finds the entry of the pressed label, and
 * informacion builds the text at that moment, so the key value is the current one.
 */
#include "TVInfoAyuda.h"
#include "Application.h"
#include "Dialogs.h"
#include "SDataSource.h"
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

TVInfoAyuda::TVInfoAyuda(QObject* owner) : QObject(owner) {}
TVInfoAyuda::~TVInfoAyuda() = default;

// Finds the label's entry or adds an empty one. The reference points into entries_ and holds only
// until the next call, which may remove or append entries.
TVInfoAyuda::Entry& TVInfoAyuda::entryFor(QLabel* label)
{
    // Labels destroyed since they were given leave no entry behind.
    entries_.removeIf([](const Entry& e) { return e.label.isNull(); });
    for (Entry& e : entries_)
        if (e.label == label)
            return e;
    entries_.append(Entry{label, {}, {}, {}});
    return entries_.last();
}

const TVInfoAyuda::Entry* TVInfoAyuda::findEntry(const QObject* label) const
{
    // Testing e.label first keeps a null argument from matching an entry whose label is gone.
    for (const Entry& e : entries_)
        if (e.label && e.label == label)
            return &e;
    return nullptr;
}

void TVInfoAyuda::AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& paths)
{
    // A null label is skipped but still uses up its position: the third label takes the third path
    // even if the second is null.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QLabel* label = labels.at(i);
        if (!label)
            continue;
        Entry& e = entryFor(label);
        e.path = i < paths.size() ? paths.at(i).toString() : QString();
        // An entry made earlier by CrearLlavesInformacion is not listening yet, so it gets its
        // filter here; later calls only change the path.
        if (!e.listening) {
            label->installEventFilter(this);
            e.listening = true;
        }
    }
}

void TVInfoAyuda::CrearLlavesInformacion(const QString& keyColumn, const QString& fieldName, QLabel* label)
{
    if (!label)
        return;
    Entry& e = entryFor(label);
    e.keyColumn = keyColumn;
    e.fieldName = fieldName;
}

void TVInfoAyuda::setDataSource(SDataSource* source) { source_ = source; }

QString TVInfoAyuda::keyValue(const QString& fieldName) const
{
    SClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->active())
        return QString();
    const TField* f = ds->FindField(fieldName);
    return f ? f->AsString().trimmed() : QString();
}

QString TVInfoAyuda::informacion(QLabel* label) const
{
    const Entry* e = findEntry(label);
    if (!e || !e->listening || e->path.isEmpty())
        return QString();
    QString text = e->path;
    // With path "P", column "COD" and a field holding " 7 ", the text is "P" and, on a second
    // line, "COD = 7".
    if (!e->keyColumn.isEmpty())
        text += QLatin1Char('\n') + e->keyColumn + QStringLiteral(" = ") + keyValue(e->fieldName);
    return text;
}

bool TVInfoAyuda::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (const Entry* e = findEntry(watched)) {
            // The key's field is read from the record: a failure is
            // reported here, inside the event delivery.
            QString text;
            // If the read fails, text stays empty and no box follows the reported error.
            Application().guard([&] { text = informacion(e->label.data()); });
            if (!text.isEmpty()) {
                MessageRequest box;
                box.text = text;
                box.caption = QStringLiteral("Información");
                box.kind = MsgKind::Information;
                showMessageBox(box);
            }
        }
    }
    // The press is not consumed here, so the label still handles it itself.
    return QObject::eventFilter(watched, event);
}
