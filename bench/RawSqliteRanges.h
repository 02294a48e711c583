#pragma once
#include <QString>
#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A company's ranges read with the bare sqlite3 C API, by the provider's own
// query, into plain column arrays (texts' UTF-8 in one buffer, the nulls of
// the one column that has them as flags): the same rows a fetch builds, at
// the least they can cost, and so the baseline of the fetches.
struct RangeColumns
{
    std::vector<char> texts;   // ACT_USUA then ACT_ESTA of each row
    std::vector<std::uint32_t> usuaEnd, estaEnd;   // where each row's texts end in texts
    std::vector<double> actHora, infAnos, supAnos, infSmlv, supSmlv;
    std::vector<std::int32_t> codEmpr, codRang, ranFech, rmtPdin;
    std::vector<bool> ranFechNull;

    std::size_t size() const { return codEmpr.size(); }
};

class RawSqliteRanges
{
public:
    explicit RawSqliteRanges(const QString& file);   // read-only
    ~RawSqliteRanges();
    RawSqliteRanges(const RawSqliteRanges&) = delete;
    RawSqliteRanges& operator=(const RawSqliteRanges&) = delete;

    RangeColumns read(int company);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* query_ = nullptr;
};
