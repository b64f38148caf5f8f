"""The optional libraries, found only where the caller imported them.

Polars, PyArrow, pandas and Dask are looked up in sys.modules, never imported: without a library
imported there can be no object of it, and a check costs a dictionary lookup.
"""

import sys


def polars():
    return sys.modules.get("polars")


def pyarrow():
    return sys.modules.get("pyarrow")


def pandas():
    return sys.modules.get("pandas")


def dask_array():
    return sys.modules.get("dask.array")


def table_libraries():
    """Polars, PyArrow and pandas, each None unless imported."""
    return polars(), pyarrow(), pandas()
