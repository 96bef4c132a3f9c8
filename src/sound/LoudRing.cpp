#include "LoudRing.h"

#include "AtomicFile.h"
#include "BoundedFile.h"
#include "PulseMixer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <pulse/volume.h>

#include <algorithm>

namespace {

constexpr int maxChannels = 32;
constexpr int maxSinkName = 1024;

// The saved level, if the file is a regular one of reasonable size: the
// folder is the user's alone, but a file found there is checked all the same.
QByteArray readSaved(const QString &path)
{
    QByteArray data;
    if (!BoundedFile(QFile::encodeName(path), true).read(data, LoudRing::largestSavedFile).isEmpty())
        return {};
    return data;
}

}

LoudRing::LoudRing(PulseMixer *mixer, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_mixer(mixer)
    , m_path(folder.isEmpty() ? QString() : savedPath(folder))
{
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &LoudRing::endAtExit);
    if (m_mixer && !m_path.isEmpty() && QFile::exists(m_path)) {
        m_leftover = true;
        connect(m_mixer, &PulseMixer::stateChanged, this, &LoudRing::restoreLeftover);
        m_mixer->setWanted(this, true);
    }
}

QString LoudRing::savedPath(const QString &folder)
{
    return folder + QStringLiteral("/quillbell-loud-ring.json");
}

QByteArray LoudRing::toJson(const OutputLevel &level)
{
    QJsonArray channels;
    for (const quint32 volume : level.channels)
        channels.append(qint64(volume));
    return QJsonDocument(QJsonObject{{QStringLiteral("output"), level.sink},
                                     {QStringLiteral("muted"), level.muted},
                                     {QStringLiteral("channels"), channels}})
            .toJson(QJsonDocument::Compact);
}

OutputLevel LoudRing::fromJson(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue output = object.value(QStringLiteral("output"));
    const QJsonValue muted = object.value(QStringLiteral("muted"));
    const QJsonArray channels = object.value(QStringLiteral("channels")).toArray();
    // Broken or empty JSON ends here too: it yields an empty object, whose "output" is not a
    // string.
    if (!output.isString() || output.toString().size() > maxSinkName || !muted.isBool() || channels.isEmpty()
        || channels.size() > maxChannels)
        return {};
    OutputLevel level{output.toString(), muted.toBool(), {}};
    for (const QJsonValue &channel : channels) {
        // A fraction such as 1.5 yields the default of -1 and is refused. The range is checked
        // before the value is narrowed to 32 bits.
        const qint64 volume = channel.toInteger(-1);
        if (!channel.isDouble() || volume < 0 || volume > qint64(PA_VOLUME_MAX))
            return {};
        level.channels.append(quint32(volume));
    }
    return level;
}

bool LoudRing::begin()
{
    if (!m_mixer)
        return false;
    if (m_saved.isValid())
        return true;
    const OutputLevel level = m_mixer->outputLevel();
    if (!level.isValid())
        return false;
    const quint32 loudest = *std::max_element(level.channels.cbegin(), level.channels.cend());
    if (!level.muted && loudest >= quint32(loudVolume * PA_VOLUME_NORM))
        return true;
    // Saved before the change: a crash in between restores what is there.
    // What could not be saved is not changed, or a crash would leave the
    // output loud for good.
    if (!m_path.isEmpty() && !AtomicFile::write(m_path, toJson(level), 0600).isEmpty())
        return false;
    m_saved = level;
    // Held until the level is back, whatever else stops wanting the mixer.
    m_mixer->setWanted(this, true);
    return m_mixer->raiseOutput(loudVolume);
}

void LoudRing::end()
{
    if (!m_saved.isValid())
        return;
    if (m_mixer)
        m_mixer->setOutputLevel(m_saved);
    forget();
}

// Nothing is left after the run to see the level back: the end waits a
// moment for the server to carry it out. Until it has, the saved level
// stays for the next start to put back.
void LoudRing::endAtExit()
{
    if (!m_saved.isValid() || !m_mixer)
        return;
    QEventLoop loop;
    bool set = false;
    connect(m_mixer, &PulseMixer::outputLevelSet, &loop, [&loop, &set] {
        set = true;
        loop.quit();
    });
    if (!m_mixer->setOutputLevel(m_saved))
        return;
    QTimer::singleShot(m_exitWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (set)
        forget();
}

bool LoudRing::isRaised() const
{
    return m_saved.isValid();
}

void LoudRing::forget()
{
    m_saved = {};
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    // While a leftover still waits, restoreLeftover() needs the mixer, so it is not released.
    if (m_mixer && !m_leftover)
        m_mixer->setWanted(this, false);
}

// A level left by a run that died while ringing, put back once the server
// has been heard from; an output that is gone now cannot be.
void LoudRing::restoreLeftover()
{
    if (!m_mixer || !m_leftover || !m_mixer->state().serverReachable)
        return;
    // Cleared before forget() runs, which would otherwise keep the mixer wanted.
    m_leftover = false;
    disconnect(m_mixer, &PulseMixer::stateChanged, this, &LoudRing::restoreLeftover);
    // A ring has begun meanwhile; its own end() restores the level and releases the mixer.
    if (m_saved.isValid())
        return;
    const OutputLevel leftover = fromJson(readSaved(m_path));
    if (leftover.isValid())
        m_mixer->setOutputLevel(leftover);
    // Also removes a file that could not be used, so the next start does not try it again.
    forget();
}
