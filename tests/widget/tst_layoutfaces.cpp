#include "LayoutFaces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

// Where a face the layouts name is missing, the widgets given it take its
// stand-in's family before they draw.
class tst_LayoutFaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void familyAWidgetIsGiven_data();
    void familyAWidgetIsGiven();
    void childrenFollowTheirWindow();
    void restOfTheFontIsKept();

private:
    // The two absent names must not be installed on the machine, and the two installed ones must
    // be; initTestCase() checks the latter.
    const QString absent = QStringLiteral("Quillbell Absent Face");
    const QString alsoAbsent = QStringLiteral("Quillbell Absent Stand-in");
    const QString installed = QStringLiteral("Liberation Sans");
    const QString otherInstalled = QStringLiteral("Comic Neue");
};

void tst_LayoutFaces::initTestCase()
{
    for (const QString &family : {installed, otherInstalled})
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family + QStringLiteral(" is not installed")));
}

void tst_LayoutFaces::familyAWidgetIsGiven_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing face, installed stand-in") << absent << installed << absent << installed;
    QTest::newRow("installed face") << installed << otherInstalled << installed << installed;
    QTest::newRow("missing face, missing stand-in") << absent << alsoAbsent << absent << absent;
    QTest::newRow("face without a stand-in") << absent << installed << otherInstalled << otherInstalled;
}

void tst_LayoutFaces::familyAWidgetIsGiven()
{
    QFETCH(QString, face);
    QFETCH(QString, standIn);
    QFETCH(QString, given);
    QFETCH(QString, expected);

    LayoutFaces faces({{face, standIn}});
    QWidget window;
    window.setFont(QFont(given, 9));
    // family() gives the name stored in the widget's font, which Qt's own substitution would leave
    // alone, so a match shows that the font itself was changed. The substitution table belongs to
    // the whole process and may hold entries from earlier rows, hence the search with contains().
    QCOMPARE(window.font().family(), expected);
    // The substitution stays, for fonts that no widget takes.
    QVERIFY(QFont::substitutes(face).contains(standIn, Qt::CaseInsensitive));
}

void tst_LayoutFaces::childrenFollowTheirWindow()
{
    LayoutFaces faces({{absent, installed}});
    QWidget window;
    window.setFont(QFont(absent, 8));
    auto *inherits = new QLabel(QStringLiteral("inherits"), &window);
    auto *ownFace = new QLabel(QStringLiteral("its own"), &window);
    ownFace->setFont(QFont(absent, 12));

    QCOMPARE(inherits->font().family(), installed);
    QCOMPARE(ownFace->font().family(), installed);
    QCOMPARE(ownFace->font().pointSize(), 12);

    // The window's own later font still reaches the child that inherits.
    window.setFont(QFont(otherInstalled, 8));
    // The exchange must not give this child a font of its own, or the family would be fixed there
    // and the window's later font would stop short of it.
    QCOMPARE(inherits->font().family(), otherInstalled);
}

void tst_LayoutFaces::restOfTheFontIsKept()
{
    LayoutFaces faces({{absent, installed}});
    QFont font(absent, 14, QFont::Bold, true);
    font.setUnderline(true);
    QLabel label;
    label.setFont(font);

    QCOMPARE(label.font().families(), QStringList(installed));
    QCOMPARE(label.font().pointSize(), 14);
    QCOMPARE(label.font().weight(), QFont::Bold);
    QVERIFY(label.font().italic());
    QVERIFY(label.font().underline());
    // QFontInfo tells which font is really used, not just which one is asked for.
    QCOMPARE(QFontInfo(label.font()).family(), installed);
}

QTEST_MAIN(tst_LayoutFaces)
#include "tst_layoutfaces.moc"
