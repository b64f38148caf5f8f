"""The size of the thread pool that large array calls share, in the ecosystem's words.

The pool lives in the extension. Its size starts as the number of CPUs this process
may run on (its affinity mask, capped by a cgroup CPU quota), or as
PYKORISTAR_NUM_THREADS says; set_num_threads changes it, and so does threadpoolctl,
with which the pool registers as soon as threadpoolctl is imported (never importing
it itself).
"""

import importlib.abc
import importlib.metadata
import importlib.util
import operator
import os
import sys
import threading
import warnings

from pykoristar_vectorized import _optional, _ufuncs

ENVIRONMENT_VARIABLE = "PYKORISTAR_NUM_THREADS"


def get_num_threads():
    """Return the number of threads a large array call may use, the calling thread included."""
    return _ufuncs.get_num_threads()


def set_num_threads(n):
    """Let large array calls use `n` threads, the calling thread included; return the previous count.

    Results do not depend on the count: every element is computed by the same core
    function on whichever thread. 1 turns the pool off.
    """
    if isinstance(n, bool) or not hasattr(type(n), "__index__"):
        raise TypeError(f"set_num_threads() takes an int, not {type(n).__name__}")
    n = operator.index(n)
    if not 1 <= n < 2**31:
        raise ValueError(f"the number of threads must be at least 1 (and below 2**31), not {n}")
    return _ufuncs.set_num_threads(n)


def apply_environment():
    """Size the pool as PYKORISTAR_NUM_THREADS says, if it is set; warn of a malformed value."""
    value = os.environ.get(ENVIRONMENT_VARIABLE, "").strip()
    if not value:
        return
    try:
        set_num_threads(int(value))
    except ValueError:
        warnings.warn(f"{ENVIRONMENT_VARIABLE}={value!r} is not a whole number of threads >= 1;"
                      f" it is ignored and large calls use {get_num_threads()} threads",
                      RuntimeWarning, stacklevel=3)


def _version():
    try:
        return importlib.metadata.version("pykoristar")
    except importlib.metadata.PackageNotFoundError:
        return None


_REGISTRATION = threading.Lock()
_registered_with = None  # the threadpoolctl module the pool is registered with


def _register_with_threadpoolctl(threadpoolctl):
    """Register a controller that finds the extension by the two symbols it exports for this.

    Once: the import hook and the check at import time can both see one import of threadpoolctl
    made on another thread, and a second controller would list the pool twice.
    """
    global _registered_with
    with _REGISTRATION:
        if _registered_with is threadpoolctl:
            return
        controller = type("PykoristarController", (threadpoolctl.LibController,), {
            "__doc__": "The thread pool of pykoristar_vectorized.",
            "user_api": "pykoristar",
            "internal_api": "pykoristar",
            "filename_prefixes": ("_ufuncs",),
            "check_symbols": ("pykoristar_get_num_threads", "pykoristar_set_num_threads"),
            "get_num_threads": lambda self: self.dynlib.pykoristar_get_num_threads(),
            "set_num_threads": lambda self, num_threads: self.dynlib.pykoristar_set_num_threads(num_threads),
            "get_version": lambda self: _version(),
        })
        threadpoolctl.register(controller)
        _registered_with = threadpoolctl


class _RegisterOnImport(importlib.abc.MetaPathFinder):
    """Registers the pool with threadpoolctl once something imports threadpoolctl.

    A spec is also asked for by mere probes (importlib.util.find_spec, pkgutil), which never
    load the module: the hook acts until a spec it handed out is executed. It then stays in
    sys.meta_path doing nothing: taking it out while another thread's import walks that list
    would make that import skip the finder after it.
    """

    def find_spec(self, name, path=None, target=None):
        if name != "threadpoolctl" or _registered_with is not None:
            return None
        found = None
        for finder in sys.meta_path:  # the others, in order, as the import system would ask them
            if finder is not self and hasattr(finder, "find_spec"):
                found = finder.find_spec(name, path, target)
                if found is not None:
                    break
        if found is None or found.loader is None or not hasattr(found.loader, "exec_module"):
            return found
        run_module = found.loader.exec_module

        def exec_module(module):
            run_module(module)
            _register_with_threadpoolctl(module)

        found.loader.exec_module = exec_module
        return found


def register_with_threadpoolctl():
    """Register now if threadpoolctl is imported, else when it is.

    The hook goes in first, so that an import starting meanwhile is seen by one or the other; one
    in progress on another thread is waited for (its module is half-made until then).
    """
    sys.meta_path.insert(0, _RegisterOnImport())
    threadpoolctl = _optional.imported("threadpoolctl")
    if threadpoolctl is not None:
        _register_with_threadpoolctl(threadpoolctl)
