"""What the Python check scripts share: checks that go on after a failure
(so one run lists every fault), a scratch directory removed however the
script ends, and the verdict as the exit status ctest reads."""
import contextlib
import shutil
import tempfile

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


@contextlib.contextmanager
def scratch(prefix):
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def verdict(passed):
    """1 and the number of failed checks, or 0 and `passed`."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print(passed)
    return 0
