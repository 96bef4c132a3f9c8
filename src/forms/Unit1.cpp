#include "Unit1.h"

#include "Clock.h"
#include "ClockTexts.h"
#include "DialogHost.h"
#include "FormLayout.h"
#include "LocaleSource.h"
#include "TFontDialog.h"
#include "WindowSet.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QTimer>

namespace {

// The tick lands this long after each wall-clock second boundary.
constexpr int tickAfterBoundaryMs = 2;

}

TForm1::TForm1(Clock &clock, DialogHost &dialogs, QWidget *parent)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , ColorDialog1(new QColorDialog(Qt::black, this))
    , FontDialog1(new TFontDialog(QFont(QStringLiteral("MS Sans Serif"), 8),
                                  palette().color(QPalette::WindowText), this))
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_settings(LocaleSource::current())
{
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FormLayout::place(this);
    for (QLabel *panel : {Panel0, Panel1})
        StatusBar1->addWidget(panel);
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] {
        armTimer1();
        Timer1Timer();
    });
    armTimer1();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    FormLayout::setCaption(Label1, clockText());
    const QDateTime now = m_clock.now();
    MonthCalendar1->setToday(now.date(), ClockTexts::dateText(m_settings, now));
}

QString TForm1::clockText() const
{
    return ClockTexts::clockText(m_settings, m_clock.now());
}

void TForm1::armTimer1()
{
    Timer1->start(1000 - m_clock.now().time().msec() + tickAfterBoundaryMs);
}

void TForm1::Timer1Timer()
{
    FormLayout::setCaption(Label1, clockText());
    const QDateTime now = m_clock.now();
    Panel0->setText(ClockTexts::dateText(m_settings, now));
    MonthCalendar1->setToday(now.date(), Panel0->text());
    Panel1->setText(ClockTexts::weekdayName(m_clock.now().date()));
}

void TForm1::N10Click()
{
}

void TForm1::N2Click()
{
    QCoreApplication::exit(0);
}

void TForm1::N4Click()
{
}

void TForm1::N6Click()
{
}

void TForm1::N8Click()
{
    const QColor previous = ColorDialog1->currentColor();
    if (m_dialogs.run(*ColorDialog1) != QDialog::Accepted) {
        ColorDialog1->setCurrentColor(previous);
        return;
    }
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, ColorDialog1->currentColor());
    Label1->setPalette(palette);
}

void TForm1::N9Click()
{
    const QFont previousFont = FontDialog1->currentFont();
    const QColor previousColor = FontDialog1->color();
    if (m_dialogs.run(*FontDialog1) != QDialog::Accepted) {
        FontDialog1->setCurrentFont(previousFont);
        FontDialog1->setColor(previousColor);
        return;
    }
    Label1->setFont(FontDialog1->currentFont());
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, FontDialog1->color());
    Label1->setPalette(palette);
    FormLayout::setCaption(Label1, Label1->text());
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        m_settings = LocaleSource::current();
    QMainWindow::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}
