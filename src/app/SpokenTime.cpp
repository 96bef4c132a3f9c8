/*
 * Turns a time into Russian words and runs one speech at a time, followed by a callback. say()
 * ends whatever came before, starts the bound and either speaks or parks the text in m_waiting
 * until speakerChanged() learns that the service has opened. The speaker's finished(), the bound's
 * timeout and a service that fails to open all meet in finish(), which calls the callback at most
 * once; stop() drops it instead.
 */
#include "SpokenTime.h"

#include <QStringList>
#include <QTime>
#include <QTimer>

#include <utility>

namespace {

enum class Gender { Masculine, Feminine };

// Takes 0 to 59, the reach of the two tables. 21 becomes tens.at(0) and then number(1), so the
// gender reaches the last word; 40 is tens.at(2) alone.
QString number(int value, Gender gender)
{
    static const QStringList units = {
        QStringLiteral("ноль"), QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три"),
        QStringLiteral("четыре"), QStringLiteral("пять"), QStringLiteral("шесть"), QStringLiteral("семь"),
        QStringLiteral("восемь"), QStringLiteral("девять"), QStringLiteral("десять"),
        QStringLiteral("одиннадцать"), QStringLiteral("двенадцать"), QStringLiteral("тринадцать"),
        QStringLiteral("четырнадцать"), QStringLiteral("пятнадцать"), QStringLiteral("шестнадцать"),
        QStringLiteral("семнадцать"), QStringLiteral("восемнадцать"), QStringLiteral("девятнадцать"),
    };
    static const QStringList tens = {QStringLiteral("двадцать"), QStringLiteral("тридцать"),
                                     QStringLiteral("сорок"), QStringLiteral("пятьдесят")};
    if (value >= 20) {
        const QString ten = tens.at(value / 10 - 2);
        return value % 10 ? ten + QLatin1Char(' ') + number(value % 10, gender) : ten;
    }
    // Only one and two differ by gender in this range; the other words serve both.
    if (gender == Gender::Feminine && value == 1)
        return QStringLiteral("одна");
    if (gender == Gender::Feminine && value == 2)
        return QStringLiteral("две");
    return units.at(value);
}

// one: 1, 21, 31; few: 2-4, 22-24; many: the rest, 11-14 among them.
QString counted(int value, Gender gender, const QString &one, const QString &few, const QString &many)
{
    const int last = value % 10;
    // 12 ends in 2 but is a teen, so it takes the third form; 22 takes the second.
    const bool teen = value % 100 >= 11 && value % 100 <= 14;
    const QString &noun = !teen && last == 1 ? one : !teen && last >= 2 && last <= 4 ? few : many;
    return number(value, gender) + QLatin1Char(' ') + noun;
}

}

SpokenTime::SpokenTime(QObject *parent)
    : QObject(parent)
    , m_bound(new QTimer(this))
{
    m_bound->setSingleShot(true);
    m_bound->setInterval(boundMs);
    connect(m_bound, &QTimer::timeout, this, &SpokenTime::finish);
}

// 21:05 gives "Двадцать один час пять минут", 0:00 "Ноль часов ровно". The time must be valid: an
// invalid QTime has -1 for its hour, which the word table does not hold.
QString SpokenTime::words(const QTime &time)
{
    QString text = counted(time.hour(), Gender::Masculine, QStringLiteral("час"), QStringLiteral("часа"),
                           QStringLiteral("часов"))
            + QLatin1Char(' ')
            + (time.minute() == 0 ? QStringLiteral("ровно")
                                  : counted(time.minute(), Gender::Feminine, QStringLiteral("минута"),
                                            QStringLiteral("минуты"), QStringLiteral("минут")));
    text[0] = text.at(0).toUpper();
    return text;
}

void SpokenTime::setSpeaker(Speaker *speaker)
{
    // The old speaker's finished() must no longer reach finish(), where it would end a speech
    // begun on the new one. A callback still pending then waits for the bound.
    if (m_speaker)
        disconnect(m_speaker, nullptr, this, nullptr);
    m_speaker = speaker;
    if (speaker) {
        connect(speaker, &Speaker::finished, this, &SpokenTime::finish);
        connect(speaker, &Speaker::availabilityChanged, this, &SpokenTime::speakerChanged);
    }
    emit availabilityChanged();
}

bool SpokenTime::isAvailable() const
{
    return m_speaker && m_speaker->isAvailable();
}

bool SpokenTime::canSpeak() const
{
    return m_speaker && (m_speaker->isAvailable() || m_speaker->isOpening());
}

void SpokenTime::speakerChanged()
{
    if (m_waiting && !m_speaker->isOpening()) {
        // m_waiting is emptied before the text is spoken, so a further availabilityChanged()
        // during say() does not speak it twice.
        const QString text = *std::exchange(m_waiting, std::nullopt);
        if (m_speaker->isAvailable())
            m_speaker->say(text);
        else
            finish();
    }
    emit availabilityChanged();
}

void SpokenTime::setBound(int milliseconds)
{
    m_bound->setInterval(milliseconds);
}

void SpokenTime::say(const QString &text, const std::function<void()> &then)
{
    // Another slot's ring waiting on the speech starts its sound now rather
    // than never.
    finish();
    if (m_speaker)
        m_speaker->stop();
    m_then = then;
    if (!canSpeak()) {
        finish();
        return;
    }
    // Started before the speaker is used, so the opening counts towards the bound, and a speaker
    // that finishes inside say() still stops the timer.
    m_bound->start();
    if (m_speaker->isOpening())
        m_waiting = text;
    else
        m_speaker->say(text);
}

void SpokenTime::stop()
{
    // Cleared before the speaker is stopped, so a finished() emitted by that stop calls nothing.
    m_then = nullptr;
    m_waiting.reset();
    m_bound->stop();
    if (m_speaker)
        m_speaker->stop();
}

void SpokenTime::finish()
{
    m_waiting.reset();
    m_bound->stop();
    // The callback is moved out before it is called, so it may itself call say() and store a new
    // one without that being wiped here. The member is then set to null because a moved-from
    // std::function has no specified content.
    const std::function<void()> then = std::move(m_then);
    m_then = nullptr;
    if (then)
        then();
}
