"""The optional libraries, found only where the caller imported them.

Polars, PyArrow, pandas and Dask are looked up in sys.modules, not imported: without a library
imported there can be no object of it, and a check costs a dictionary lookup (`installed` imports
one that builds a result). A library that another thread is still importing is handed out only
once that import is done.
"""

import importlib
import sys


def imported(name):
    """The module `name` once fully imported, or None if nothing imported it.

    The import system puts a module in sys.modules before its body runs, so another thread's
    import in progress (DuckDB's threads call the UDFs at once, and PyArrow imports pandas inside
    them) shows a half-made module. The import system marks such a module with
    `__spec__._initializing` until its body is done, and the standard way to wait for it is to
    import it: importlib.import_module takes that module's import lock, as an `import` statement
    does, and returns the complete module (the same partial one only to the thread whose import
    is in progress, as a circular import gets it).
    """
    module = sys.modules.get(name)
    if module is not None and getattr(getattr(module, "__spec__", None), "_initializing", False):
        try:
            module = importlib.import_module(name)
        except ImportError:  # the import in progress failed, and importing it again failed too
            return None
    return module


def installed(name):
    """The module `name`, imported here if it is installed, or None: for a library that builds a
    result (PyArrow under a Polars list column), not one that recognises an argument."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def polars():
    return imported("polars")


def pyarrow():
    return imported("pyarrow")


def pandas():
    return imported("pandas")


def dask_array():
    return imported("dask.array")


def table_libraries():
    """Polars, PyArrow and pandas, each None unless imported."""
    return polars(), pyarrow(), pandas()
