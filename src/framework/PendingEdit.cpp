#include "PendingEdit.h"
#include "Application.h"
#include "Dialogs.h"
#include "SClientDataSet.h"

namespace {
bool editing(const SClientDataSet* ds)
{
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}
}   // namespace

bool postPendingEdits(const QList<SClientDataSet*>& dataSets)
{
    for (SClientDataSet* ds : dataSets)
        if (editing(ds) && !Application().guard([ds] { ds->post(); }))
            return false;
    return true;
}

// A cancel runs the dataset's events (a record's scroll re-reads its
// details from the server): a failure there is reported, not thrown into
// the close, key or row change that asked.
bool cancelPendingEdits(const QList<SClientDataSet*>& dataSets)
{
    bool all = true;
    for (SClientDataSet* ds : dataSets)
        if (editing(ds) && !Application().guard([ds] { ds->cancel(); }))
            all = false;
    return all;
}

bool resolvePendingEdits(const QList<SClientDataSet*>& dataSets)
{
    QList<SClientDataSet*> changed;
    QList<SClientDataSet*> untouched;
    for (SClientDataSet* ds : dataSets) {
        if (!editing(ds))
            continue;
        // Text still in a control counts as typed: the controls write it now.
        // Text the field refuses is reported, and the user stays with it.
        if (!Application().guard([ds] { emit ds->updatingRecord(); }))
            return false;
        (ds->Modified() ? changed : untouched) << ds;
    }
    // An untouched new record is dropped only once the changes are settled:
    // dropping a record may close its details, changes and all.
    if (changed.isEmpty()) {
        cancelPendingEdits(untouched);
        return true;
    }
    MessageRequest question;
    question.text = QStringLiteral("¿Desea guardar los cambios?");
    question.kind = MsgKind::Confirmation;
    question.withCancel = true;
    const QStringList answers = {QStringLiteral("Guardar"), QStringLiteral("Descartar"), QStringLiteral("Cancelar")};
    switch (showMessageBox(question, answers)) {
    case MsgButton::Yes:
        // A refused post keeps the edit: the error is shown and the user stays.
        if (!postPendingEdits(changed))
            return false;
        cancelPendingEdits(untouched);
        return true;
    case MsgButton::No:
        cancelPendingEdits(changed);
        cancelPendingEdits(untouched);
        return true;
    default: return false;
    }
}

bool resolvePendingEdit(SClientDataSet* ds) { return resolvePendingEdits({ds}); }
