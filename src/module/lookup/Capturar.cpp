// The lookup routine and the lookup state it shares with the dialog.
#include "DLLUFORM.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TextUtils.h"

TVPField* gCampoLupa = nullptr;
TStringList* gSlTitulos = nullptr;
bool gBoDobleClick = false;
QString gStBusqueda;

namespace {

// A plain substring test over the upper-cased lines: "WHERE" inside a
// longer word or a sub-query counts too.
bool hasWhereLine(const TStringList& sql)
{
    for (const QString& line : sql.lines())
        if (UpperCase(line).contains(QLatin1String("WHERE")))
            return true;
    return false;
}

}   // namespace

bool CapturarCampo(TVPField* campo)
{
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de búsqueda no ha sido creado"));
    Captura->FBoAbrir = campo->Tag() == 0;
    gCampoLupa = campo;
    return Capturar(campo->Conexion(), campo->DataSet(), campo->SQL(), campo->Variables(), campo->Destino(),
                    campo->Valores(), campo->Titulos(), campo->Titulo());
}

bool Capturar(SDCOMConnection* Conexion, SClientDataSet* DataSet, TStringList& SQL, TStringList& Variables,
              TStringList& Destino, TStringList& Valores, TStringList& Titulos, const QString& Titulo)
{
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de búsqueda no ha sido creado"));
    // One dialog and one set of lookup state: a lookup cannot start while
    // another one is showing.
    if (Captura->isVisible())
        throw Exception(QStringLiteral("Ya hay una búsqueda en curso"));
    Captura->ensureControls();

    bool result = false;
    gBoDobleClick = false;

    Captura->FVariables->assign(Variables.lines());
    Captura->FValores->clear();
    Captura->FDestino->assign(Destino.lines());
    Captura->FDataSet = DataSet;
    Captura->setWindowTitle(Titulo);

    SClientDataSet* cds = Captura->CdsTmp;
    cds->setRemoteServer(Conexion);
    cds->setCommandText(QString());
    cds->setCommandText(SQL.text());
    TVSDBQbe* qbe = Captura->VSDBQbe1;
    qbe->SetDataset(cds);
    gSlTitulos = &Titulos;

    qbe->setTag(hasWhereLine(SQL) ? 1 : 0);

    // The short date format is the process's, shared with the host: a
    // blank one is set for everyone, not only for this lookup.
    FormatSettings& fs = formatSettings();
    if (Trim(fs.shortDateFormat).isEmpty())
        fs.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    qbe->setFormatoFecha(fs.shortDateFormat);

    qbe->setReemplazarFiltro(true);
    qbe->Inicializar(false);

    qbe->Vquery(qbe->Tag() == 0 ? QStringLiteral(" WHERE 1=0") : QStringLiteral(" AND 1=0"));

    Captura->DBGrid1->setEnabled(true);
    const int modalResult = Captura->exec();

    if (modalResult == TCaptura::mrOk || gBoDobleClick)
        result = true;
    if (Captura->FValores->count() > 0)
        Valores.assign(Captura->FValores->lines());
    cds->close();
    return result;
}
