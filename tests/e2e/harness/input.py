"""Input on a headless Wayland output that has no devices of its own."""

import subprocess
import time

from .core import E2EError


class VirtualInput:
    """The tests' pointer and keyboard on a headless Wayland output that has
    none: tests/e2e/wayland/virtual_input.cpp (`tool`), started in `session`
    for an output of `width` x `height`, one command a line."""

    def __init__(self, session, tool, width, height):
        self.proc = session.spawn([tool, str(width), str(height)], name="virtual-input",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"ready":
            raise E2EError("the virtual input did not start")

    def send(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != b"ok":
            raise E2EError(f"the virtual input failed at {command!r}")

    def click(self, x, y, button="left"):
        self.send(f"move {x} {y}")
        # The window under the pointer hears that it entered before the press.
        time.sleep(0.05)
        self.send(f"button {button} 1")
        self.send(f"button {button} 0")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=5)
