/*
 * Shows a module's window inside the host's main window and ties the module's lifetime to it.
 * embed puts the window into the client widget's layout, the event filter passes later resizes of
 * that widget on to the module, and closing or destroying the host window unloads it.
 */
#include "HostWindow.h"
#include "FirstPaint.h"
#include "HostLog.h"
#include "ModuleLibrary.h"
#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

HostWindow::HostWindow(ModuleLibrary& module, QWidget* parent)
    : QMainWindow(parent), module_(module), client_(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Vemora"));
    auto* layout = new QVBoxLayout(client_);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(client_);
    client_->installEventFilter(this);
}

HostWindow::~HostWindow() { unloadModule(); }

bool HostWindow::embed(WId window)
{
    QWidget* w = QWidget::find(window);
    if (!w)
        return false;
    w->setParent(client_);
    client_->layout()->addWidget(w);
    // Connected before show, so that the first paint cannot be missed.
    connect(new FirstPaint(w, this), &FirstPaint::painted, this, &HostWindow::editorPainted);
    w->show();
    qCInfo(lcHost, "incrustado 0x%llx %dx%d", static_cast<unsigned long long>(window), w->width(), w->height());
    // The filter reports later changes only, so the current size is handed over here.
    module_.resize(client_->width(), client_->height());
    return true;
}

void HostWindow::unloadModule()
{
    // The close event and the destructor both come here; whichever is second finds nothing loaded.
    if (!module_.loaded())
        return;
    module_.unload();
    qCInfo(lcHost, "descargado");
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize && module_.loaded()) {
        const QSize s = static_cast<QResizeEvent*>(event)->size();
        module_.resize(s.width(), s.height());
        qCInfo(lcHost, "tamaño %dx%d", s.width(), s.height());
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    unloadModule();
    event->accept();
}
