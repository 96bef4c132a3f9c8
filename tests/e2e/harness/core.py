"""What every part of the harness shares: the failure a test reports, waiting
for a condition, and the processes' ties to the test that started them."""

import ctypes
import signal
import time


class E2EError(AssertionError):
    pass


# Looked up once: the forked child must only call it, not load anything.
_prctl = ctypes.CDLL(None, use_errno=True).prctl
PR_SET_PDEATHSIG = 1


def die_with_parent():
    # A killed test leaves no X or sound server behind.
    _prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def raise_on_termination():
    def stop(signum, _frame):
        raise SystemExit(128 + signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop)


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise E2EError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def monotonic_of(wall):
    return wall - (time.time() - time.monotonic())


def wall_of(monotonic):
    return monotonic + (time.time() - time.monotonic())
