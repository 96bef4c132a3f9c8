#include "RememberedSettings.h"

#include "DialogHost.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowSet.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QMessageBox>
#include <QTimer>

namespace {

struct SlotControls
{
    QCheckBox *active;
    QLineEdit *time;
    QCheckBox *textOnly;
    QLineEdit *file;
};

QList<SlotControls> slotControls()
{
    return {{Form2->CheckBox1, Form2->Edit1, Form2->CheckBox2, Form2->Edit2},
            {Form2->CheckBox3, Form2->Edit3, Form2->CheckBox4, Form2->Edit4}};
}

}

RememberedSettings::RememberedSettings(DialogHost &dialogs, const SettingsFile &file,
                                       const AutostartEntry &autostart, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_file(file)
    , m_autostart(autostart)
{
    for (const SlotControls &slot : slotControls()) {
        for (QCheckBox *box : {slot.active, slot.textOnly})
            connect(box, &QCheckBox::toggled, this, &RememberedSettings::changed);
        for (QLineEdit *field : {slot.time, slot.file})
            connect(field, &QLineEdit::textChanged, this, &RememberedSettings::changed);
    }
    connect(Form1, &TForm1::clockStyleChanged, this, &RememberedSettings::changed);
    connect(Form1->rememberSettingsAction, &QAction::toggled, this, &RememberedSettings::setRemembering);

    Form1->startAtLoginAction->setChecked(m_autostart.isInstalled());
    connect(Form1->startAtLoginAction, &QAction::toggled, this, &RememberedSettings::setStartingAtLogin);
}

void RememberedSettings::addOption(QAction *action)
{
    m_options.append(action);
    connect(action, &QAction::toggled, this, &RememberedSettings::changed);
}

void RememberedSettings::restore()
{
    if (!m_file.exists())
        return;
    const SettingsFile::Loaded loaded = m_file.load();
    if (!loaded.error.isEmpty()) {
        report(QStringLiteral("Запомненные настройки не удалось прочитать (%1); будильник начинает с "
                              "настроек по умолчанию.\nФайл сохранён как %2")
                       .arg(loaded.error, loaded.keptAs.isEmpty() ? m_file.path() : loaded.keptAs));
        return;
    }
    apply(loaded.settings);
    m_applying = true;
    Form1->rememberSettingsAction->setChecked(true);
    m_applying = false;
}

QJsonObject RememberedSettings::current() const
{
    QJsonArray slotList;
    for (const SlotControls &slot : slotControls()) {
        slotList.append(QJsonObject{{QStringLiteral("active"), slot.active->isChecked()},
                                 {QStringLiteral("time"), slot.time->text()},
                                 {QStringLiteral("textOnly"), slot.textOnly->isChecked()},
                                 {QStringLiteral("file"), slot.file->text()}});
    }
    QJsonObject options;
    for (const QAction *action : m_options)
        options.insert(action->objectName(), action->isChecked());
    return {{QStringLiteral("slots"), slotList},
            {QStringLiteral("clockColor"),
             Form1->Label1->palette().color(QPalette::WindowText).name(QColor::HexArgb)},
            {QStringLiteral("clockFont"), Form1->Label1->font().toString()},
            {QStringLiteral("options"), options}};
}

void RememberedSettings::apply(const QJsonObject &settings)
{
    m_applying = true;
    const QJsonArray slotList = settings.value(QStringLiteral("slots")).toArray();
    const QList<SlotControls> controls = slotControls();
    for (qsizetype i = 0; i < qMin(slotList.size(), controls.size()); ++i) {
        const QJsonObject slot = slotList.at(i).toObject();
        const SlotControls &control = controls.at(i);
        control.active->setChecked(slot.value(QStringLiteral("active")).toBool(control.active->isChecked()));
        control.time->setText(slot.value(QStringLiteral("time")).toString(control.time->text()));
        control.textOnly->setChecked(slot.value(QStringLiteral("textOnly")).toBool(control.textOnly->isChecked()));
        control.file->setText(slot.value(QStringLiteral("file")).toString(control.file->text()));
    }
    QFont font;
    if (font.fromString(settings.value(QStringLiteral("clockFont")).toString()))
        Form1->Label1->setFont(font);
    const QColor color = QColor::fromString(settings.value(QStringLiteral("clockColor")).toString());
    if (color.isValid()) {
        QPalette palette = Form1->Label1->palette();
        palette.setColor(QPalette::WindowText, color);
        Form1->Label1->setPalette(palette);
    }
    Form1->Label1->showText(Form1->Label1->text());
    const QJsonObject options = settings.value(QStringLiteral("options")).toObject();
    for (QAction *action : m_options) {
        if (options.contains(action->objectName()))
            action->setChecked(options.value(action->objectName()).toBool());
    }
    m_applying = false;
}

void RememberedSettings::changed()
{
    if (m_applying || !Form1->rememberSettingsAction->isChecked())
        return;
    const QString error = m_file.save(current());
    if (!error.isEmpty() && !m_saveFailureShown) {
        m_saveFailureShown = true;
        report(QStringLiteral("Настройки не удалось запомнить в %1: %2").arg(m_file.path(), error));
    }
}

void RememberedSettings::setRemembering(bool on)
{
    if (m_applying)
        return;
    if (on) {
        m_saveFailureShown = false;
        changed();
    } else {
        m_file.remove();
    }
}

void RememberedSettings::setStartingAtLogin(bool on)
{
    if (!on) {
        m_autostart.remove();
        return;
    }
    const QString error = m_autostart.install(QCoreApplication::applicationFilePath());
    if (!error.isEmpty())
        report(QStringLiteral("Не удалось включить запуск при входе (%1): %2").arg(m_autostart.path(), error));
}

void RememberedSettings::report(const QString &text)
{
    // From the event loop, so the windows are up behind it and no handler
    // waits on it.
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox box(QMessageBox::Warning, m_dialogs.title(), text, QMessageBox::Ok);
        m_dialogs.run(box);
    });
}
