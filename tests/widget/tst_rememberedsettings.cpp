#include "RememberedSettings.h"
#include "TestProgram.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class tst_RememberedSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offWritesNothing();
    void everyChangeIsSavedAndRestored_data();
    void everyChangeIsSavedAndRestored();
    void restoredAlarmDoesNotRingForThePast();
    void unusableFileIsKeptAsideAndReportedOnce_data();
    void unusableFileIsKeptAsideAndReportedOnce();
    void turningOffDeletesTheFile();
    void startAtLoginWritesAndRemovesTheEntry();

private:
    void start();
    QJsonObject saved() const;

    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<TestProgram> program;
    RememberedSettings *remembered = nullptr;
    QAction *repeatAction = nullptr;
    QString path;
};

void tst_RememberedSettings::init()
{
    config = std::make_unique<QTemporaryDir>();
    QVERIFY(config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    path = config->filePath(QStringLiteral("quillbell/quillbell.json"));
    start();
}

void tst_RememberedSettings::cleanup()
{
    program.reset();
    config.reset();
}

// What main() does at start, on fresh windows.
void tst_RememberedSettings::start()
{
    program.reset();
    program = std::make_unique<TestProgram>();
    Form1->Timer1->stop();
    repeatAction = new QAction(Form1);
    repeatAction->setObjectName(QStringLiteral("repeatSignalAction"));
    repeatAction->setCheckable(true);
    remembered = new RememberedSettings(program->dialogs, SettingsFile(), AutostartEntry(), Form1);
    remembered->addOption(repeatAction);
    remembered->restore();
}

QJsonObject tst_RememberedSettings::saved() const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void tst_RememberedSettings::offWritesNothing()
{
    QVERIFY(!Form1->rememberSettingsAction->isChecked());
    Form2->CheckBox1->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:30:00"));
    repeatAction->setChecked(true);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(config->path()).isEmpty());
}

void tst_RememberedSettings::everyChangeIsSavedAndRestored_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("slot 1 box") << "box1";
    QTest::newRow("slot 2 time") << "time2";
    QTest::newRow("slot 1 text only") << "textOnly1";
    QTest::newRow("slot 2 file") << "file2";
    QTest::newRow("clock colour") << "colour";
    QTest::newRow("opt-in item") << "option";
}

void tst_RememberedSettings::everyChangeIsSavedAndRestored()
{
    QFETCH(QString, change);
    Form1->rememberSettingsAction->setChecked(true);
    const QJsonObject before = saved();
    QCOMPARE(before.value("slots").toArray().size(), 2);

    if (change == u"box1") {
        Form2->CheckBox1->setChecked(true);
    } else if (change == u"time2") {
        Form2->Edit3->setText(QStringLiteral("06:45:00"));
    } else if (change == u"textOnly1") {
        Form2->CheckBox2->setChecked(true);
    } else if (change == u"file2") {
        Form2->Edit4->setText(QStringLiteral("/home/someone/bell.wav"));
    } else if (change == u"colour") {
        program->script.answer = [](QDialog &dialog) {
            static_cast<QColorDialog &>(dialog).setCurrentColor(Qt::blue);
            return int(QDialog::Accepted);
        };
        Form1->N8Click();
    } else {
        repeatAction->setChecked(true);
    }
    const QJsonObject after = saved();
    QVERIFY(after != before);
    QCOMPARE(after, remembered->current());

    start();
    QVERIFY(Form1->rememberSettingsAction->isChecked());
    QCOMPARE(remembered->current(), after);
    QCOMPARE(Form2->Edit3->text(), change == u"time2" ? QStringLiteral("06:45:00") : QStringLiteral("12:00:00"));
    QCOMPARE(Form1->Label1->palette().color(QPalette::WindowText),
             change == u"colour" ? QColor(Qt::blue) : QColor(Qt::red));
    QCOMPARE(repeatAction->isChecked(), change == u"option");
}

void tst_RememberedSettings::restoredAlarmDoesNotRingForThePast()
{
    // Saved at 07:00, the clock was closed until after its 07:05:00 alarm.
    Form1->rememberSettingsAction->setChecked(true);
    Form2->CheckBox1->setChecked(true);
    Form2->CheckBox2->setChecked(true);
    Form2->Edit1->setText(QStringLiteral("07:05:00"));

    start(); // at 07:05:09
    QVERIFY(Form2->CheckBox1->isChecked());
    Form1->Timer1Timer();
    program->clock.advance(1000);
    Form1->Timer1Timer();
    QVERIFY(Form3->isHidden());

    // The next one still rings.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(7, 5, 0, 2)));
    Form1->Timer1Timer();
    QVERIFY(Form3->isVisible());
}

void tst_RememberedSettings::unusableFileIsKeptAsideAndReportedOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"slots\": [tru");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
}

void tst_RememberedSettings::unusableFileIsKeptAsideAndReportedOnce()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    start();
    QTRY_COMPARE(program->script.messages.size(), 1);
    QCOMPARE(program->script.messages.first().icon, QMessageBox::Warning);
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"quillbell.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(program->script.messages.first().text.contains(aside.first()));
    QFile kept(QFileInfo(path).absoluteDir().filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QVERIFY(!Form1->rememberSettingsAction->isChecked());
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("12:00:00"));

    start();
    QTest::qWait(20);
    QVERIFY(program->script.messages.isEmpty());
}

void tst_RememberedSettings::turningOffDeletesTheFile()
{
    Form1->rememberSettingsAction->setChecked(true);
    QVERIFY(QFile::exists(path));
    Form1->rememberSettingsAction->setChecked(false);
    QVERIFY(!QFile::exists(path));
    Form2->Edit1->setText(QStringLiteral("08:00:00"));
    QVERIFY(!QFile::exists(path));
}

void tst_RememberedSettings::startAtLoginWritesAndRemovesTheEntry()
{
    const QString entry = config->filePath(QStringLiteral("autostart/quillbell.desktop"));
    QVERIFY(!Form1->startAtLoginAction->isChecked());
    Form1->startAtLoginAction->setChecked(true);
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(text.contains(QStringLiteral("Exec=\"%1\"\n").arg(QCoreApplication::applicationFilePath())));
    file.close();

    start();
    QVERIFY(Form1->startAtLoginAction->isChecked());
    Form1->startAtLoginAction->setChecked(false);
    QVERIFY(!QFile::exists(entry));
}

QTEST_MAIN(tst_RememberedSettings)
#include "tst_rememberedsettings.moc"
