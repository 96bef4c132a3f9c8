/*
 * Sends both kinds of message box through run(), so whichever runner is set answers them. A
 * failure is queued and its box built later in the event loop, while a notice is built and run
 * before showMessage() returns. Both take their parent from boxParent().
 */
#include "DialogHost.h"

#include "ApplicationTitle.h"
#include "FailureBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

QString withFullStop(QString text)
{
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    return text;
}

}

DialogHost::DialogHost(QObject *parent)
    : QObject(parent)
    , m_title(applicationTitle(QCoreApplication::applicationFilePath()))
    , m_runner([](QDialog &dialog) { return dialog.exec(); })
{
}

void DialogHost::setRunner(Runner runner)
{
    m_runner = std::move(runner);
}

int DialogHost::run(QDialog &dialog) const
{
    dialog.setWindowModality(Qt::WindowModal);
    return m_runner(dialog);
}

void DialogHost::keepUncovered(QWidget *widget)
{
    m_uncovered = widget;
}

QWidget *DialogHost::boxParent() const
{
    // The box belongs to the window the user was working in, never to the
    // one that must stay free.
    QWidget *active = QApplication::activeWindow();
    if (!active || (m_uncovered && active == m_uncovered->window()))
        return nullptr;
    return active;
}

void DialogHost::showFailure(const QString &text)
{
    // The parent is looked up when the queued call runs, so it is the window active then. With
    // this as context, the call is dropped if the host is destroyed first.
    QMetaObject::invokeMethod(this, [this, shown = withFullStop(text)] {
        FailureBox box(m_title, shown, m_uncovered, boxParent());
        run(box);
    }, Qt::QueuedConnection);
}

void DialogHost::showMessage(const QString &text) const
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, boxParent());
    // Centring uses the box's size, which has to be worked out before the box is shown.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    run(box);
}
