#pragma once

typedef struct _GstElement GstElement;

// The sink alarm sound goes out through. Under a sound server the stream
// carries the program's name and icon, and an alarm's the role "alarm", so
// that the mixer lists it on its own and remembers its volume apart from a
// preview's. Never a desktop event sound, which a desktop may mute.
namespace AudioOutput {

enum class Purpose { Alarm, Preview };

// The system's default output (autoaudiosink), its sound server's stream
// named for purpose.
GstElement *create(Purpose purpose);

}
