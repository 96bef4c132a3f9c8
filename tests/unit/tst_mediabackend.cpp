/*
 * Checks opening and ringing when MediaBackend has no player module to load: the exception reaches
 * the caller, the player stays closed and no tone sounds. initTestCase() runs first and proves the
 * module absent; the later cases rest on that.
 */
#include "AlarmSounds.h"
#include "EMCIDeviceError.h"
#include "MediaBackend.h"
#include "TMediaPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// This test does not link the player module, and nothing installs it beside
// the test: what a user sees when the module is missing.
class tst_MediaBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingModuleIsSaidOnOpen();
    void missingModuleLeavesTheRingerQuiet();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void tst_MediaBackend::initTestCase()
{
    QVERIFY2(!MediaBackend::instance(), "a player module was found, though the test neither links nor installs one");
    // The file exists on disk, so the errors expected below cannot come from a missing name.
    m_file = m_dir.filePath(QStringLiteral("alarm.wav"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, 'x'));
}

void tst_MediaBackend::missingModuleIsSaidOnOpen()
{
    TMediaPlayer player;
    player.setFileName(m_file);
    QString text;
    try {
        player.Open();
        // QFAIL returns from the test, so text is compared only after the exception was caught.
        QFAIL("Open() raised nothing");
    } catch (const EMCIDeviceError &e) {
        text = e.text();
    }
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось загрузить проигрыватель (libquillbell-gstreamer.so): ")),
             qPrintable(text));
    QCOMPARE(text, MediaBackend::loadError());
    QVERIFY(!player.isOpen());
    QVERIFY(!player.isPlaying());
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Play());
    // Close() must accept a player that never opened; an exception here would fail the test.
    player.Close();
}

void tst_MediaBackend::missingModuleLeavesTheRingerQuiet()
{
    TMediaPlayer player;
    player.setFileName(m_file);
    AlarmSounds sounds;
    QSignalSpy toneStarted(&sounds, &AlarmSounds::toneStarted);
    // The failure reaches the caller, which shows it; nothing pretends to ring.
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, sounds.ring(&player));
    QVERIFY(!sounds.isToneSounding());
    QCOMPARE(toneStarted.count(), 0);
    // The player is listed as ringing although ring() threw, so silence() has to take it off
    // again.
    QCOMPARE(sounds.ringing(), QList<TMediaPlayer *>{ &player });
    sounds.silence();
    QVERIFY(sounds.ringing().isEmpty());
}

QTEST_MAIN(tst_MediaBackend)
#include "tst_mediabackend.moc"
