"""Memory figures for the leak checks: resident memory and traced Python allocations."""

import os
import tracemalloc

PAGE = os.sysconf("SC_PAGE_SIZE")
# AddressSanitizer holds freed memory in quarantine, so under it resident memory grows by design.
with open("/proc/self/maps") as maps:
    UNDER_ASAN = "libasan" in maps.read()


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def traced_growth(run):
    """The bytes of Python allocations that `run()` leaves behind."""
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        run()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
