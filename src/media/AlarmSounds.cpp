/*
 * Keeps the players ringing for the current reminder and decides what sounds when one ends or
 * fails. ring() enters a player and starts it; its failure signals lead to startTone(), its
 * finished signal to another run while repeats() allows it. silence() drops the list, the
 * connections and the state of the ring together. The tone engine is made on first need and kept
 * between rings, so settings that arrive earlier are stored until then.
 */
#include "AlarmSounds.h"

#include "EMCIDeviceError.h"
#include "MediaBackend.h"

#include <algorithm>

namespace {

// Without a sound server, trying every tick would cost the idle clock.
constexpr int preparationRetryMs = 60 * 1000;

}

AlarmSounds::AlarmSounds(QObject *parent)
    : QObject(parent)
{
}

AlarmSounds::~AlarmSounds() = default;

void AlarmSounds::add(TMediaPlayer *player)
{
    // A second entry would connect the signals twice, and one end of the file would then start two
    // repeats.
    if (ringing().contains(player))
        return;
    m_ringing.append(player);
    connect(player, &TMediaPlayer::failed, this, &AlarmSounds::startTone);
    connect(player, &TMediaPlayer::soundFailed, this, &AlarmSounds::startTone);
    connect(player, &TMediaPlayer::finished, this, [this, player] {
        if (!repeats(player))
            return;
        // A lead may call this after the player is destroyed; the QPointer is null by then.
        const auto repeat = [this, player = QPointer<TMediaPlayer>(player)] {
            // Silenced, or rung long enough, while the lead went on.
            if (!player || !repeats(player))
                return;
            startRise(player);
            player->Play();
        };
        if (m_repeatLead)
            m_repeatLead(player, repeat);
        else
            repeat();
    });
}

// Repeats only until the ring has gone on long enough; a file that gave no
// sound has the tone in its place instead.
bool AlarmSounds::repeats(TMediaPlayer *player) const
{
    return m_repeat && !m_repeatOver && !isToneSounding() && player->isOpen() && ringing().contains(player);
}

void AlarmSounds::ring(TMediaPlayer *player)
{
    // Entered before it is opened, so silence() also covers a player whose Open() or Play()
    // throws.
    add(player);
    m_repeatOver = false;
    startRise(player);
    try {
        player->setAlarmStream(true);
        player->Open();
        player->Play();
    } catch (const EMCIDeviceError &) {
        startTone();
        throw;
    }
}

QList<TMediaPlayer *> AlarmSounds::ringing() const
{
    QList<TMediaPlayer *> players;
    for (const QPointer<TMediaPlayer> &player : m_ringing) {
        // A destroyed player leaves a null entry in m_ringing until silence() clears the list.
        if (player)
            players.append(player);
    }
    return players;
}

void AlarmSounds::silence()
{
    const QList<TMediaPlayer *> players = ringing();
    // Emptied before anything stops: a repeat still waiting on its lead then fails the ringing()
    // check in repeats().
    m_ringing.clear();
    m_toneWanted = false;
    m_outputLost = false;
    m_riseClock.invalidate();
    if (m_tone) {
        m_tone->stop();
        m_tone->setRise(m_riseClock);
    }
    for (TMediaPlayer *player : players) {
        disconnect(player, nullptr, this, nullptr);
        // The Play button's preview plays at full volume.
        player->setRise(false);
        if (player->isOpen()) {
            player->Stop();
            player->Close();
        }
    }
}

void AlarmSounds::setFadeIn(bool on)
{
    m_fadeIn = on;
}

// The player's pipeline starts the rise again with each run of the file.
void AlarmSounds::startRise(TMediaPlayer *player)
{
    player->setRise(m_fadeIn);
    // A file that fails 10 s into its run hands the tone a clock at 10 s, not a fresh rise.
    if (m_fadeIn)
        m_riseClock.start();
    else
        m_riseClock.invalidate();
}

bool AlarmSounds::isToneSounding() const
{
    return m_tone && m_tone->isSounding();
}

bool AlarmSounds::prepareTone()
{
    // A default-made deadline counts as expired, so the first call goes through.
    if (!m_nextPreparation.hasExpired())
        return false;
    MediaBackend::loadInBackground();
    MediaBackend *backend = MediaBackend::instance();
    if (!backend || !backend->isLoaded())
        return false;
    ToneEngine *const sound = tone();
    if (sound->isSounding())
        return true;
    switch (sound->prepare()) {
    case ToneEngine::Preparation::Ready:
        return true;
    case ToneEngine::Preparation::Pending:
        // No deadline is set here, so the next call asks again at once.
        return false;
    case ToneEngine::Preparation::Failed:
        break;
    }
    m_nextPreparation.setRemainingTime(preparationRetryMs);
    return false;
}

void AlarmSounds::setRepeat(bool on)
{
    m_repeat = on;
}

void AlarmSounds::setRepeatLead(RepeatLead lead)
{
    m_repeatLead = std::move(lead);
}

void AlarmSounds::setToneSinkFactory(TMediaPlayer::SinkFactory factory)
{
    m_toneSinkFactory = std::move(factory);
    if (m_tone)
        m_tone->setSinkFactory(m_toneSinkFactory);
}

void AlarmSounds::setToneRemakeDelay(int milliseconds)
{
    m_toneRemakeDelayMs = milliseconds;
    if (m_tone)
        m_tone->setRemakeDelay(milliseconds);
}

ToneEngine *AlarmSounds::tone()
{
    if (!m_tone) {
        MediaBackend *backend = MediaBackend::instance();
        if (!backend)
            return nullptr;
        m_tone = backend->createTone();
        m_tone->setSinkFactory(m_toneSinkFactory);
        if (m_toneRemakeDelayMs)
            m_tone->setRemakeDelay(*m_toneRemakeDelayMs);
        m_tone->setStartedHandler([this] { emit toneStarted(); });
    }
    return m_tone.get();
}

void AlarmSounds::outputAdded()
{
    const QList<TMediaPlayer *> players = ringing();
    const bool filePlays = std::any_of(players.cbegin(), players.cend(),
                                       [](TMediaPlayer *player) { return player->isPlaying(); });
    // A tone already wanted is started again regardless. Otherwise a lost output brings the tone
    // only when no file still plays: with two slots ringing and one playing, it stays off.
    if (!players.isEmpty() && (m_toneWanted || (m_outputLost && !filePlays)))
        startTone();
    m_outputLost = false;
}

void AlarmSounds::outputLost()
{
    m_outputLost = !ringing().isEmpty();
}

void AlarmSounds::startTone()
{
    // Noted before the engine is tried, so that outputAdded() can try again if nothing sounds now.
    m_toneWanted = true;
    ToneEngine *const sound = tone();
    if (!sound || sound->isSounding())
        return;
    // In place of a file, the tone goes on with the file's rise.
    sound->setRise(m_riseClock);
    sound->start();
}

void AlarmSounds::stopRepeating()
{
    // Set before the files stop, so neither a finished signal nor a waiting lead starts them
    // again.
    m_repeatOver = true;
    // Without repeat, a file's single run is left to end by itself.
    if (!m_repeat)
        return;
    for (TMediaPlayer *player : ringing()) {
        if (player->isPlaying())
            player->Stop();
    }
}
