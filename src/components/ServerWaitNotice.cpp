/*
 * Builds the wait dialog and holds it open until its owner calls finish(). The button, Escape and
 * the window's close all lead to reject(), which before finish() only passes on the wish to
 * cancel.
 */
#include "ServerWaitNotice.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ServerWaitNotice::ServerWaitNotice(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerWaitNotice"));
    setWindowTitle(QStringLiteral("Vemora"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    message_ = new QLabel(QStringLiteral("Esperando al servidor de aplicaciones…"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel_->setObjectName(QStringLiteral("Cancelar"));
    // Enter pressed out of habit (to save, to move on) must not end the call.
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &ServerWaitNotice::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so it resizes when reject() swaps in another
    // text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ServerWaitNotice::finish()
{
    // Set before done(), so that a close or reject from here on passes through to QDialog.
    finished_ = true;
    done(QDialog::Rejected);
}

void ServerWaitNotice::reject()
{
    if (finished_) {
        QDialog::reject();
        return;
    }
    // Disabling the button stops clicks only; Escape and close still arrive here, hence the flag.
    if (requested_)
        return;
    requested_ = true;
    cancel_->setEnabled(false);
    message_->setText(QStringLiteral("Cancelando la espera del servidor de aplicaciones…"));
    emit cancelRequested();
}

void ServerWaitNotice::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    reject();
}
