"""Small media files for the end-to-end tests, made on the spot: a wave
tone, a Standard MIDI File and an AVI video.

    python3 -m harness.media DIR      writes DIR/tone.wav, DIR/tune.mid and DIR/bars.avi
"""

import math
import os
import struct
import subprocess
import sys
import wave


def write_tone(path, seconds=60.0, frequency=440.0, rate=22050, amplitude=0.5):
    """A sine tone, 16-bit mono. Long enough that silence after Stop can
    only come from Stop."""
    frames = int(seconds * rate)
    peak = int(amplitude * 32767)
    samples = struct.pack(f"<{frames}h", *(int(peak * math.sin(2 * math.pi * frequency * i / rate))
                                          for i in range(frames)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples)
    return path


def _varlen(value):
    """A MIDI variable-length quantity: 7 bits a byte, high bit = more."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write_midi(path, chords=((60, 64, 67, 72), (62, 65, 69, 74), (64, 67, 71, 76),
                             (60, 64, 67, 72, 76))):
    """Format 0, one track, 120 beats a minute: the chords one after
    another, half a second each and the last for one and a half (3 s in
    all), on a piano, as loud as MIDI goes; chords because FluidSynth plays
    a single note quietly."""
    division = 480  # ticks per quarter note = half a second at 120 bpm
    events = [
        (0, b"\xFF\x51\x03" + (500000).to_bytes(3, "big")),  # tempo: 0.5 s a beat
        (0, b"\xC0\x00"),                                     # program: acoustic grand piano
        (0, b"\xB0\x07\x7F"),                                 # channel volume: full
    ]
    for number, chord in enumerate(chords):
        length = division * (3 if number == len(chords) - 1 else 1)
        events += [(0, bytes([0x90, note, 0x7F])) for note in chord]
        events += [(length if i == 0 else 0, bytes([0x80, note, 0x40]))
                   for i, note in enumerate(chord)]
    events.append((0, b"\xFF\x2F\x00"))                        # end of track
    track = b"".join(_varlen(delta) + body for delta, body in events)
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        out.write(b"MTrk" + struct.pack(">I", len(track)) + track)
    return path


def write_avi(path, frames=100, rate=10, width=320, height=240):
    """Motion-JPEG colour bars with a moving dot, no sound (10 s by default,
    so the video is still showing while a test looks at it)."""
    caps = f"video/x-raw,width={width},height={height},framerate={rate}/1"
    done = subprocess.run(
        ["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "pattern=smpte",
         "!", caps, "!", "jpegenc", "!", "avimux", "!", "filesink", f"location={path}"],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if done.returncode != 0 or not os.path.getsize(path):
        raise RuntimeError(f"gst-launch-1.0 could not write {path}: "
                           f"{done.stderr.decode(errors='replace')}")
    return path


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for path in (write_tone(os.path.join(out, "tone.wav")),
                 write_midi(os.path.join(out, "tune.mid")),
                 write_avi(os.path.join(out, "bars.avi"))):
        print(path)


if __name__ == "__main__":
    main()
