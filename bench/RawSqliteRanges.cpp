/*
 * Reads one company's rows through a single prepared statement, opened with the object and reused
 * by each read(). Every row adds one entry to each column array, so an index means the same row in
 * all of them, while the two text columns share one buffer cut by end offsets.
 */
#include "RawSqliteRanges.h"
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The text of DtsPNmPdind's query, in the provider's column order.
const char* const kRangesQuery =
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, "
    "RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = ? ORDER BY COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG";

void appendText(std::vector<char>& to, sqlite3_stmt* s, int column)
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    to.insert(to.end(), t, t + sqlite3_column_bytes(s, column));
}

}   // namespace

RawSqliteRanges::RawSqliteRanges(const QString& file)
{
    // One thread reads: no mutex around every column read, as the store opens its own.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db_, kRangesQuery, -1, &query_, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
}

RawSqliteRanges::~RawSqliteRanges()
{
    // The statement goes first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(query_);
    sqlite3_close(db_);
}

RangeColumns RawSqliteRanges::read(int company)
{
    RangeColumns c;
    sqlite3_stmt* s = query_;
    sqlite3_bind_int(s, 1, company);
    while (sqlite3_step(s) == SQLITE_ROW) {
        appendText(c.texts, s, 0);
        // Two rows of "BENCH" and "A" give usuaEnd 5, 11 and estaEnd 6, 12; a row's first text
        // starts at the previous row's estaEnd.
        c.usuaEnd.push_back(std::uint32_t(c.texts.size()));
        c.actHora.push_back(sqlite3_column_double(s, 1));
        appendText(c.texts, s, 2);
        c.estaEnd.push_back(std::uint32_t(c.texts.size()));
        c.codEmpr.push_back(sqlite3_column_int(s, 3));
        c.infAnos.push_back(sqlite3_column_double(s, 4));
        c.supAnos.push_back(sqlite3_column_double(s, 5));
        c.infSmlv.push_back(sqlite3_column_double(s, 6));
        c.supSmlv.push_back(sqlite3_column_double(s, 7));
        c.codRang.push_back(sqlite3_column_int(s, 8));
        // A NULL reads as 0 through sqlite3_column_int, so only this flag tells it from a stored
        // 0.
        c.ranFechNull.push_back(sqlite3_column_type(s, 9) == SQLITE_NULL);
        c.ranFech.push_back(sqlite3_column_int(s, 9));
        c.rmtPdin.push_back(sqlite3_column_int(s, 10));
    }
    // Without the reset the next read() could not bind another company.
    sqlite3_reset(s);
    return c;
}
