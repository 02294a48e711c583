/*
 * Builds a bar of ten tool buttons that drive the dataset of a data source. A click goes through
 * the application's guard to BtnClick, which asks BeforeAction, runs the dataset operation and
 * refreshes the bar. updateButtons derives every enabled state from the dataset, and runs again on
 * each signal of the source. The icons, hints and buttons_ are all indexed by the Button enum, so
 * their orders must stay the same.
 */
#include "TVNavegador.h"
#include "Application.h"
#include "Dialogs.h"
#include "SDataSource.h"
#include "SharedIcon.h"
#include <QMetaEnum>
#include <QToolButton>

namespace {
// In Button order: a new enum value needs its icon at the same position, and a hint in
// builtInHint.
const char* const kIcons[TVNavegador::ButtonCount] = {
    ":/ovemora/nav_first.png",  ":/ovemora/nav_prior.png",  ":/ovemora/nav_next.png", ":/ovemora/nav_last.png",
    ":/ovemora/nav_insert.png", ":/ovemora/nav_delete.png", ":/ovemora/nav_edit.png", ":/ovemora/nav_post.png",
    ":/ovemora/nav_cancel.png", ":/ovemora/nav_refresh.png"};

QString builtInHint(int b)
{
    static const QStringList hints = {QStringLiteral("Primer registro"),    QStringLiteral("Registro anterior"),
                                      QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
                                      QStringLiteral("Insertar registro"),  QStringLiteral("Borrar registro"),
                                      QStringLiteral("Editar registro"),    QStringLiteral("Grabar cambios"),
                                      QStringLiteral("Cancelar cambios"),   QStringLiteral("Refrescar datos")};
    return hints.at(b);
}
}   // namespace

TVNavegador::TVNavegador(QWidget* parent) : QWidget(parent)
{
    // Registers the resources explicitly, which Qt requires when they sit in a static library. It
    // must run before the first icon path is loaded.
    Q_INIT_RESOURCE(ovemora);
    for (int b = 0; b < ButtonCount; ++b) {
        auto* tb = new QToolButton(this);
        // Each button is named after its enum key, so the first one can be found as "nbFirst".
        tb->setObjectName(QString::fromLatin1(QMetaEnum::fromType<Button>().valueToKey(b)));
        tb->setIcon(sharedIcon(QString::fromLatin1(kIcons[b])));
        // A click leaves the focus where it is, so an edit being typed in is not left just by
        // pressing a button.
        tb->setFocusPolicy(Qt::NoFocus);
        // A refused operation is reported, not thrown through the button.
        connect(tb, &QToolButton::clicked, this,
                [this, b] { Application().guard([this, b] { BtnClick(Button(b)); }); });
        buttons_[b] = tb;
    }
    // Both calls go through the whole of buttons_, so they must wait until the loop has filled it.
    applyHints();
    updateButtons();
}

TVNavegador::~TVNavegador() = default;

SDataSource* TVNavegador::DataSource() const { return source_.data(); }

void TVNavegador::setDataSource(SDataSource* source)
{
    // The old source's connections go first; otherwise the bar would still react to it, and
    // setting the same source twice would update twice per signal.
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = source;
    if (source) {
        links_ << connect(source, &SDataSource::dataChange, this, [this] { updateButtons(); })
               << connect(source, &SDataSource::stateChange, this, [this] { updateButtons(); })
               << connect(source, &SDataSource::dataSetChanged, this, [this] { updateButtons(); });
    }
    // Also needed for a null source: it disables all the buttons.
    updateButtons();
}

TVNavegador::Buttons TVNavegador::VisibleButtons() const
{
    Buttons out;
    // isHidden tells whether a button was hidden explicitly, so the answer is right even while the
    // bar itself is not on screen.
    for (int b = 0; b < ButtonCount; ++b)
        if (!buttons_[b]->isHidden())
            out << Button(b);
    return out;
}

void TVNavegador::setVisibleButtons(const Buttons& visible)
{
    for (int b = 0; b < ButtonCount; ++b)
        buttons_[b]->setVisible(visible.contains(Button(b)));
    // Hiding or showing a button changes how many share the width, and no resize event comes to
    // lay them out again.
    layoutButtons();
}

void TVNavegador::setFlat(bool on)
{
    flat_ = on;
    for (auto* b : buttons_)
        b->setAutoRaise(on);
}

void TVNavegador::setHints(const QStringList& hints)
{
    hints_ = hints;
    applyHints();
}

void TVNavegador::applyHints()
{
    for (int b = 0; b < ButtonCount; ++b) {
        // With hints {"", "Atrás"} the first button keeps "Primer registro", the second shows
        // "Atrás" and the rest keep their built-in hints.
        const QString h = b < hints_.size() ? hints_.at(b) : QString();
        buttons_[b]->setToolTip(h.isEmpty() ? builtInHint(b) : h);
    }
}

void TVNavegador::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutButtons();
}

void TVNavegador::layoutButtons()
{
    // The visible buttons share the bar's width, as on the classic navigator.
    QList<QToolButton*> shown;
    for (auto* b : buttons_)
        if (!b->isHidden())
            shown << b;
    if (shown.isEmpty())
        return;
    // The division drops the remainder, which the last button takes: ten buttons in 205 pixels get
    // 20 each and the last one 25.
    const int w = width() / int(shown.size());
    int x = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const int bw = (i == shown.size() - 1) ? width() - x : w;
        shown[i]->setGeometry(x, 0, bw, height());
        x += bw;
    }
}

void TVNavegador::updateButtons()
{
    SClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    const bool active = ds && ds->active();
    // A missing or closed dataset counts as inactive, which is neither editing nor browsing, so
    // every button ends up disabled.
    const TDataSetState st = active ? ds->State() : TDataSetState::dsInactive;
    const bool editing = st == TDataSetState::dsEdit || st == TDataSetState::dsInsert;
    const bool browsing = st == TDataSetState::dsBrowse;
    const int count = active ? ds->recordCount() : 0;
    const int rec = active ? ds->recNo() : 0;
    // Record numbers start at 1. With five records, record 1 allows only next and last, record 5
    // only first and prior.
    const bool canGoBack = browsing && count > 0 && rec > 1;
    const bool canGoOn = browsing && count > 0 && rec < count;

    buttons_[nbFirst]->setEnabled(canGoBack);
    buttons_[nbPrior]->setEnabled(canGoBack);
    buttons_[nbNext]->setEnabled(canGoOn);
    buttons_[nbLast]->setEnabled(canGoOn);
    // Inserting works on an empty dataset; deleting and editing need a record.
    buttons_[nbInsert]->setEnabled(browsing);
    buttons_[nbDelete]->setEnabled(browsing && count > 0);
    buttons_[nbEdit]->setEnabled(browsing && count > 0);
    buttons_[nbPost]->setEnabled(editing);
    buttons_[nbCancel]->setEnabled(editing);
    buttons_[nbRefresh]->setEnabled(browsing);
}

// Tests only that the dataset is active, not whether the button is enabled. Errors of the
// operation pass to a direct caller; a click has them reported by the guard.
void TVNavegador::BtnClick(Button b)
{
    SClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    // Asked before the delete question, so a refusal here shows no confirmation.
    if (BeforeAction && !BeforeAction(b))
        return;
    switch (b) {
    case nbFirst: ds->first(); break;
    case nbPrior: ds->prior(); break;
    case nbNext: ds->next(); break;
    case nbLast: ds->last(); break;
    case nbInsert: ds->insert(); break;
    // With confirmation off the question is skipped; otherwise any answer but Yes keeps the
    // record.
    case nbDelete:
        if (!confirmDelete_
            || showMessageBox({QStringLiteral("¿Borrar el registro?"), QString(), MsgKind::Confirmation, true})
                   == MsgButton::Yes)
            ds->deleteRecord();
        break;
    case nbEdit: ds->edit(); break;
    case nbPost: ds->post(); break;   // the post itself asks the controls for their pending text
    case nbCancel: ds->cancel(); break;
    case nbRefresh: {
        // The position is restored by number, not by key, so another record may stand there if
        // rows changed. If it was 8 and only 5 records remain, the dataset stays where the refresh
        // left it.
        const int rec = ds->recNo();
        ds->refresh();
        if (rec > 0 && rec <= ds->recordCount())
            ds->setRecNo(rec);
        break;
    }
    }
    // Brings the buttons up to date at once, also after a declined delete.
    updateButtons();
}
