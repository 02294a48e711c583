// Locate and the key index: finding a row by the values of its fields.
#include "SClientDataSet_p.h"
#include <cstring>

using namespace appserver;

namespace {

// Finds the first row whose fields equal the given values and moves the cursor there, unless only
// an answer is wanted. Locate resolves the names and brings in the remaining rows, then search
// takes the cheapest way that fits: the key index, a scan of one text column as stored, or matches
// on each row. The cursor changes only after a row is found. The index follows the stored rows, so
// reindex has to run when fetched rows are appended.
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// The result is a view into the argument, whose text must outlive it. Only blanks are dropped: "AB
// " gives a length of 2.
QStringView trimmedRight(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

std::size_t trimmedRight(const char* s, std::size_t n)
{
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
}

// A text key as the rows' stored UTF-8 compares against it.
struct TextKey
{
    QString text;
    QByteArray bytes;   // lower-cased when case is ignored
    // When false, bytes stays empty and the comparison uses text.
    bool ascii = true;
};

TextKey makeTextKey(const QString& s, bool caseInsensitive, bool trimRight)
{
    TextKey k;
    k.text = trimRight ? trimmedRight(s).toString() : s;
    for (QChar c : k.text)
        if (c.unicode() >= 0x80)
            k.ascii = false;
    if (k.ascii) {
        // ASCII has the same single bytes in Latin-1 and UTF-8, so these compare directly with the
        // stored ones.
        k.bytes = k.text.toLatin1();
        if (caseInsensitive)
            for (char& c : k.bytes)
                c = asciiLower(c);
    }
    return k;
}

bool textMatches(const ColumnStore::Text& t, const TextKey& key, bool caseInsensitive, bool partial, bool trimRight)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Bytes are compared only when both sides are ASCII; one accented letter on either side sends
    // the pair to Qt below.
    if (key.ascii && t.ascii) {
        const std::size_t n = trimRight && !partial ? trimmedRight(t.data, t.length) : t.length;
        const std::size_t k = std::size_t(key.bytes.size());
        // Lengths settle most rows: against a stored "MADRID" (6), the key "MAD" (3) goes on as a
        // partial key but fails as an exact one.
        if (partial ? n < k : n != k)
            return false;
        if (!caseInsensitive)
            return std::memcmp(t.data, key.bytes.constData(), k) == 0;
        // The key was lower-cased when it was made, so only the stored side is folded here.
        const char* a = t.data;
        const char* b = key.bytes.constData();
        for (std::size_t i = 0; i < k; ++i)
            if (asciiLower(a[i]) != b[i])
                return false;
        return true;
    }
    // Other characters: compare as Qt does, with its case folding.
    const QString value = QString::fromUtf8(t.data, t.length);
    // The view points into value, which therefore has to be a named local.
    QStringView v = trimRight && !partial ? trimmedRight(value) : QStringView(value);
    return partial ? v.startsWith(key.text, cs) : v.compare(key.text, cs) == 0;
}

}   // namespace

// values are the keys as given, converted the keys in their fields' types
// (texts compare as given).
bool SClientDataSet::Private::matches(int row, const KeyFields& keys, const QVariantList& values,
                                      const QVariantList& converted, LocateOptions options) const
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        TField* f = keys[i];
        const QVariant& key = values[qsizetype(i)];
        QVariant v;
        // A calculated value has no stored column: it is computed for this row, and the context
        // makes Value() read that row instead of the current one. The cast is needed because
        // contextForRow updates the kept values.
        if (f->FieldKind() == TFieldKind::Calculated) {
            auto* self = const_cast<Private*>(this);
            ContextScope scope(self->contexts, self->contextForRow(row));
            v = f->Value();
        } else {
            v = rows.value(row, f->slot_);
        }
        // A null key matches only a null value, and a null value matches nothing else.
        if (!key.isValid() || key.isNull()) {
            if (v.isValid())
                return false;
            continue;
        }
        if (!v.isValid())
            return false;
        if (f->DataType() == FieldType::String) {
            const Qt::CaseSensitivity cs =
                options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            const QString s = v.toString();
            const QString k = key.toString();
            // PartialKey affects text fields only; other types must still be equal.
            if (options.testFlag(LocateOption::PartialKey)) {
                if (!s.startsWith(k, cs))
                    return false;
                continue;
            }
            const bool trim = f->FixedChar();   // blank padding never decides a match
            if ((trim ? trimmedRight(s) : QStringView(s)).compare(trim ? trimmedRight(k) : QStringView(k), cs) != 0)
                return false;
        } else if (v != converted[qsizetype(i)]) {
            return false;
        }
    }
    return true;
}

// The first stored row matching, -1 when none.
int SClientDataSet::Private::search(const KeyFields& keys, const QVariantList& keyValues, LocateOptions options)
{
    const bool caseInsensitive = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    // Relies on at least one key and one value, which Locate has checked.
    TField* only = keys.front();
    const QVariant& first = keyValues.front();
    const bool oneDataField = keys.size() == 1 && only->FieldKind() == TFieldKind::Data;
    const bool text = only->DataType() == FieldType::String;
    // The index answers only exact, non-null, non-empty keys on its own column; everything else is
    // scanned.
    if (oneDataField && !caseInsensitive && !partial && keyIndex.active() && keyIndex.column() == only->slot_
        && first.isValid() && !first.isNull() && !(text && first.toString().isEmpty()))
        return keyIndex.find(rows, text ? first : only->converted(first));

    const int n = count();
    if (oneDataField && text && !first.isNull()) {
        // The incremental search's case: one text column, scanned as stored.
        const ColumnStore& col = rows.column(only->slot_);
        const bool trimRight = !partial && only->FixedChar();   // blank padding never decides a match
        const TextKey key = makeTextKey(first.toString(), caseInsensitive, trimRight);
        for (int r = 0; r < n; ++r) {
            const std::uint32_t p = rows.physical(r);
            // A null text is skipped, so even an empty partial key does not find it.
            if (!col.isNull(p) && textMatches(col.text(p), key, caseInsensitive, partial, trimRight))
                return r;
        }
        return -1;
    }
    // Each key in its field's type once, not again for every row.
    QVariantList converted = keyValues;
    // Text keys stay as given, and positions still line up with keyValues.
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (keys[i]->DataType() != FieldType::String)
            converted[qsizetype(i)] = keys[i]->converted(keyValues[qsizetype(i)]);
    for (int r = 0; r < n; ++r)
        if (matches(r, keys, keyValues, converted, options))
            return r;
    return -1;
}

bool SClientDataSet::Locate(const QString& keyFields, const QVariantList& keyValues, LocateOptions options)
{
    // When another dataset's OnCalcFields calls this, that dataset is recorded as a dependent, so
    // its calculated values are renewed when rows change here.
    d->noteRead();
    d->checkBrowseMode();
    KeyFields keys;
    const QStringView one = QStringView(keyFields).trimmed();
    if (!one.isEmpty() && !one.contains(QChar(u';')))   // the usual case: one field, no list to split
        keys.push_back(FieldByName(one.size() == keyFields.size() ? keyFields : one.toString()));
    else
        for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys.push_back(FieldByName(name.trimmed()));
    // Two fields with one value are refused, as is an empty field list, before any row is fetched.
    if (keys.empty() || qsizetype(keys.size()) != keyValues.size())
        throw EDatabaseError(
            d->prefixed(QStringLiteral("Locate: %1 campos y %2 valores").arg(keys.size()).arg(keyValues.size())));
    const bool move = !options.testFlag(LocateOption::NoMove);
    // The search sees only rows on the client, so the rest must come first, even for NoMove.
    d->fetchRest();
    // Fired before the result is known; a miss returns without AfterScroll.
    if (move)
        d->fire(BeforeScroll);
    const int found = d->search(keys, keyValues, options);
    if (found < 0)
        return false;
    if (!move)
        return true;
    d->cur = found;
    // Cleared even when the match is the first or last row.
    d->bof = d->eof = false;
    d->moved();
    d->fire(AfterScroll);
    return true;
}

QString SClientDataSet::indexedField() const { return d->indexedField; }

void SClientDataSet::setIndexedField(const QString& name)
{
    d->indexedField = name;
    // While closed only the name is kept, and the index is built on open.
    if (active())
        d->reindex();
}

void SClientDataSet::Private::reindex()
{
    // FindField does not throw, so an unknown name, like a calculated field, passes -1 and leaves
    // no index.
    const TField* f = indexedField.isEmpty() ? nullptr : q->FindField(indexedField);
    keyIndex.rebuild(rows, f && f->FieldKind() == TFieldKind::Data ? f->slot_ : -1);
}
