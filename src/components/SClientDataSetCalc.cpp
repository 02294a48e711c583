// Calculated fields: computed for the record under the cursor, for a row a
// view draws (kept for the last one), and again when a dataset they read changes.
#include "SClientDataSet_p.h"
#include <QScopeGuard>

using namespace appserver;

namespace {

// The datasets whose calculated fields are being computed, innermost last:
// what a handler reads from another dataset makes that one an input.
std::vector<SClientDataSet*>& computing()
{
    static std::vector<SClientDataSet*> stack;
    return stack;
}

}   // namespace

void SClientDataSet::Private::computeCalc(const ReadContext& ctx)
{
    if (calcFields.empty())
        return;
    ctx.calc->assign(calcFields.size(), QVariant());
    if (ctx.calc == &curCalc)
        curCalcStale = false;
    if (!q->OnCalcFields)
        return;
    ContextScope scope(contexts, ctx);
    computing().push_back(q);
    try {
        q->OnCalcFields(*q);
    } catch (...) {
        computing().pop_back();
        throw;
    }
    computing().pop_back();
}

// A calculated-fields handler of another dataset is reading this one.
void SClientDataSet::Private::noteRead() const
{
    const std::vector<SClientDataSet*>& stack = computing();
    if (stack.empty() || stack.back() == q)
        return;
    auto& deps = const_cast<Private*>(this)->dependents;
    SClientDataSet* reader = stack.back();
    for (const auto& p : deps)
        if (p == reader)
            return;
    deps.erase(std::remove(deps.begin(), deps.end(), nullptr), deps.end());
    deps.emplace_back(reader);
}

// The rows changed (opened, posted, deleted): what the dependents computed
// from them may be out of date.
void SClientDataSet::Private::rowsChanged()
{
    ++generation;
    const std::vector<QPointer<SClientDataSet>> told = dependents;
    for (const auto& p : told)
        if (p && p != q)
            p->d->inputsChanged();
}

// Calculated values are computed again when next read; views repaint them.
void SClientDataSet::Private::inputsChanged()
{
    if (state == TDataSetState::dsInactive || calcFields.empty() || telling)
        return;
    telling = true;   // a cycle of datasets reading each other ends here
    const auto done = qScopeGuard([this] { telling = false; });
    curCalcStale = true;
    // Datasets computed from these calculated values are out of date too.
    rowsChanged();
    tell(PendingCalc, &SClientDataSet::calculatedFieldsChanged);
}

void SClientDataSet::Private::calcCurrent()
{
    if (calcFields.empty())
        return;
    if (editing())
        computeCalc({-1, &buffer, &curCalc, true});
    else if (cur >= 0)
        computeCalc({cur, nullptr, &curCalc, true});
    else
        curCalc.assign(calcFields.size(), QVariant());
}

ReadContext SClientDataSet::Private::contextForRow(int row)
{
    const int stored = storedRow(row);
    const bool current = editing() ? row == q->currentRow() : stored == cur;
    if (current && curCalcStale)
        calcCurrent();
    if (editing() && current)
        return {-1, &buffer, &curCalc, false};
    if (current)
        return {stored, nullptr, &curCalc, false};
    const int physical = int(rows.physical(stored));
    if (!calcFields.empty() && (memoRow != physical || memoGeneration != generation)) {
        memoRow = -1;
        computeCalc({stored, nullptr, &memoCalc, true});
        memoRow = physical;
        memoGeneration = generation;
    }
    return {stored, nullptr, &memoCalc, false};
}
