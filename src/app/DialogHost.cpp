#include "DialogHost.h"

#include "ApplicationTitle.h"

#include <QCoreApplication>
#include <QGuiApplication>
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
    return m_runner(dialog);
}

void DialogHost::showFailure(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, shown = withFullStop(text)] {
        QMessageBox box(QMessageBox::Critical, m_title, shown, QMessageBox::Ok);
        run(box);
    }, Qt::QueuedConnection);
}

void DialogHost::showMessage(const QString &text) const
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok);
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    run(box);
}
