#include "PacketReader.h"
#include "ValueKind.h"
#include "ColumnTypes.h"
#include <QHash>

namespace appserver {

using store::Statement;

ProviderRole PacketReader::roleOf(const QString& table, const QString& column, const store::TableColumn* origin) const
{
    const bool ownTable = !provider_.table.isEmpty() && table.compare(provider_.table, Qt::CaseInsensitive) == 0;
    if (!origin || (provider_.updatable && !ownTable))
        return ProviderRole::NotSent;   // an expression, or a column the provider cannot write
    if (ownTable)
        return provider_.roleOf(column, origin->keyOrdinal > 0);
    return origin->keyOrdinal > 0 ? ProviderRole::Key : ProviderRole::WrittenCompared;
}

namespace {
// Every reply describes its columns, and a schema has few declared types:
// each is parsed once per thread, not once per column of every call.
bool declaredTypeOf(const QString& declared, store::DeclaredType& out)
{
    struct Parsed
    {
        bool typed = false;
        store::DeclaredType type;
    };
    thread_local QHash<QString, Parsed> parsed;
    if (const auto it = parsed.constFind(declared); it != parsed.constEnd()) {
        out = it->type;
        return it->typed;
    }
    Parsed p;
    p.typed = parseDeclaredType(declared, p.type);
    if (parsed.size() >= 256)   // texts no schema holds so many of
        parsed.clear();
    parsed.insert(declared, p);
    out = p.type;
    return p.typed;
}
}   // namespace

ColumnDef PacketReader::describe(Statement& s, int col, bool& typed)
{
    ColumnDef c;
    c.name = s.columnName(col);
    const QString table = s.originTable(col);
    const QString column = s.originColumn(col);
    const store::TableColumn* origin = nullptr;
    if (!table.isEmpty()) {
        if (const store::TableInfo* info = catalog_.tableInfo(table)) {
            const int i = info->indexOf(column);
            if (i >= 0)
                origin = &info->columns[size_t(i)];
        }
    }
    QString declared = s.declaredType(col);
    if (declared.isEmpty() && origin)
        declared = origin->declaredType;
    store::DeclaredType t;
    typed = declaredTypeOf(declared, t);
    c.type = t.type;
    c.size = t.size;
    c.fixedLength = t.fixedLength;
    c.notNull = origin && origin->notNull;
    c.role = roleOf(table, column, origin);
    return c;
}

namespace {
// A budget as a person reads it: MB, or kB below one.
QString sizeText(qint64 bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 kB").arg(std::max<qint64>(bytes / 1024, 1));
}

// An expression column has no declared type: it takes the type of the
// values it holds (integers, numbers, texts or blobs), and its values are
// kept as that type.
ColumnStore settleUntyped(ColumnStore&& values, ColumnDef& c)
{
    const std::size_t n = values.rowCount();
    bool anyText = false, anyFloat = false, anyBlob = false;
    int longest = 1;
    for (std::size_t r = 0; r < n; ++r) {
        const QVariant v = values.get(r);
        switch (valueKind(v)) {
        case ValueKind::Real: anyFloat = true; break;
        case ValueKind::Bytes: anyBlob = true; break;
        case ValueKind::Text:
            anyText = true;
            longest = std::max(longest, int(v.toString().size()));
            break;
        default: break;
        }
    }
    c.type = anyBlob ? FieldType::Blob : anyText ? FieldType::String : anyFloat ? FieldType::Float : FieldType::Int32;
    c.size = c.type == FieldType::String ? longest : 0;
    ColumnStore out(c.type, 0, false);
    out.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        const QVariant v = values.get(r);
        out.append(c.type == FieldType::Int32 && !v.isNull() ? QVariant(qint32(v.toLongLong())) : v);
    }
    return out;
}
}   // namespace

// Every call of a provider describes the same columns: the catalogue is
// asked once per prepared statement.
QVector<ColumnDef> PacketReader::describe(Statement& s, std::vector<bool>& typed)
{
    Statement::KeptColumns& kept = s.keptColumns();
    if (kept.provider == &provider_ && kept.schema == catalog_.schemaGeneration()
        && kept.providerName == provider_.name) {
        typed = kept.typed;
        return kept.columns;
    }
    const int n = s.columnCount();
    QVector<ColumnDef> columns;
    columns.reserve(n);
    typed.assign(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        bool t = false;
        columns.append(describe(s, i, t));
        typed[size_t(i)] = t;
    }
    kept = {&provider_, provider_.name, catalog_.schemaGeneration(), columns, typed};
    return columns;
}

DataPacket PacketReader::read(Statement& s, int maxRows, qint64 maxBytes)
{
    return PageReader(catalog_, provider_, s, maxRows, maxBytes).next(0);
}

PageReader::PageReader(store::Database& catalog, const ProviderDef& provider, Statement& s, int maxRows,
                       qint64 maxBytes)
    : s_(s), maxRows_(maxRows), maxBytes_(maxBytes), providerName_(provider.name)
{
    columns_ = PacketReader(catalog, provider).describe(s, typed_);
}

void PageReader::readRow(std::vector<ColumnStore>& columns)
{
    const int n = int(columns_.size());
    if (maxRows_ > 0 && read_ >= maxRows_)
        throw AppServerError(
            QStringLiteral("La consulta devuelve más de %1 filas; restrinja la búsqueda.").arg(maxRows_));
    if (maxBytes_ > 0 || maxPageBytes_ > 0) {
        const qint64 row = rowBytes(s_, n);
        bytes_ += row;
        pageBytes_ += row;
        if (maxBytes_ > 0 && bytes_ > maxBytes_)
            throw AppServerError(QStringLiteral("La consulta devuelve más de %1 MB; restrinja la búsqueda.")
                                     .arg(maxBytes_ / (1024 * 1024)));
        if (maxPageBytes_ > 0 && pageBytes_ > maxPageBytes_)
            throw AppServerError(QStringLiteral("Las filas de %1 pasan de %2 en una sola respuesta; léalas por "
                                                "partes (PacketRecords).")
                                     .arg(providerName_, sizeText(maxPageBytes_)));
    }
    for (int i = 0; i < n; ++i) {
        if (typed_[size_t(i)])
            s_.appendTo(i, columns_[i].type, columns[size_t(i)]);
        else
            columns[size_t(i)].append(s_.naturalValue(i));
    }
    ++read_;
}

// The values go from the statement straight into the packet's columns, one
// row at a time: there is never a row of QVariant for the whole result.
DataPacket PageReader::next(int rows)
{
    const int n = int(columns_.size());
    pageBytes_ = 0;
    std::vector<ColumnStore> columns;
    columns.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        columns.push_back(typed_[size_t(i)] ? ColumnStore(columns_[i].type, 0, false) : ColumnStore());
    for (int taken = 0; !done_ && (rows <= 0 || taken < rows); ++taken) {
        if (!pending_ && !s_.step()) {
            done_ = true;
            break;
        }
        pending_ = false;
        readRow(columns);
    }
    // One row ahead, so that the last page says that it is the last.
    if (!done_) {
        pending_ = s_.step();
        done_ = !pending_;
    }
    for (int i = 0; i < n; ++i)
        if (!typed_[size_t(i)]) {
            columns[size_t(i)] = settleUntyped(std::move(columns[size_t(i)]), columns_[i]);
            typed_[size_t(i)] = true;
            // Texts of later pages may be longer than this page's longest.
            if (!done_ && columns_[i].type == FieldType::String)
                columns_[i].size = 0;
        }
    DataPacket p;
    p.columns = columns_;
    p.rows = PacketRows(std::move(columns));
    return p;
}

// What a row of the statement takes once in the packet: a text as UTF-16
// (twice its UTF-8 bytes at most), a blob as its bytes, and each value's
// own cell.
qint64 PageReader::rowBytes(Statement& s, int columns)
{
    constexpr qint64 cell = sizeof(QVariant);
    qint64 bytes = qint64(sizeof(Row));
    for (int i = 0; i < columns; ++i)
        bytes += cell + s.packetBytes(i);
    return bytes;
}

}   // namespace appserver
