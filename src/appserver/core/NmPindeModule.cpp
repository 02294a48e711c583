/*
 * Builds the description of one remote data module: its named data providers and three callable
 * methods, put together in createNmPindeModule and returned as a pointer to const. Small helpers
 * fill in each ProviderDef with its SQL, parameters, labels and row rule, and a broken rule
 * surfaces as an AppServerError whose text is meant for the user. The methods read the session,
 * database and throttle from their MethodContext and answer through the return value or through
 * by-reference arguments. Their SQL statements are cached on the database and outlive a call, so
 * each use has to leave its statement reset. toCommaText packs a list of texts into the single
 * string that BuscarPathProgramaArreglo hands back.
 */
#include "NmPindeModule.h"
#include "IndemnityRules.h"
#include "DateTime.h"
#include "PasswordHash.h"
#include "Database.h"
#include "ValueKind.h"
#include "SessionTable.h"
#include <optional>

namespace appserver {

using store::Statement;

namespace {

// Makes a provider for a fixed query on one table, filtered by company. The SQL must hold exactly
// one placeholder, because the company is the only parameter declared. The result is not marked
// updatable; a caller that needs writing sets that itself, as the one for NM_PDIND does.
ProviderDef ownQuery(const QString& name, const QString& table, const QString& sql, const QString& companyParam)
{
    ProviderDef p;
    p.name = name;
    p.table = table;
    p.sql = sql;
    p.companyParam = companyParam;
    p.params = {ParamSource{companyParam}};
    p.companyKeyed = true;
    return p;
}

// A reading of the change history, which the server alone writes; the
// company is always the parameter P_COD_EMPR.
ProviderDef historyProvider(const QString& name, const QString& sql, const QStringList& params)
{
    ProviderDef p;
    p.name = name;
    p.table = QStringLiteral("GN_HISTO");
    p.sql = sql;
    // Parameters keep the order of the list, which has to be the order of the placeholders in the
    // SQL: P_TABLA, P_LLAVE, P_COD_EMPR for "TAB_HIST, LLA_HIST, COD_EMPR".
    for (const QString& param : params)
        p.params << ParamSource{param};
    // The name is fixed here, so params must contain it too; both callers pass it last.
    p.companyParam = QStringLiteral("P_COD_EMPR");
    return p;
}

// Supplies RMT_PDIN for the NM_PDIND provider, which registers this function under serverGiven.
// The number comes from the write's own database connection and is narrowed to 32 bits.
QVariant nextRangeNumber(const WriteContext& ctx)
{
    return QVariant(qint32(ctx.db.nextNumber(QStringLiteral("NM_PDIND"), QStringLiteral("RMT_PDIN"))));
}

// The labels of the editor's fields, so that a refusal reads as the form does.
QHash<QString, QString> auditLabels()
{
    return {{QStringLiteral("ACT_USUA"), QStringLiteral("Usuario")},
            {QStringLiteral("ACT_HORA"), QStringLiteral("Fecha")},
            {QStringLiteral("ACT_ESTA"), QStringLiteral("Operación")},
            {QStringLiteral("COD_EMPR"), QStringLiteral("empresa")}};
}

// Turns the result of a rule function into an outcome: an empty text means the row is acceptable,
// anything else is thrown and becomes the message of the refusal.
void refuse(const QString& problem)
{
    if (!problem.isEmpty())
        throw AppServerError(problem);
}

// Adds the wording and the row rule for NM_PINDE. The shared audit labels are assigned first and
// the table's own are merged in after; the other way round the assignment would discard them.
void describeParameters(ProviderDef& p)
{
    p.recordName = QStringLiteral("un parámetro de indemnización");
    p.labels = auditLabels();
    p.labels.insert(
        {{QStringLiteral("PRO_BASE"), QStringLiteral("Prototipo de base Indemnización")},
         {QStringLiteral("LIM_SMLV"), QStringLiteral("Limite UVT Retención")},
         {QStringLiteral("POR_RETE"), QStringLiteral("Porcentaje de Retención Excedido")},
         {QStringLiteral("FEC_UNO1"), QStringLiteral("Fecha Rango 1")},
         {QStringLiteral("FEC_DOS2"), QStringLiteral("Fecha Rango 2")},
         {QStringLiteral("PRO_REBO"), QStringLiteral("Prototipo de base bonificacion")},
         {QStringLiteral("CAS_CONT"), QStringLiteral("Secuencial WF")},
         {QStringLiteral("DES_DIAN"), QStringLiteral("Descontar días No Trabajados que interrumpen Contrato")}});
    // The rule looks at POR_RETE alone. It captures nothing, so it can outlive this function
    // inside the provider.
    p.rowRule = [](const RowValue& value) { refuse(retentionPercentProblem(value(QStringLiteral("POR_RETE")))); };
}

// Does for NM_PDIND what describeParameters does for NM_PINDE: shared labels first, then the
// table's own, then the row rule.
void describeRanges(ProviderDef& p)
{
    p.recordName = QStringLiteral("un rango");
    p.labels = auditLabels();
    p.labels.insert({{QStringLiteral("INF_ANOS"), QStringLiteral("Año Inicial")},
                     {QStringLiteral("SUP_ANOS"), QStringLiteral("Año Final")},
                     {QStringLiteral("INF_SMLV"), QStringLiteral("SMLV Inicial")},
                     {QStringLiteral("SUP_SMLV"), QStringLiteral("SMLV Final")},
                     {QStringLiteral("COD_RANG"), QStringLiteral("rango")},
                     {QStringLiteral("RAN_FECH"), QStringLiteral("Rango Fecha")}});
    // All four bounds go to one check, in the order lower and upper years, then lower and upper
    // SMLV. Keep that order, since the values are passed by position.
    p.rowRule = [](const RowValue& value) {
        refuse(rangeBoundsProblem({value(QStringLiteral("INF_ANOS")), value(QStringLiteral("SUP_ANOS")),
                                   value(QStringLiteral("INF_SMLV")), value(QStringLiteral("SUP_SMLV"))}));
    };
}

// Removes every double quote, inner ones included, so "A"B" becomes AB. The parameter is a copy,
// and the caller's text stays as it was.
QString stripQuotes(QString s) { return s.remove(QLatin1Char('"')); }

// Argument 2 is "user password companytype": it must be this session's.
// The password is an attempt of the user's as at a login, under the same
// throttle: a session must not be a way to guess it at a digest's speed.
void checkCredentials(MethodContext& ctx, const QString& text)
{
    // Without a throttle in the context an empty Start is used, and the check goes on unthrottled.
    // That is why the refusal below tests ctx.throttle as well as the missing attempt.
    LoginThrottle::Start start =
        ctx.throttle ? ctx.throttle->begin(ctx.session.userCode, ctx.throttleWaitMs) : LoginThrottle::Start{};
    if (ctx.throttle && !start.attempt)
        throw AppServerError(start.busy ? LoginThrottle::busyText() : LoginThrottle::waitText());
    std::optional<LoginThrottle::Attempt>& attempt = start.attempt;
    const SessionInfo& session = ctx.session;
    const QString denied = QStringLiteral("Las credenciales enviadas no corresponden a la sesión.");
    const QString userPrefix = session.userCode + QLatin1Char(' ');
    // The user code may differ in case, the user type may not. The size test keeps prefix and
    // suffix from overlapping, which would make the length given to mid() negative and return the
    // whole rest of the text.
    if (!text.startsWith(userPrefix, Qt::CaseInsensitive) || !text.endsWith(session.userType)
        || text.size() < userPrefix.size() + session.userType.size())
        throw AppServerError(denied);
    // For user ANA and type X, "ANA secret 12X" leaves "secret 12": the password, a blank and the
    // company. Splitting at the last blank lets a password contain blanks itself.
    const QString middle = text.mid(userPrefix.size(), text.size() - userPrefix.size() - session.userType.size());
    const int blank = middle.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        throw AppServerError(denied);
    bool ok = false;
    const int company = middle.mid(blank + 1).toInt(&ok);
    // The company must be one of the session's, and the password's digest must equal the one the
    // session holds. Each mismatch in this function gives the same text, so the caller does not
    // learn which part was wrong.
    if (!ok || !session.companies.contains(company)
        || !sameDigest(passwordDigest(middle.left(blank)), session.passwordDigest))
        throw AppServerError(denied);   // the attempt stays counted
    // Reached only when every part matched; attempt is empty when there is no throttle.
    if (attempt)
        attempt->succeeded();
}

// Returns the server's current time as a plain double, the same form in which the notes provider
// stamps ACT_HORA.
QVariant buscarFechaServidor(MethodContext&, QVector<MethodArg>& args)
{
    if (!args.isEmpty())
        throw AppServerError(QStringLiteral("BuscarFechaServidor no lleva argumentos."));
    return QVariant(double(Now()));
}

// Looks up the paths of one or more programs for the session's user. Argument 1 holds the names,
// as a list or a single value, and argument 2 the credentials; arguments 3 to 5 receive the user
// type, the user code and the paths.
QVariant buscarPathProgramaArreglo(MethodContext& ctx, QVector<MethodArg>& args)
{
    if (args.size() != 5)
        throw AppServerError(
            QStringLiteral("BuscarPathProgramaArreglo lleva cinco argumentos; llegaron %1.").arg(args.size()));
    // Index 1, the credentials, is left out because it is only read. The message counts from one,
    // so index 2 is reported as argument 3.
    for (int i : {0, 2, 3, 4})
        if (!args[i].byRef)
            throw AppServerError(
                QStringLiteral("El argumento %1 de BuscarPathProgramaArreglo va por referencia.").arg(i + 1));
    // Comes before any lookup or output, so a refused call leaves the arguments unchanged.
    checkCredentials(ctx, args[1].value.toString());

    QStringList names;
    if (valueKind(args[0].value) == ValueKind::List) {
        for (const QVariant& v : args[0].value.toList())
            names << stripQuotes(v.toString());
    } else if (!args[0].value.isNull()) {
        names << stripQuotes(args[0].value.toString());
    }

    // The join with GN_UPROG limits the answer to programs linked to this user; a program that
    // exists without that link looks the same as an unknown one.
    Statement& s =
        ctx.db.cached(QStringLiteral("SELECT P.PAT_PROG FROM GN_PROGR P JOIN GN_UPROG U ON U.NOM_PROG = P.NOM_PROG "
                                     "WHERE U.COD_USUA = ? AND UPPER(P.NOM_PROG) = UPPER(?)"));
    QStringList paths;
    for (const QString& name : names) {
        // SQLite does not accept new bindings on a statement that has been stepped and not reset,
        // so this must precede the binds on every round.
        s.reset();
        s.bind(1, ctx.session.userCode);
        s.bind(2, name);
        // A name without a row still adds an empty path, which keeps paths and names in step: if
        // the second of three is not found, the text is "p1,,p3".
        paths << (s.step() ? s.value(0, FieldType::String).toString() : QString());
    }
    // Ends the last lookup, so that the cached statement does not keep its read open after the
    // call.
    s.reset();

    args[2].value = ctx.session.userType;
    args[3].value = ctx.session.userCode;
    // The client gets a list holding one string, not one element per path. A null first argument
    // gives an empty string there, while a single name not found gives a pair of quotes.
    args[4].value = QVariantList{toCommaText(paths)};
    return QVariant();
}

// Whether a code names a company at all, for the login's message about a
// company the user was not granted. The session's grants hide the other
// companies' rows, so this one statement is granted the company it asks
// about, and answers no more than yes or no.
QVariant existeEmpresa(MethodContext& ctx, QVector<MethodArg>& args)
{
    if (args.size() != 1)
        throw AppServerError(QStringLiteral("ExisteEmpresa lleva un argumento; llegaron %1.").arg(args.size()));
    bool ok = false;
    const int code = args[0].value.toInt(&ok);
    // Only codes that fit a signed 16-bit integer are looked up. Text that is not a number, or a
    // code such as 40000, is answered with false instead of an error.
    if (!ok || code < -32768 || code > 32767)
        return QVariant(false);
    // Must come before the step, or the row of a company outside the session's grants would stay
    // hidden and the answer would be false.
    ctx.db.grantCompanies({code});
    Statement& s = ctx.db.cached(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"));
    s.bind(1, code);
    const bool found = s.step();
    s.reset();
    return QVariant(found);
}

}   // namespace

QString toCommaText(const QStringList& items)
{
    // Joined plainly, one empty item would give the same empty text as an empty list. Two empty
    // items need no such case, as they give a lone comma.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    for (const QString& item : items) {
        bool quote = false;
        // The limit of 32 covers tabs, line breaks and other control characters as well as the
        // blank.
        for (QChar c : item)
            if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(','))
                quote = true;
        if (quote) {
            // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
            QString q = item;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

std::shared_ptr<const RemoteDataModule> createNmPindeModule()
{
    auto m = std::make_shared<RemoteDataModule>();
    m->serverGuid = QStringLiteral("{14B17789-3B55-4642-B671-204E3665E5D5}");
    m->serverName = QStringLiteral("VNmPinde.VNmPindeDMR");
    m->clientTables = {QStringLiteral("NM_PINDE"), QStringLiteral("NM_PDIND"), QStringLiteral("NM_TPROT"),
                       QStringLiteral("NM_TINDE"), QStringLiteral("GN_EMPRE")};

    // No SQL is set for this provider, only its table and the clientText flag. The detail entry
    // ties it to NM_PDIND through COD_EMPR and carries the message used when such rows exist.
    ProviderDef pinde;
    pinde.name = QStringLiteral("DtsPNmPInde");
    pinde.clientText = true;
    pinde.table = QStringLiteral("NM_PINDE");
    pinde.updatable = true;
    pinde.companyKeyed = true;
    // A second session may still see ranges the first one's screen did not.
    pinde.details = {DetailTable{QStringLiteral("NM_PDIND"),
                                 {QStringLiteral("COD_EMPR")},
                                 QStringLiteral("Existen detalles para el parámetro seleccionado...")}};
    pinde.logged = true;
    describeParameters(pinde);
    m->addProvider(pinde);

    ProviderDef pdind = ownQuery(
        QStringLiteral("DtsPNmPdind"), QStringLiteral("NM_PDIND"),
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
                       "COD_RANG, RAN_FECH, RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = ? "
                       "ORDER BY COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG"),
        QStringLiteral("P_COD_EMPR"));
    pdind.updatable = true;
    pdind.writtenOnly = {QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")};
    // The function itself is stored, not a number, so a value is drawn when it is called and not
    // while the module is being built.
    pdind.serverGiven.insert(QStringLiteral("RMT_PDIN"), nextRangeNumber);
    pdind.logged = true;
    describeRanges(pdind);
    m->addProvider(pdind);

    m->addProvider(ownQuery(QStringLiteral("DtsPNmTProt"), QStringLiteral("NM_TPROT"),
                            QStringLiteral("SELECT COD_EMPR, COD_PROT, NOM_PROT FROM NM_TPROT WHERE COD_EMPR = ? "
                                           "ORDER BY COD_EMPR, COD_PROT"),
                            QStringLiteral("P_COD_EMPR")));
    m->addProvider(ownQuery(QStringLiteral("DtsPNmTinde"), QStringLiteral("NM_TINDE"),
                            QStringLiteral("SELECT COD_EMPR, NOM_TIND, COD_TIND FROM NM_TINDE WHERE COD_EMPR = ? "
                                           "ORDER BY COD_EMPR, COD_TIND"),
                            QStringLiteral("P_COD_EMPR")));
    // Its company parameter is called PSM_COD_EMPR, unlike the P_COD_EMPR of the other providers.
    m->addProvider(ownQuery(QStringLiteral("DtsGnEmpre"), QStringLiteral("GN_EMPRE"),
                            QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR "
                                           "FROM GN_EMPRE WHERE COD_EMPR = ? ORDER BY COD_EMPR"),
                            QStringLiteral("PSM_COD_EMPR")));

    // Has neither table nor SQL. With an empty table name PacketReader::roleOf never sees a column
    // as the provider's own, so while updatable is off, roles follow the origin table's key alone.
    ProviderDef temporal;
    temporal.name = QStringLiteral("DtsPTemporal");
    temporal.clientText = true;
    m->addProvider(temporal);

    // What the host framework's master form needs: the user's companies and
    // the notes of a form.
    ProviderDef companies;
    companies.name = QStringLiteral("DtsGnUempr");
    companies.table = QStringLiteral("GN_EMPRE");
    companies.sql = QStringLiteral("SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U "
                                   "JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR "
                                   "WHERE U.COD_USUA = ? ORDER BY E.COD_EMPR");
    // The only placeholder is the user code. The parameter has no name for a client to fill and
    // sets the flag instead; no companyParam is given, as the query spans all of the user's
    // companies.
    companies.params = {ParamSource{QString(), true}};
    m->addProvider(companies);

    ProviderDef notes;
    notes.name = QStringLiteral("DtsGnNotas");
    notes.table = QStringLiteral("GN_NOTAS");
    notes.sql = QStringLiteral("SELECT FOR_NOTA, CAM_NOTA, LLA_NOTA, COD_EMPR, TEX_NOTA, ACT_USUA, ACT_HORA "
                               "FROM GN_NOTAS WHERE FOR_NOTA = ? AND COD_EMPR = ? ORDER BY CAM_NOTA, LLA_NOTA");
    // The order follows the placeholders, FOR_NOTA first and COD_EMPR second; companyParam then
    // points to the second by name.
    notes.params = {ParamSource{QStringLiteral("P_FORMA")}, ParamSource{QStringLiteral("P_COD_EMPR")}};
    notes.companyParam = QStringLiteral("P_COD_EMPR");
    notes.updatable = true;
    notes.companyKeyed = true;
    // Who wrote a note and when is the server's word, not the client's.
    notes.serverStamped.insert(QStringLiteral("ACT_USUA"),
                               [](const WriteContext& ctx) { return QVariant(ctx.session.userCode); });
    // Now() runs inside the function, so each stamp is the time of its own write and not that of
    // building the module.
    notes.serverStamped.insert(QStringLiteral("ACT_HORA"), [](const WriteContext&) { return QVariant(double(Now())); });
    m->addProvider(notes);

    // The change history of one record, newest first; written only by the
    // server, beside each change of a logged provider.
    m->addProvider(
        historyProvider(QStringLiteral("DtsGnHisto"),
                        QStringLiteral("SELECT ACT_USUA, ACT_HORA, OPE_HIST, CAM_HIST, ANT_HIST, NUE_HIST, NUM_HIST "
                                       "FROM GN_HISTO WHERE TAB_HIST = UPPER(?) AND LLA_HIST = ? AND COD_EMPR = ? "
                                       "ORDER BY NUM_HIST DESC"),
                        {QStringLiteral("P_TABLA"), QStringLiteral("P_LLAVE"), QStringLiteral("P_COD_EMPR")}));

    // The whole change history of one table of a company, newest first: the
    // range table as it stood on a date is today's with these undone.
    m->addProvider(historyProvider(
        QStringLiteral("DtsGnHistoTabla"),
        QStringLiteral("SELECT NUM_HIST, ACT_HORA, OPE_HIST, LLA_HIST, CAM_HIST, ANT_HIST, NUE_HIST "
                       "FROM GN_HISTO WHERE TAB_HIST = UPPER(?) AND COD_EMPR = ? ORDER BY NUM_HIST DESC"),
        {QStringLiteral("P_TABLA"), QStringLiteral("P_COD_EMPR")}));

    // These strings are the names the methods are called by, and the error texts above repeat
    // them; change both together.
    m->addMethod(QStringLiteral("BuscarFechaServidor"), buscarFechaServidor);
    m->addMethod(QStringLiteral("BuscarPathProgramaArreglo"), buscarPathProgramaArreglo);
    m->addMethod(QStringLiteral("ExisteEmpresa"), existeEmpresa);
    return m;
}

}   // namespace appserver
