#pragma once
#include <QMainWindow>
#include <QtGui/qwindowdefs.h>

class ModuleLibrary;

// The host's main window: holds the module's editor in its client area and
// keeps it the client area's size.
class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostWindow(ModuleLibrary& module, QWidget* parent = nullptr);
    ~HostWindow() override;

    // Reparents the module's window into the client area; false when the
    // handle names no widget of this process.
    bool embed(WId window);
    // Unloads the module (once), before the window goes.
    void unloadModule();

signals:
    // The embedded editor has been painted for the first time, with the
    // data its creation opened.
    void editorPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ModuleLibrary& module_;
    QWidget* client_;
};
