/*
 * Compares what the X server displays for a clock label with what Qt would draw, with earlier
 * pictures of the same label, and with its look after a change of font, colour, background or
 * size. A fresh blue window with a label in red text is built before each test, and pure red and
 * pure blue pixels are then counted or boxed in pictures grabbed from the screen. Drawing reaches
 * the server some time after a call, so the checks either repeat until they hold or wait for the
 * picture to settle.
 */
#include "ClockLabel.h"
#include "Soon.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLabel>
#include <QScreen>
#include <QTest>

// What the X server shows for the label: on X11 it draws from pictures kept
// there, so only a picture read back from the server tells what is seen.
class tst_ClockLabelX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drawsTheTextOverWhatLiesUnder_data();
    void drawsTheTextOverWhatLiesUnder();
    void sameTextSamePicture();
    void tickShowsWhatAPaintShows_data();
    void tickShowsWhatAPaintShows();
    void followsTheLook_data();
    void followsTheLook();

private:
    QImage shown() const;
    QImage settled() const;
    static int count(const QImage &picture, QRgb colour);
    static QRect inkBox(const QImage &picture, QRgb colour);

    // Made anew in init() and deleted in cleanup(), so no look set by one test reaches the next.
    QWidget *m_window = nullptr;
    ClockLabel *m_label = nullptr;
};

namespace {

const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

// The palette is taken by value and returned changed, so calls can be nested to set several roles.
QPalette withColour(QPalette palette, QPalette::ColorRole role, QRgb colour)
{
    palette.setColor(role, QColor(colour));
    return palette;
}

}

void tst_ClockLabelX11::initTestCase()
{
    // On another platform the grabbed pictures would not come from an X server, and the results
    // would say nothing about it.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void tst_ClockLabelX11::init()
{
    m_window = new QWidget;
    // Without this the window would not be sure to paint the blue that the tests look for around
    // the text.
    m_window->setAutoFillBackground(true);
    m_window->setPalette(withColour(m_window->palette(), QPalette::Window, blue));
    m_window->resize(260, 90);
    m_label = new ClockLabel(m_window);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setPalette(withColour(m_label->palette(), QPalette::WindowText, red));
    m_label->setGeometry(10, 10, 220, 60);
    m_label->setText(QStringLiteral("12:34:56"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Each test starts only once the text is on screen. Only exactly red pixels count, not the
    // blended ones at the edges of the glyphs.
    SOON_VERIFY(count(shown(), red) > 100);
}

void tst_ClockLabelX11::cleanup()
{
    // The label is a child of the window and is deleted with it.
    delete m_window;
}

QImage tst_ClockLabelX11::shown() const
{
    // One fixed format lets pictures be compared with ==, and makes pixel() return opaque values
    // equal to those of qRgb().
    return m_label->screen()->grabWindow(m_label->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the server shows once the label has drawn what it was asked to.
QImage tst_ClockLabelX11::settled() const
{
    // The same over two steps: a paint and the background grab it may post
    // each take one.
    QImage last = shown();
    int same = 0;
    // Two matches in a row mean three equal pictures. If the picture never settles, the loop ends
    // after 1000 rounds and the last picture is returned all the same.
    for (int i = 0; i < 1000 && same < 2; ++i) {
        QTest::qWait(2);
        const QImage now = shown();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

int tst_ClockLabelX11::count(const QImage &picture, QRgb colour)
{
    int found = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            found += picture.pixel(x, y) == colour;
    }
    return found;
}

QRect tst_ClockLabelX11::inkBox(const QImage &picture, QRgb colour)
{
    // Starts as a null rectangle, which leaves the first pixel's rectangle as it is when united.
    // Ink at (3,4) and (7,9) gives left 3, right 7 and width 5; with no ink the box stays null.
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

void tst_ClockLabelX11::drawsTheTextOverWhatLiesUnder_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("digits equally wide") << QStringLiteral("DejaVu Sans");
    QTest::newRow("digits of their own widths") << QStringLiteral("Comic Neue");
}

void tst_ClockLabelX11::drawsTheTextOverWhatLiesUnder()
{
    QFETCH(QString, family);
    QFont font = m_label->font();
    font.setFamily(family);
    m_label->setFont(font);
    // Qt silently substitutes a font that is not installed. Without this check the row for digits
    // of their own widths could pass on another font.
    QCOMPARE(QFontInfo(font).family(), family);

    // Where Qt would draw the same text, within a pixel.
    QLabel reference;
    reference.setAutoFillBackground(true);
    reference.setPalette(withColour(withColour(reference.palette(), QPalette::Window, blue), QPalette::WindowText, red));
    reference.setFont(font);
    reference.resize(m_label->size());
    reference.setText(m_label->text());
    // grab() renders the label without showing it, so the expected place of the ink comes from
    // Qt's own drawing and not from the server.
    const QImage drawn = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect expected = inkBox(drawn, red);
    // Takes a new picture at each call and returns an empty string once all four edges are within
    // a pixel. Otherwise the string gives both boxes, so that a failure says where the text went.
    const auto mismatch = [&]() -> QString {
        const QRect ink = inkBox(shown(), red);
        if (qAbs(ink.left() - expected.left()) <= 1 && qAbs(ink.right() - expected.right()) <= 1
            && qAbs(ink.top() - expected.top()) <= 1 && qAbs(ink.bottom() - expected.bottom()) <= 1)
            return QString();
        return QStringLiteral("ink at %1,%2 %3x%4, Qt draws it at %5,%6 %7x%8")
            .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
            .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height());
    };
    SOON_COMPARE(mismatch(), QString());

    const QImage picture = shown();
    QCOMPARE(picture.size(), m_label->size());
    // What lies under the label shows around the text.
    for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1),
                                QPoint(picture.width() - 1, picture.height() - 1)})
        QCOMPARE(picture.pixel(corner), blue);
}

void tst_ClockLabelX11::sameTextSamePicture()
{
    // Glyph pictures are reused: a text must look the same whatever came before it.
    const QImage first = shown();
    // Only the last digit changes here; the next text changes four digits and keeps the leading 1
    // and the 5 of the seconds.
    m_label->setText(QStringLiteral("12:34:57"));
    SOON_VERIFY(shown() != first);
    const QImage second = shown();
    m_label->setText(QStringLiteral("19:59:59"));
    SOON_VERIFY(shown() != second);
    m_label->setText(QStringLiteral("12:34:56"));
    SOON_COMPARE(shown(), first);
    m_label->setText(QStringLiteral("12:34:57"));
    SOON_COMPARE(shown(), second);
}

void tst_ClockLabelX11::tickShowsWhatAPaintShows_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("gradient");
    QTest::newRow("digits equally wide") << QStringLiteral("DejaVu Sans") << false;
    QTest::newRow("digits of their own widths") << QStringLiteral("Comic Neue") << false;
    // Under the label, no two columns alike: each glyph is drawn over its own place.
    QTest::newRow("digits of their own widths, over a gradient") << QStringLiteral("Comic Neue") << true;
}

void tst_ClockLabelX11::tickShowsWhatAPaintShows()
{
    // A tick draws only the glyphs that change, over what the window showed.
    QFETCH(QString, family);
    QFETCH(bool, gradient);
    if (gradient) {
        // The gradient runs across the whole window, not just the label, so the label shows a
        // middle part of it.
        QLinearGradient across(0, 0, m_window->width(), 0);
        across.setColorAt(0, QColor(blue));
        across.setColorAt(1, QColor(0, 255, 0));
        QPalette palette = m_window->palette();
        palette.setBrush(QPalette::Window, across);
        m_window->setPalette(palette);
    }
    QFont font = m_label->font();
    font.setFamily(family);
    m_label->setFont(font);
    // A starting text unlike all those in the list, so the first setText() below has something to
    // change.
    m_label->showText(QStringLiteral("00:00:00"));
    settled();
    const QStringList texts{QStringLiteral("12:34:56"), QStringLiteral("12:34:57"), QStringLiteral("19:59:59"),
                            QStringLiteral("20:00:00"), QStringLiteral("12:34:56")};
    // The pictures made through setText() are all taken first and serve as the reference for
    // showText() in the second loop.
    QList<QImage> painted;
    for (const QString &text : texts) {
        m_label->setText(text);
        painted.append(settled());
    }
    // The same texts again, now through showText(). From 19:59:59 to 20:00:00 all six digits
    // change, while from 12:34:56 to 12:34:57 only one does.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        m_label->showText(texts.at(i));
        SOON_COMPARE(shown(), painted.at(i));
    }
    if (gradient) {
        // The label's top row has no ink: it shows the window as Qt draws it.
        QWidget plain;
        plain.setPalette(m_window->palette());
        plain.setAutoFillBackground(true);
        plain.resize(m_window->size());
        // In the window's coordinates: the label lies at (10,10), so this is row 10 of the window,
        // from column 10 to 229.
        const QRect topRow(m_label->x(), m_label->y(), m_label->width(), 1);
        const QImage under = plain.grab(topRow).toImage().convertToFormat(QImage::Format_RGB32);
        for (const QImage &picture : std::as_const(painted))
            QCOMPARE(picture.copy(0, 0, picture.width(), 1), under);
    }

    // Covered and uncovered, the label shows its whole text again.
    QWidget cover;
    // The window manager is bypassed so that it neither moves nor frames the cover, which has to
    // lie exactly over the label.
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(m_label->mapToGlobal(QPoint(0, 0)), m_label->size()));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    // The grab shows what is on screen at the label's place, so the cover hides all the red.
    SOON_COMPARE(count(shown(), red), 0);
    cover.hide();
    SOON_COMPARE(shown(), painted.last());
}

void tst_ClockLabelX11::followsTheLook_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("clock colour") << "colour";
    QTest::newRow("clock font") << "font";
    QTest::newRow("what lies under") << "background";
    QTest::newRow("height") << "height";
    QTest::newRow("width following the text") << "width";
}

void tst_ClockLabelX11::followsTheLook()
{
    QFETCH(QString, change);
    const QRect before = inkBox(shown(), red);
    if (change == QLatin1String("colour")) {
        m_label->setPalette(withColour(m_label->palette(), QPalette::WindowText, qRgb(0, 255, 0)));
        // No red left and enough green together show that the text was drawn again in the new
        // colour, and not merely erased.
        SOON_COMPARE(count(shown(), red), 0);
        QVERIFY(count(shown(), qRgb(0, 255, 0)) > 100);
    } else if (change == QLatin1String("font")) {
        QFont font = m_label->font();
        font.setPixelSize(40);
        m_label->setFont(font);
        SOON_VERIFY(inkBox(shown(), red).height() > before.height() + 5);
    } else if (change == QLatin1String("background")) {
        const QRgb yellow = qRgb(255, 255, 0);
        m_window->setPalette(withColour(m_window->palette(), QPalette::Window, yellow));
        SOON_COMPARE(shown().pixel(0, 0), yellow);
        QCOMPARE(count(shown(), blue), 0);
    } else if (change == QLatin1String("width")) {
        // Narrower by 20 pixels, yet the ink must stay where it was: the text keeps to the left
        // and is not centred across the width.
        m_label->resize(200, 60);
        SOON_COMPARE(shown().size(), QSize(200, 60));
        QCOMPARE(inkBox(shown(), red), before);
        QCOMPARE(shown().pixel(199, 30), blue);
    } else {
        // Growing from 60 to 80 moves the middle from 30 to 40, so the ink should drop by about 10
        // pixels; the check below asks for more than 5.
        m_label->resize(220, 80);
        SOON_COMPARE(shown().size(), QSize(220, 80));
        // Still centred on the height, and under it what lies under the label.
        SOON_VERIFY(inkBox(shown(), red).top() > before.top() + 5);
        QCOMPARE(shown().pixel(0, 79), blue);
    }
}

QTEST_MAIN(tst_ClockLabelX11)
#include "tst_clocklabel_x11.moc"
