"""The sound server's null sink, recorded and measured, and the test tone."""

import array
import math
import subprocess
import threading
import time
import wave

from .core import E2EError, wait_until

TONE_HZ, TONE_AMPLITUDE, TONE_SECONDS = 440, 0.5, 30

# The null sink a sound session plays into and records.
SINK = "quillbell_e2e"
# What a sound session can run: PulseAudio alone, or PipeWire with
# wireplumber and pipewire-pulse as Debian's GNOME desktop runs them.
SOUND_SERVERS = ("pulseaudio", "pipewire")


class SoundRecorder:
    """Records what plays on the null sink and tells how loud it was, in
    chunks stamped with time.monotonic() when they arrived."""

    def __init__(self, session, monitor, rate=16000, chunk_ms=20):
        self.rate, self.chunk = rate, rate * chunk_ms // 1000
        self._samples = array.array("h")
        self._chunks = []  # (arrival time, rms 0..1)
        self._lock = threading.Lock()
        self._proc = session.spawn(
            ["parec", "-d", monitor, "--raw", "--format=s16le", f"--rate={rate}",
             "--channels=1", "--latency-msec=20"], name="parec", stdout=subprocess.PIPE)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        wait_until(lambda: self._chunks, 10, "the recording to start")

    def _read(self):
        size = self.chunk * 2
        stream = self._proc.stdout
        while True:
            block = stream.read(size)
            if len(block) < size:
                return
            samples = array.array("h", block)
            rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768
            with self._lock:
                self._samples.extend(samples)
                self._chunks.append((time.monotonic(), rms))

    def rms(self, start, end):
        """Loudness (RMS, 0..1) of what arrived between two monotonic times."""
        with self._lock:
            levels = [r for t, r in self._chunks if start <= t <= end]
        if not levels:
            raise E2EError("nothing was recorded in that time window")
        return math.sqrt(sum(r * r for r in levels) / len(levels))

    def levels(self, start=0.0, end=math.inf):
        with self._lock:
            return [(t, r) for t, r in self._chunks if start <= t <= end]

    def wait_for_sound(self, threshold=0.01, timeout=10, window=0.2):
        """Waits until the last `window` seconds were louder than threshold;
        returns the monotonic time the sound was first heard."""
        def heard():
            now = time.monotonic()
            levels = self.levels(now - window, now)
            if levels and math.sqrt(sum(r * r for _, r in levels) / len(levels)) > threshold:
                return next(t for t, r in levels if r > threshold)
            return None
        return wait_until(heard, timeout, "sound on the sink")

    def wait_for_silence(self, threshold=0.01, timeout=10, window=0.5):
        """Waits until a whole `window` seconds stayed below threshold."""
        def quiet():
            now = time.monotonic()
            levels = self.levels(now - window, now)
            if levels and levels[0][0] <= now - window + 0.1 and max(r for _, r in levels) <= threshold:
                return now
            return None
        return wait_until(quiet, timeout, "silence on the sink")

    def _origin(self, around, span=5.0):
        # A chunk arrives after its last sample was played, so its arrival
        # less its position in the stream is a bound, from above, on when
        # the stream began; the fastest delivery (a few ms) gives the best.
        # Only nearby chunks count, should the stream ever lose samples.
        with self._lock:
            marks = [t - (i + 1) * self.chunk / self.rate
                     for i, (t, _) in enumerate(self._chunks) if abs(t - around) <= span]
        if not marks:
            raise E2EError("nothing was recorded around that time")
        return min(marks)

    def samples(self, start, end):
        """The samples (-32768..32767) played between two monotonic times,
        placed by their position in the stream rather than by when their
        chunk arrived."""
        origin = self._origin((start + end) / 2)
        first = max(0, math.ceil((start - origin) * self.rate))
        with self._lock:
            return self._samples[first:max(first, math.floor((end - origin) * self.rate))]

    def first_sound(self, threshold=0.01, start=0.0):
        """Monotonic time at which the first sample louder than threshold
        (0..1) after `start` was played, placed by its position in the
        stream (within the sink's block, about 20 ms); None if none yet."""
        origin = self._origin(start)
        limit = threshold * 32768
        with self._lock:
            samples = self._samples
            for n in range(max(0, math.ceil((start - origin) * self.rate)), len(samples)):
                if abs(samples[n]) > limit:
                    break
            else:
                return None
        return self._origin(origin + n / self.rate) + n / self.rate

    def save_wav(self, path):
        with self._lock, wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(self.rate)
            out.writeframes(self._samples.tobytes())


def write_tone(path, rate=44100, seconds=TONE_SECONDS):
    step = 2 * math.pi * TONE_HZ / rate
    samples = array.array("h", (round(TONE_AMPLITUDE * 32767 * math.sin(step * n))
                                for n in range(seconds * rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def pitch(samples, rate):
    rising = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
    return rising * rate / len(samples)
