#include "TVNotas.h"
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "NotesDialog.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

const QString kTip = QStringLiteral("Notas");
// CAM_NOTA of the note of a whole record: the column is part of the key and
// never empty, and no field is called so.
const QString kWholeRecord = QStringLiteral("*");

// A sheet with a folded corner: written on and yellow when there is a note.
QIcon drawSheetGlyph(bool written)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF sheet({{2.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {2.5, 14.5}});
    p.setPen(QPen(written ? QColor(150, 110, 0) : QColor(120, 120, 120), 1));
    p.setBrush(written ? QColor(255, 226, 110) : QColor(255, 255, 255));
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
    if (written) {
        p.setPen(QPen(QColor(120, 90, 0), 1));
        for (double y : {7.5, 9.5, 11.5})
            p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    }
    return QIcon(pm);
}

// Drawn once for the process: an icon made anew at every change of record
// would leave its pixmaps' keys in Qt's pixmap cache for good.
QIcon sheetGlyph(bool written)
{
    static const QIcon blank = drawSheetGlyph(false);
    static const QIcon withNote = drawSheetGlyph(true);
    return written ? withNote : blank;
}

bool hasRecord(const SClientDataSet* ds) { return ds && ds->active() && !ds->isEmpty(); }

}   // namespace

TVNotas::TVNotas(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    mostrarIndicador(false, kTip);
    // Its refusals ("Guarde el registro antes...") are reported, not thrown
    // through the button.
    connect(this, &QToolButton::clicked, this, [this] { Application().guard([this] { Click(); }); });
    // Without a COD_EMPR field the notes follow the application's company.
    connect(&Application(), &TApplication::tagChanged, this, [this] { programarIndicador(); });

    notas_ = new SClientDataSet(this);
    notas_->setObjectName(QStringLiteral("CdsGnNotas"));
    notas_->setProviderName(QStringLiteral("DtsGnNotas"));
    notas_->addParam(QStringLiteral("P_FORMA"), FieldType::String);
    notas_->addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16);
    for (const char* key : {"FOR_NOTA", "CAM_NOTA", "LLA_NOTA"})
        (new TField(notas_, QString::fromLatin1(key), FieldType::String))->setProviderRole(ProviderRole::Key);
    (new TField(notas_, QStringLiteral("COD_EMPR"), FieldType::Int16))->setProviderRole(ProviderRole::Key);
    new TField(notas_, QStringLiteral("TEX_NOTA"), FieldType::String);
    // The server stamps the author from the session: the client's values
    // are never asked for nor required.
    (new TField(notas_, QStringLiteral("ACT_USUA"), FieldType::String))->setProviderRole(ProviderRole::NotSent);
    (new TField(notas_, QStringLiteral("ACT_HORA"), FieldType::DateTime))->setProviderRole(ProviderRole::NotSent);
}

TVNotas::~TVNotas() = default;

SClientDataSet* TVNotas::DataSet() const { return dataSet_; }

void TVNotas::setDataSet(SClientDataSet* ds)
{
    for (const auto& c : enlaces_)
        disconnect(c);
    enlaces_.clear();
    dataSet_ = ds;
    if (ds) {
        enlaces_ << connect(ds, &SClientDataSet::recordChanged, this, [this] { programarIndicador(); });
        enlaces_ << connect(ds, &SClientDataSet::rowsReset, this, [this] { programarIndicador(); });
        enlaces_ << connect(ds, &SClientDataSet::stateChanged, this, [this] { programarIndicador(); });
    }
    programarIndicador();
}

void TVNotas::setForma(const QString& f)
{
    forma_ = f;
    programarIndicador();
}

void TVNotas::setCampo(const QString& c)
{
    campo_ = c;
    programarIndicador();
}

void TVNotas::setConexion(SDCOMConnection* c)
{
    conexion_ = c;
    programarIndicador();
}

SDCOMConnection* TVNotas::Conexion() const { return conexion_ ? conexion_.data() : formConnection(this); }

QString TVNotas::llave() const { return hasRecord(dataSet_) ? dataSet_->recordKeyText() : QString(); }

int TVNotas::empresa() const { return dataSet_ ? dataSet_->recordCompany() : Application().Tag(); }

// The notes of the form and company; read again when asked, or when the
// company, the form or the connection is another than last time.
SClientDataSet& TVNotas::notas(bool releer)
{
    SDCOMConnection* c = Conexion();
    if (!c)
        throw EDatabaseError(QStringLiteral("El botón de notas no tiene conexión con el servidor de aplicaciones."));
    const int company = empresa();
    if (releer || !notas_->active() || formaLeida_ != forma_ || empresaLeida_ != company
        || notas_->RemoteServer() != c) {
        notas_->close();
        notas_->setRemoteServer(c);
        notas_->ParamByName(QStringLiteral("P_FORMA"))->setAsString(forma_);
        notas_->ParamByName(QStringLiteral("P_COD_EMPR"))->setAsInteger(company);
        notas_->open();
        formaLeida_ = forma_;
        empresaLeida_ = company;
    }
    return *notas_;
}

QString TVNotas::storedCampo() const
{
    const QString campo = campo_.trimmed();
    return campo.isEmpty() ? kWholeRecord : campo;
}

// The row of the current record's note among the notes read; -1 when none.
int TVNotas::filaDeNota()
{
    const QString key = llave();
    const QString campo = storedCampo();
    const int cam = notas_->FieldByName(QStringLiteral("CAM_NOTA"))->Index();
    const int lla = notas_->FieldByName(QStringLiteral("LLA_NOTA"))->Index();
    for (int r = 0; r < notas_->rowCount(); ++r)
        if (notas_->textAt(r, cam, false).trimmed() == campo && notas_->textAt(r, lla, false).trimmed() == key)
            return r;
    return -1;
}

TVNotas::Nota TVNotas::nota()
{
    // A record not yet saved has no key, and so no note.
    if (!hasRecord(dataSet_) || dataSet_->State() == TDataSetState::dsInsert)
        return {};
    SClientDataSet& n = notas(true);
    const int r = filaDeNota();
    mostrarIndicador(r >= 0, kTip);
    if (r < 0)
        return {};
    const auto text = [&](const char* name, bool display) {
        return n.textAt(r, n.FieldByName(QString::fromLatin1(name))->Index(), display);
    };
    return {text("TEX_NOTA", false), text("ACT_USUA", true).trimmed(), text("ACT_HORA", true), true};
}

QString TVNotas::leerNota() { return nota().texto; }

void TVNotas::guardarNota(const QString& texto)
{
    if (!hasRecord(dataSet_))
        throw Exception(QStringLiteral("No hay un registro seleccionado para la nota."));
    if (dataSet_->State() == TDataSetState::dsInsert)
        throw Exception(QStringLiteral("Guarde el registro antes de escribir su nota."));
    SClientDataSet& n = notas(true);
    const int r = filaDeNota();
    const bool vacia = texto.trimmed().isEmpty();
    if (vacia && r < 0) {
        mostrarIndicador(false, kTip);
        return;
    }
    try {
        if (r >= 0)
            n.setRecNo(r + 1);
        if (vacia) {
            n.deleteRecord();
        } else {
            if (r >= 0) {
                n.edit();
            } else {
                n.append();
                n.FieldByName(QStringLiteral("FOR_NOTA"))->setAsString(forma_);
                n.FieldByName(QStringLiteral("CAM_NOTA"))->setAsString(storedCampo());
                n.FieldByName(QStringLiteral("LLA_NOTA"))->setAsString(llave());
                n.FieldByName(QStringLiteral("COD_EMPR"))->setAsInteger(empresa());
            }
            TField* tex = n.FieldByName(QStringLiteral("TEX_NOTA"));
            tex->setAsString(texto);
            // The column holds so much; a longer note is refused, not cut.
            if (tex->AsString() != texto)
                throw Exception(QStringLiteral("La nota es demasiado larga: se guardan hasta %1 caracteres.")
                                    .arg(tex->AsString().size()));
            n.post();
        }
    } catch (...) {
        n.cancel();
        throw;
    }
    mostrarIndicador(!vacia, kTip);
}

// A note that cannot be saved is reported and offered again as typed.
void TVNotas::Click()
{
    if (!hasRecord(dataSet_))
        throw Exception(QStringLiteral("No hay un registro seleccionado para la nota."));
    if (dataSet_->State() == TDataSetState::dsInsert)
        throw Exception(QStringLiteral("Guarde el registro antes de escribir su nota."));
    const Nota leida = nota();
    QString texto = leida.texto;
    for (;;) {
        NotesDialog dialog(tituloForma_, texto, leida.usuario, leida.hora, window());
        if (!runNotesDialog(dialog))
            return;
        texto = dialog.texto();
        if (texto == leida.texto)
            return;
        try {
            guardarNota(texto);
            return;
        } catch (const Exception& e) {
            ShowErrorMessage(e.message());
        }
    }
}

void TVNotas::programarIndicador()
{
    // Many moves in one go cost one look-up, after they settle.
    if (pendiente_)
        return;
    pendiente_ = true;
    QTimer::singleShot(0, this, [this] {
        pendiente_ = false;
        actualizarIndicador();
    });
}

// The indicator reads the server only when the company or the form
// changed; a refusal there (a company not granted) shows in the tooltip,
// and again, as an error, when the button is pressed.
void TVNotas::actualizarIndicador()
{
    if (!hasRecord(dataSet_) || dataSet_->State() == TDataSetState::dsInsert || !Conexion()) {
        mostrarIndicador(false, kTip);
        return;
    }
    try {
        notas(false);
        mostrarIndicador(filaDeNota() >= 0, kTip);
    } catch (const Exception& e) {
        mostrarIndicador(false, kTip + QStringLiteral(": ") + e.message());
    }
}

void TVNotas::mostrarIndicador(bool tiene, const QString& tip)
{
    const bool changed = tiene != tieneNota_ || icon().isNull();
    tieneNota_ = tiene;
    setIcon(sheetGlyph(tiene));
    setToolTip(tiene ? tip + QStringLiteral(" (el registro tiene una nota)") : tip);
    if (changed)
        emit indicadorCambiado(tiene);
}
