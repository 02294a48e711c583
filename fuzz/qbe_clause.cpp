// The query-by-example clause over any criteria: it is either refused with
// an EConvertError (a number or a date that is not one) or it reads, token
// by token, as exactly the criteria given: each column spelled as its name
// or quoted, each value one literal (a quoted text that decodes back to the
// typed value, or a number), nothing else. So no value ever becomes SQL of
// its own, and no text can close the statement and start another.
#include "Exceptions.h"
#include "FormatSettings.h"
#include "FuzzInput.h"
#include "QbeClause.h"
#include "TextUtils.h"
#include <QRegularExpression>
#include <cmath>

using appserver::FieldType;

namespace {

// Turns the input bytes into query-by-example criteria, has buildQbeClause write them as SQL, and
// reads the result back against the same criteria. tokens() cuts the clause into decoded tokens,
// Reader hands them out one at a time, and readTerm asks for exactly the sequence one criterion
// should give. The first mismatch ends the process through fuzz::fail, so code after a check can
// rely on it. A refused clause is never read; there only the error's message is checked.
enum class Kind { Word, QuotedName, Text, Number, Symbol };

struct Token
{
    Kind kind;
    QString text;   // decoded for quoted names and texts
};

// One pass from left to right in which each branch either moves forward or aborts. Only the plain
// space is skipped, so a semicolon, comma, tab or line break outside quotes reaches the last
// branch and fails.
QVector<Token> tokens(const QString& s)
{
    QVector<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // ASCII letters only: a bare name with any other letter fails at that letter, so such a name
    // has to come quoted.
    const auto isWordStart = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    while (i < n) {
        const QChar c = s.at(i);
        if (c == u' ') {
            ++i;
        } else if (isWordStart(c)) {
            const qsizetype b = i;
            while (i < n && (isWordStart(s.at(i)) || (s.at(i) >= u'0' && s.at(i) <= u'9')))
                ++i;
            out.append({Kind::Word, s.mid(b, i - b)});
        } else if (c == u'"' || c == u'\'') {
            QString v;
            ++i;
            for (;;) {
                if (i >= n)
                    fuzz::fail("una cita sin cerrar", s);
                if (s.at(i) == c) {
                    // A doubled quote stands for one quote and the text goes on; a single one
                    // closes it. 'a''b' decodes to a'b.
                    if (i + 1 < n && s.at(i + 1) == c) {
                        v += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s.at(i++);
            }
            out.append({c == u'"' ? Kind::QuotedName : Kind::Text, v});
        } else if ((c >= u'0' && c <= u'9') || c == u'-') {
            // Takes every character a number may hold without judging their order. A comment
            // opener such as -- therefore becomes a Number token, which neither a word nor a valid
            // number can match.
            const qsizetype b = i++;
            while (i < n && QStringLiteral("0123456789.eE+-").contains(s.at(i)))
                ++i;
            out.append({Kind::Number, s.mid(b, i - b)});
        } else if (c == u'<' && i + 1 < n && (s.at(i + 1) == u'>' || s.at(i + 1) == u'=')) {
            // Pairs are tried before single characters; otherwise >= would come out as > and = and
            // match no expected symbol.
            out.append({Kind::Symbol, s.mid(i, 2)});
            i += 2;
        } else if (c == u'>' && i + 1 < n && s.at(i + 1) == u'=') {
            out.append({Kind::Symbol, s.mid(i, 2)});
            i += 2;
        } else if (QStringLiteral("()=<>").contains(c)) {
            out.append({Kind::Symbol, QString(c)});
            ++i;
        } else {
            fuzz::fail("un carácter fuera de todo literal", s);
        }
    }
    return out;
}

// A cursor over the tokens: each reading method uses up one token, so the order of the calls is
// the grammar being checked. The whole clause is cut in the constructor, and a bad character
// aborts before the first read.
class Reader
{
public:
    Reader(const QString& clause) : clause_(clause), t_(tokens(clause)) {}

    void word(const char* w)
    {
        const Token& t = next();
        if (t.kind != Kind::Word || t.text != QLatin1String(w))
            fuzz::fail(w, clause_);
    }
    void symbol(const char* s)
    {
        const Token& t = next();
        if (t.kind != Kind::Symbol || t.text != QLatin1String(s))
            fuzz::fail(s, clause_);
    }
    void column(const QString& name)
    {
        const Token& t = next();
        // Compares decoded text, so a name passes whether it was written bare or in double quotes.
        if ((t.kind != Kind::Word && t.kind != Kind::QuotedName) || t.text != name)
            fuzz::fail("la columna no es la del criterio", clause_ + QLatin1Char('\n') + name);
    }
    void number(bool integer)
    {
        const Token& t = next();
        bool ok = t.kind == Kind::Number;
        const double v = t.text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || (integer && t.text.contains(QRegularExpression(QStringLiteral("[.eE]")))))
            fuzz::fail("un número que no es un número", clause_);
    }
    void text(const QString& value)
    {
        const Token& t = next();
        if (t.kind != Kind::Text || t.text != value)
            fuzz::fail("el literal no es el valor escrito", clause_ + QLatin1Char('\n') + value);
    }
    void end()
    {
        // Tokens left over here would be SQL that no criterion asked for.
        if (at_ != t_.size())
            fuzz::fail("sobra texto tras los criterios", clause_);
    }

private:
    const Token& next()
    {
        if (at_ >= t_.size())
            fuzz::fail("la cláusula acaba antes de tiempo", clause_);
        return t_[at_++];
    }
    QString clause_;
    QVector<Token> t_;
    qsizetype at_ = 0;
};

const char* comparison(QbeOperator op)
{
    switch (op) {
    case QbeOperator::Igual: return "=";
    case QbeOperator::Distinto: return "<>";
    case QbeOperator::Mayor: return ">";
    case QbeOperator::MayorIgual: return ">=";
    case QbeOperator::Menor: return "<";
    case QbeOperator::MenorIgual: return "<=";
    default: return "LIKE";
    }
}

// Follows one of three shapes: a day range for dates, a bare number for numeric columns, and a
// quoted literal for the rest. The two pattern operators take the literal shape whatever the
// column's type.
void readTerm(Reader& r, const QbeCriterion& c, bool upperCase)
{
    const bool like = c.op == QbeOperator::Contiene || c.op == QbeOperator::EmpiezaPor;
    if (c.type == FieldType::DateTime && !like) {
        switch (c.op) {
        case QbeOperator::Igual:
        case QbeOperator::Distinto: {
            const bool eq = c.op == QbeOperator::Igual;
            // Equality reads as (F >= a AND F < b) and its opposite as (F < a OR F >= b). The
            // parentheses keep that OR from mixing with the AND that joins the criteria. Only the
            // form is checked here, not the two bounds.
            r.symbol("(");
            r.column(c.field);
            r.symbol(eq ? ">=" : "<");
            r.number(false);
            r.word(eq ? "AND" : "OR");
            r.column(c.field);
            r.symbol(eq ? "<" : ">=");
            r.number(false);
            r.symbol(")");
            return;
        }
        default:
            r.column(c.field);
            // Mayor and MayorIgual share one symbol, as do Menor and MenorIgual, so only the
            // number, which is not compared, can tell them apart.
            r.symbol(c.op == QbeOperator::Mayor || c.op == QbeOperator::MayorIgual ? ">=" : "<");
            r.number(false);
            return;
        }
    }
    if ((c.type == FieldType::Int16 || c.type == FieldType::Int32 || c.type == FieldType::Float) && !like) {
        r.column(c.field);
        r.symbol(comparison(c.op));
        r.number(c.type != FieldType::Float);
        return;
    }
    // The value is used as typed, neither trimmed nor escaped: ab becomes %ab% for Contiene and
    // ab% for EmpiezaPor.
    QString pattern = c.value;
    if (c.op == QbeOperator::Contiene)
        pattern = u'%' + pattern + u'%';
    else if (c.op == QbeOperator::EmpiezaPor)
        pattern += u'%';
    // Both sides are folded by SQL, as in UPPER(F) LIKE UPPER('%ab%'), so the literal must keep
    // the typed letter case.
    if (upperCase) {
        r.word("UPPER");
        r.symbol("(");
    }
    r.column(c.field);
    if (upperCase)
        r.symbol(")");
    if (like)
        r.word("LIKE");
    else
        r.symbol(comparison(c.op));
    if (upperCase) {
        r.word("UPPER");
        r.symbol("(");
    }
    r.text(pattern);
    if (upperCase)
        r.symbol(")");
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    fuzz::Input in(data, size);
    const uint8_t flags = in.byte();
    QbeClauseOptions options;
    options.queryHasWhere = flags & 1;
    options.upperCase = flags & 2;
    // These settings are global and outlive the call, so both are set for every input; otherwise a
    // result could depend on the input before it.
    formatSettings().decimalSeparator = (flags & 4) ? u',' : u'.';
    formatSettings().dateSeparator = (flags & 8) ? u'-' : u'/';
    options.dateFormat = in.text(0x1f);
    QVector<QbeCriterion> criteria;
    // Each round takes at least one byte, so the loop ends. Input that runs out midway gives zeros
    // and empty texts, hence a blank value that is skipped below.
    while (!in.empty() && criteria.size() < 8) {
        QbeCriterion c;
        // The remainders bring any byte into the range of six types and eight operators.
        c.type = FieldType(in.byte() % 6);
        c.op = QbeOperator(in.byte() % 8);
        c.field = in.text(0x1f);
        c.value = in.text(0x1e);
        criteria.append(c);
    }

    QString clause;
    try {
        clause = buildQbeClause(criteria, options);
    } catch (const EConvertError& e) {
        // Only a number or a date can fail to be one.
        for (const QbeCriterion& c : criteria)
            if (c.type != FieldType::String && c.type != FieldType::Blob && !Trim(c.value).isEmpty()
                && e.message().contains(c.value))
                return 0;
        fuzz::fail("un error que no nombra un número ni una fecha", e.message());
    }

    Reader r(clause);
    // Blank criteria must leave no trace, so the opening word belongs to the first one with a
    // value. If all are blank, the clause may hold no token at all.
    bool first = true;
    for (const QbeCriterion& c : criteria) {
        if (Trim(c.value).isEmpty())
            continue;
        r.word(first ? (options.queryHasWhere ? "AND" : "WHERE") : "AND");
        first = false;
        readTerm(r, c, options.upperCase);
    }
    r.end();
    return 0;
}
