/*
 * Composes and sends one last notification as the program quits. programEnds runs on aboutToQuit
 * and asks text for the summary, which reads the settings item on Form1 and the alarm slots on
 * Form2, so both windows must still exist then. An empty summary means there is nothing to tell.
 */
#include "UnsavedAlarmsWarning.h"

#include "DesktopNotifier.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowSet.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

UnsavedAlarmsWarning::UnsavedAlarmsWarning(DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &UnsavedAlarmsWarning::programEnds);
}

QString UnsavedAlarmsWarning::text()
{
    if (Form1->rememberSettingsAction->isChecked())
        return QString();
    QStringList alarms;
    for (const int number : {1, 2}) {
        const TForm2::AlarmSlot slot = Form2->alarmSlot(number);
        if (slot.active->isChecked())
            alarms.append(QStringLiteral("%1 %2 (%3)")
                                  .arg(alarms.isEmpty() ? QStringLiteral("Будильник") : QStringLiteral("будильник"))
                                  .arg(number)
                                  .arg(slot.time->text()));
    }
    if (alarms.isEmpty())
        return QString();
    // With both on, at 07:00 and 08:30, the list reads "Будильник 1 (07:00) и будильник 2 (08:30)"
    // and takes the plural verb; only the first entry has a capital.
    return alarms.join(QStringLiteral(" и "))
            + (alarms.size() == 1 ? QStringLiteral(" не сработает: Quillbell закрыт")
                                  : QStringLiteral(" не сработают: Quillbell закрыт"));
}

void UnsavedAlarmsWarning::programEnds()
{
    const QString summary = text();
    if (summary.isEmpty() || !m_notifier)
        return;
    m_notifier->inform(summary, DesktopNotifier::Urgency::Normal, 0,
                       QStringLiteral("Настройки не запоминаются (Установка → Запоминать настройки)"));
    // The event loop is ending and will not send this later.
    m_notifier->flush(sendMs);
}
