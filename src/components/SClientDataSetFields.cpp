// The dataset's fields and parameters, found by name as the code spells them.
#include "SClientDataSet_p.h"
#include <algorithm>

// Keeps the dataset's fields and parameters in the order they were added and finds them by
// position or by name. FindField does the name search and answers nullptr on a miss; FieldByName
// wraps it and throws instead. Fields can be added only while the dataset is inactive, whereas
// addParam has no such check.
int SClientDataSet::fieldCount() const { return int(d->fields.size()); }

TField* SClientDataSet::field(int index) const
{
    // Checked before the cast below, where a negative index would become a huge unsigned one.
    if (index < 0 || index >= fieldCount())
        throw EDatabaseError(d->prefixed(QStringLiteral("Índice de campo fuera de rango: %1").arg(index)));
    return d->fields[std::size_t(index)];
}

TField* SClientDataSet::FindField(const QString& name) const
{
    // Code names its fields as they are spelt: that match first, cheaply.
    for (TField* f : d->fields)
        if (f->FieldName() == name)
            return f;
    // Reached only when no spelling is identical, so of two names differing in case alone the
    // exact one wins. The length test spares most case-folding comparisons.
    for (TField* f : d->fields)
        if (f->FieldName().size() == name.size() && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* SClientDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

void SClientDataSet::addField(TField* field)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(d->prefixed(QStringLiteral("No se pueden añadir campos a un conjunto de datos abierto")));
    d->fields.push_back(field);
}

void SClientDataSet::removeField(TField* field)
{
    if (d->destroying)
        return;
    // Both lists hold plain pointers, so the field must leave both or later loops would follow a
    // dead one.
    d->fields.erase(std::remove(d->fields.begin(), d->fields.end(), field), d->fields.end());
    d->calcFields.erase(std::remove(d->calcFields.begin(), d->calcFields.end(), field), d->calcFields.end());
}

TParam* SClientDataSet::addParam(const QString& name, FieldType type)
{
    // Each parameter has its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    d->params.push_back(std::make_unique<TParam>(name, type));
    return d->params.back().get();
}

int SClientDataSet::paramCount() const { return int(d->params.size()); }

TParam* SClientDataSet::param(int index) const
{
    if (index < 0 || index >= paramCount())
        throw EDatabaseError(d->prefixed(QStringLiteral("Índice de parámetro fuera de rango: %1").arg(index)));
    return d->params[std::size_t(index)].get();
}

TParam* SClientDataSet::ParamByName(const QString& name) const
{
    for (const auto& p : d->params)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    throw EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}
