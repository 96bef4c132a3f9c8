/*
 * Gives the fixed list of name patterns, in the form a file dialog's filter takes; no file is
 * opened or looked at.
 */
#include "PlayableFiles.h"

QStringList PlayableFiles::patterns()
{
    return {QStringLiteral("*.wav"),  QStringLiteral("*.mid"),  QStringLiteral("*.midi"),
            QStringLiteral("*.kar"),  QStringLiteral("*.avi"),  QStringLiteral("*.ogg"),
            QStringLiteral("*.oga"),  QStringLiteral("*.opus"), QStringLiteral("*.mp3"),
            QStringLiteral("*.flac"), QStringLiteral("*.mkv"),  QStringLiteral("*.mp4"),
            QStringLiteral("*.webm")};
}
