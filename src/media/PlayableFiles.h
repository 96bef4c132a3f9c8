#pragma once

#include <QStringList>

// The kinds of file an alarm plays, by their usual names: what the file
// dialog offers. The player itself goes by a file's content, not its name.
namespace PlayableFiles {

// "*.wav", "*.mid", ...: wave, MIDI (and karaoke MIDI), AVI, Ogg (Vorbis,
// Opus), MP3, FLAC, Matroska, MP4 and WebM.
QStringList patterns();

}
