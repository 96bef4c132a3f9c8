#include "Soon.h"
#include "TextToSpeechSpeaker.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

// The speaker against a speech-dispatcher that is not there, and one that
// takes the connection and never answers: libspeechd finds it through
// SPEECHD_ADDRESS, and starts no other (SPEECHD_CMD fails).
class tst_TextToSpeechSpeaker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void absentServiceIsTold_data();
    void absentServiceIsTold();

private:
    QTemporaryDir folder;
};

void tst_TextToSpeechSpeaker::initTestCase()
{
    QVERIFY(folder.isValid());
    qputenv("SPEECHD_CMD", "/bin/false");
}

void tst_TextToSpeechSpeaker::absentServiceIsTold_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("no speech-dispatcher") << false;
    QTest::newRow("a speech-dispatcher that never answers") << true;
}

// Either way the speaker is soon neither opening nor available, so that a
// ring does not wait on it; what it is asked to say ends at once; and a
// speaker destroyed before the service's late word is not reached by it.
void tst_TextToSpeechSpeaker::absentServiceIsTold()
{
    QFETCH(bool, answers);
    const QString socket = folder.filePath(answers ? QStringLiteral("silent.sock") : QStringLiteral("none.sock"));
    QLocalServer silent;
    if (answers)
        QVERIFY(silent.listen(socket));
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));

    auto speaker = std::make_unique<TextToSpeechSpeaker>();
    QSignalSpy changed(speaker.get(), &Speaker::availabilityChanged);
    QVERIFY(speaker->isOpening());
    speaker->findChild<QTimer *>(QStringLiteral("openBound"))->setInterval(100);
    speaker->setExitWait(100);
    SOON_VERIFY(!speaker->isOpening());
    QVERIFY(!speaker->isAvailable());
    QCOMPARE(changed.size(), 1);

    QSignalSpy finished(speaker.get(), &Speaker::finished);
    speaker->say(QStringLiteral("Семь часов ровно"));
    QCOMPARE(finished.size(), 1);

    // Left to the process's exit where its open still hangs.
    const QPointer<QThread> engineThread = speaker->findChild<QThread *>();
    QVERIFY(engineThread);
    speaker.reset();
    // The connection closed: the engine's open gives up and tells a speaker
    // that is gone.
    silent.close();
    SOON_VERIFY(!engineThread || engineThread->isFinished());
    QTest::qWait(0);
}

QTEST_MAIN(tst_TextToSpeechSpeaker)
#include "tst_texttospeechspeaker.moc"
