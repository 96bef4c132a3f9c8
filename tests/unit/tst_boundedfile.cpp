/*
 * Opens one path of each sort with BoundedFile and checks the kind it reports, whether it offers a
 * descriptor, and what a read bounded at 2048 bytes returns. The data function names the thing to
 * make; the test body makes it in a fresh temporary directory, puts a symbolic link in front where
 * the name ends in "link", and then opens that path. The names in the made column tie the two
 * together: one that no branch knows ends up as the missing file.
 */
#include "BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_BoundedFile : public QObject
{
    Q_OBJECT

private slots:
    void readsOnlyASmallRegularFile_data();
    void readsOnlyASmallRegularFile();
};

void tst_BoundedFile::readsOnlyASmallRegularFile_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<bool>("refuseLink");
    QTest::addColumn<BoundedFile::Kind>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const QByteArray small = "{\"a\": 1}";
    const QString notRegular = QStringLiteral("это не обычный файл");
    QTest::newRow("regular file") << "file" << false << BoundedFile::Kind::Regular << small << QString();
    QTest::newRow("regular file, links refused") << "file" << true << BoundedFile::Kind::Regular << small
                                                 << QString();
    QTest::newRow("file at the limit") << "limit" << false << BoundedFile::Kind::Regular << QByteArray(2048, 'x')
                                       << QString();
    // The kind is still Regular, since the size is judged by the read and not by the open. The
    // read is expected to hand back 2049 bytes, one past the limit, together with the error.
    QTest::newRow("one byte too large") << "large" << false << BoundedFile::Kind::Regular << QByteArray(2049, 'x')
                                        << QStringLiteral("файл больше 2 КБ");
    QTest::newRow("empty file") << "empty" << false << BoundedFile::Kind::Regular << QByteArray() << QString();
    QTest::newRow("pipe with no writer") << "fifo" << false << BoundedFile::Kind::Other << QByteArray()
                                         << notRegular;
    QTest::newRow("folder") << "folder" << false << BoundedFile::Kind::Directory << QByteArray() << notRegular;
    QTest::newRow("link followed") << "link" << false << BoundedFile::Kind::Regular << small << QString();
    // ELOOP is what open(2) gives for a symbolic link under O_NOFOLLOW. Nothing was opened, so the
    // kind is not that of the link's target.
    QTest::newRow("link refused") << "link" << true << BoundedFile::Kind::Unopened << QByteArray()
                                  << qt_error_string(ELOOP);
    QTest::newRow("link to a pipe") << "fifo link" << false << BoundedFile::Kind::Other << QByteArray()
                                    << notRegular;
    QTest::newRow("missing") << "missing" << false << BoundedFile::Kind::Unopened << QByteArray()
                             << qt_error_string(ENOENT);
}

// A pipe opened for reading would wait for a writer for ever: the test ends
// only if nothing does.
void tst_BoundedFile::readsOnlyASmallRegularFile()
{
    QFETCH(QString, made);
    QFETCH(bool, refuseLink);
    QFETCH(BoundedFile::Kind, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const auto write = [&](const QByteArray &bytes) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    QString name = file;
    if (made == QLatin1String("file") || made == QLatin1String("link")) {
        QVERIFY(write("{\"a\": 1}"));
    } else if (made == QLatin1String("limit")) {
        QVERIFY(write(QByteArray(2048, 'x')));
    } else if (made == QLatin1String("large")) {
        QVERIFY(write(QByteArray(2049, 'x')));
    } else if (made == QLatin1String("empty")) {
        QVERIFY(write({}));
    } else if (made == QLatin1String("fifo") || made == QLatin1String("fifo link")) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        name = fifo;
    } else if (made == QLatin1String("folder")) {
        name = dir.path();
    } else {
        name = dir.filePath(QStringLiteral("missing"));
    }
    // Both "link" and "fifo link" end this way: the branches above have made the target, and from
    // here on the name is that of the link to it.
    if (made.endsWith(QLatin1String("link"))) {
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(name, link));
        name = link;
    }

    const BoundedFile opened(QFile::encodeName(name), refuseLink);
    QCOMPARE(opened.kind(), kind);
    QCOMPARE(opened.isRegular(), kind == BoundedFile::Kind::Regular);
    // A pipe or a folder has a known kind but still offers no descriptor.
    QCOMPARE(opened.descriptor() >= 0, kind == BoundedFile::Kind::Regular);
    // Filled beforehand, so that a read which fails without clearing its output shows up as a
    // wrong content.
    QByteArray read = "left over";
    QCOMPARE(opened.read(read, 2048), error);
    QCOMPARE(read, content);
    if (error.isEmpty()) {
        QCOMPARE(opened.errorText(), QString());
        QByteArray again;
        // A second read must give the same bytes: it may not go on from where the first one left
        // the file's offset.
        QCOMPARE(opened.read(again, 2048), QString());
        QCOMPARE(again, content);
    }
}

QTEST_MAIN(tst_BoundedFile)
#include "tst_boundedfile.moc"
