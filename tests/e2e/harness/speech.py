"""speech-dispatcher for an end-to-end session, as a desktop starts it for
its programs: with espeak-ng, a configuration and a socket of its own in the
session's folders, speaking through the session's sound server (libpulse
takes the session's PULSE_SERVER, as every program started there does). The
programs given env() reach this one and start no other.

    speech = SpeechDispatcher(session)
    app = session.start_program(env=speech.env())
"""

import os

from .core import E2EError, wait_until

# The program's name on the sound server's streams: speech-dispatcher plays
# what a module says as "speech-dispatcher-<module>".
STREAM_NAME = "speech-dispatcher-espeak-ng"


class SpeechDispatcher:
    def __init__(self, session, timeout=20):
        config = os.path.join(session.dir, "speechd-config")
        logs = os.path.join(session.dir, "speechd-logs")
        os.makedirs(config)
        os.makedirs(logs)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(f'LogDir "{logs}"\n'
                    'AudioOutputMethod "pulse"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"\n'
                    'DefaultModule "espeak-ng"\n'
                    'DefaultLanguage "ru"\n')
        # Where libspeechd looks by default: the session's runtime folder.
        folder = os.path.join(session.env()["XDG_RUNTIME_DIR"], "speech-dispatcher")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.socket = os.path.join(folder, "speechd.sock")
        # -s: in the foreground, so that the session stops it; -t 0: it does
        # not end on its own between clients.
        self.proc = session.spawn(["speech-dispatcher", "-s", "-t", "0", "-C", config,
                                   "-c", "unix_socket", "-S", self.socket],
                                  name="speech-dispatcher")
        wait_until(lambda: os.path.exists(self.socket) or self.proc.poll() is not None, timeout,
                   "speech-dispatcher's socket")
        if self.proc.poll() is not None:
            raise E2EError(f"speech-dispatcher ended at its start ({self.proc.returncode})")

    def env(self):
        # A client that cannot reach this one would start a speech-dispatcher
        # of its own, outside the session: it fails instead.
        return {"SPEECHD_ADDRESS": f"unix_socket:{self.socket}", "SPEECHD_CMD": "/bin/false"}
