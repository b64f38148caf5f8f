"""Every front against the conformance table (conformance.py), the scalar module as the oracle:
the one test that compares fronts.

A front is an adapter: what it carries, and how it computes a case's batch, giving one answer per
row (a float, a bool, the pair, None for NULL) or raising with the refusal. A new front is one
adapter class here, registered under its name with @front, and gets the whole table.
"""

import ctypes
import decimal
import math
import struct

import numpy as np
import pytest

import pykoristar_vectorized
from conformance import CASES

pl = pytest.importorskip("polars")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")


def area_function(case):
    return getattr(getattr(pykoristar_vectorized, case.function.area), case.function.name)


def answers(result, case):
    """A front's result as one Python answer per row."""
    if case.function.result == "pair":
        if isinstance(result, tuple):  # the array and column fronts: (up, down)
            up, down = (as_list(part) for part in result)
            return [None if u is None else (u, d) for u, d in zip(up, down)]
        return [None if row is None else (row["up"], row["down"]) if isinstance(row, dict) else tuple(row)
                for row in as_list(result)]
    return as_list(result)


def as_list(column):
    if isinstance(column, (pa.Array, pa.ChunkedArray)):
        return column.to_pylist()
    if isinstance(column, pl.Series):
        return column.to_list()
    if isinstance(column, np.ndarray):
        return column.tolist()
    if isinstance(column, pd.Series):
        return [None if pd.isna(v) and not isinstance(v, float) else v for v in column.astype(object)]
    return list(column)


def columns_of(case):
    """The batch as one list of values per parameter."""
    return [list(values) for values in zip(*case.rows)]


# --- Building columns of each table library ----------------------------------------------------

def arrow_type(case, kind, values):
    if kind == "series":
        return pa.list_(pa.float64())
    if kind == "integer":
        return getattr(pa, case.integer_type)()
    if any(isinstance(value, decimal.Decimal) for value in values):
        return pa.decimal128(*case.decimal_type)
    return pa.float64()


def arrow_columns(case):
    return [pa.array(values, arrow_type(case, kind, values)) for values, kind in zip(columns_of(case), case.kinds)]


def polars_columns(case):
    return [pl.from_arrow(column) for column in arrow_columns(case)]


def chunked_arrow_columns(case):
    """Each column in two chunks, as a table read in batches gives them."""
    return [pa.chunked_array([column[:len(column) // 2], column[len(column) // 2:]], column.type)
            for column in arrow_columns(case)]


def pandas_arrow_columns(case):
    """pandas Series of Arrow dtypes (float64[pyarrow], int64[pyarrow], list<double>[pyarrow])."""
    return [pd.Series(column, dtype=pd.ArrowDtype(column.type)) for column in arrow_columns(case)]


def pandas_columns(case):
    columns = []
    for values, kind in zip(columns_of(case), case.kinds):
        if kind == "series":
            columns.append(pd.Series(pa.array(values, pa.list_(pa.float64())), dtype=pd.ArrowDtype(pa.list_(pa.float64()))))
        else:
            # with a mask: pandas would read a NaN among the values as NA
            mask = np.array([v is None for v in values])
            dtype = np.dtype(case.integer_type if kind == "integer" else np.float64)
            data = np.array([0 if v is None else v for v in values], dtype=dtype)
            array = pd.arrays.IntegerArray(data, mask) if dtype.kind in "iu" else pd.arrays.FloatingArray(data, mask)
            columns.append(pd.Series(array))
    return columns


def may_refuse(case):
    """Whether the case's function can refuse arguments of its column types: a guard, or an integer
    parameter of a type that does not always fit the parameter's bounds (compiled code knows)."""
    if case.function.guard is not None:
        return True
    if not case.function.integers:
        return False
    least, greatest = case.function.integers[0].bounds
    info = np.iinfo(case.integer_type)
    return not (least <= info.min and info.max <= greatest)


# --- The fronts ----------------------------------------------------------------------------------

FRONTS = {}  # name: (adapter class, its arguments), in the order the table runs them


def front(name, **arguments):
    """Register the adapter class under `name`, made with `arguments` (one class may serve several
    fronts); an adapter that needs a fixture names it in its `fixture`."""
    def register(cls):
        FRONTS[name] = (cls, arguments)
        return cls

    return register


class Front:
    carries: frozenset = frozenset()
    gives_sensitivities = False  # runs a sensitivities case with run_sensitivities
    refusal_prefix = False  # the error says "<function>: <message>"
    coerces = False  # a refused row is NULL (errors="coerce", the SQL try_ forms): the rest keep their bits
    fixture = None  # a pytest fixture the adapter is made with, as keyword argument of that name

    def cannot_carry(self, case):
        return None

    def refuses_loudly(self, case):
        """(exception type, pattern) where the front refuses every batch of the case's function by
        design, loudly: then that is what the case must meet."""
        return None

    def run(self, case):
        raise NotImplementedError

    def run_sensitivities(self, case):
        raise NotImplementedError


def sensitivity_answers(result, case):
    """A front's sensitivities as one answer per row: (value, each partial, a series' as a tuple),
    None for a NULL row; from a Sensitivities of arrays or Series, or a struct column."""
    if isinstance(result, (pa.Array, pa.ChunkedArray, pl.Series)):
        return [None if row is None else tuple(tuple(v) if isinstance(v, list) else v for v in row.values())
                for row in as_list(result)]
    columns = [result.value, *result.partials.values()]
    if isinstance(result.value, pd.Series):
        valid = result.value.notna().tolist()
        columns = [as_list(c) if c.dtype != object else list(c) for c in columns]
    else:
        valid = [True] * len(result.value)
    rows = []
    for i, ok in enumerate(valid):
        rows.append(tuple(tuple(np.asarray(c[i]).tolist()) if np.ndim(c[i]) else float(c[i]) for c in columns)
                    if ok else None)
    return rows


@front("scalar")
class Scalar(Front):
    carries = frozenset({"ragged", "integer type", "decimal", "float integer"})
    gives_sensitivities = True

    def run(self, case):
        return [case.function.scalar(*row) for row in case.rows]

    def run_sensitivities(self, case):
        result = [pykoristar_vectorized.sensitivities(case.function.scalar, *row) for row in case.rows]
        return [(r.value.item(), *(p.item() if p.ndim == 0 else tuple(p.tolist()) for p in r.partials.values()))
                for r in result]


@front("numpy")
class NumPy(Front):
    carries = frozenset({"integer type", "wide integer", "float integer"})

    def refuses_loudly(self, case):
        if case.integer_type == "uint64":  # uint64 beside int64 is a float to NumPy: refused, naming m
            return TypeError, rf"argument '{case.function.integers[0].name}' takes integers \(int64 or narrower\), not uint64"
        return None

    def run(self, case):
        arrays = [np.array(values, dtype=np.float64 if kind != "integer" else case.integer_type)
                  for values, kind in zip(columns_of(case), case.kinds)]
        result = area_function(case)(*arrays)
        for part in result if isinstance(result, tuple) else (result,):  # float64, bool for a boolean result
            assert part.dtype == (np.bool_ if case.function.result == "boolean" else np.float64), part.dtype
        return answers(result, case)

    gives_sensitivities = True

    def run_sensitivities(self, case):
        arrays = [np.array(values, dtype=np.float64 if kind != "integer" else case.integer_type)
                  for values, kind in zip(columns_of(case), case.kinds)]
        return sensitivity_answers(pykoristar_vectorized.sensitivities(area_function(case), *arrays), case)


@front("polars", build=polars_columns)
@front("arrow", build=arrow_columns)
@front("chunked arrow", build=chunked_arrow_columns)
@front("pandas", build=pandas_columns)
@front("pandas arrow", build=pandas_arrow_columns)
class Columns(Front):
    """The column front: the array function on the columns of a table library."""
    carries = frozenset({"null", "ragged", "integer type", "wide integer", "float integer"})

    def __init__(self, build):
        self.build = build

    def refuses_loudly(self, case):
        if case.integer_type == "uint64":
            return TypeError, (rf"argument '{case.function.integers[0].name}' takes an integer column "
                               r"\(Int8 to Int64, UInt8 to UInt32\)")
        return None

    def run(self, case):
        columns = self.build(case)
        result = area_function(case)(*columns)
        kind = next(k for k in (pa.Array, pa.ChunkedArray, pl.Series, pd.Series) if isinstance(columns[0], k))
        for part in result if isinstance(result, tuple) else (result,):  # the kind of column given
            assert isinstance(part, kind), f"{type(part).__name__} for {kind.__name__}"
        return answers(result, case)

    gives_sensitivities = True

    def run_sensitivities(self, case):
        columns = self.build(case)
        result = pykoristar_vectorized.sensitivities(area_function(case), *columns)
        if isinstance(columns[0], pd.Series):
            assert all(isinstance(c, pd.Series) for c in (result.value, *result.partials.values()))
        else:
            kind = next(k for k in (pa.Array, pa.ChunkedArray, pl.Series) if isinstance(columns[0], k))
            assert isinstance(result, kind), f"{type(result).__name__} for {kind.__name__}"
        return sensitivity_answers(result, case)


@front("polars coerce", build=polars_columns)
@front("arrow coerce", build=arrow_columns)
@front("chunked arrow coerce", build=chunked_arrow_columns)
@front("pandas coerce", build=pandas_columns)
@front("pandas arrow coerce", build=pandas_arrow_columns)
class CoercedColumns(Columns):
    """The column front with errors="coerce": null for a row the core would refuse."""
    coerces = True
    errors = {"errors": "coerce"}

    def run(self, case):
        columns = self.build(case)
        return answers(area_function(case)(*columns, **self.errors), case)

    def run_sensitivities(self, case):
        columns = self.build(case)
        return sensitivity_answers(pykoristar_vectorized.sensitivities(area_function(case), *columns, **self.errors),
                                   case)


@front("polars expression")
@front("polars lazy streaming", lazy=True)
class PolarsExpression(Columns):
    """A Polars expression, in an eager select or a lazy frame collected by the streaming engine."""

    def __init__(self, lazy=False):
        super().__init__(polars_columns)
        self.lazy = lazy

    def run(self, case):
        frame = pl.DataFrame({f"a{i}": column for i, column in enumerate(polars_columns(case))})
        expression = area_function(case)(*[pl.col(name) for name in frame.columns])
        return self.collect(frame, expression, case)

    def collect(self, frame, expression, case):
        if self.lazy:
            result = frame.lazy().select(expression.alias("v")).collect(engine="streaming")["v"]
        else:
            result = frame.select(expression.alias("v"))["v"]
        if case.function.result == "pair":
            return [None if row is None else (row["up"], row["down"]) for row in result.to_list()]
        return result.to_list()

    def run_sensitivities(self, case):
        frame = pl.DataFrame({f"a{i}": column for i, column in enumerate(polars_columns(case))})
        expression = pykoristar_vectorized.sensitivities(area_function(case), *[pl.col(n) for n in frame.columns])
        if self.lazy:
            result = frame.lazy().select(expression.alias("v")).collect(engine="streaming")["v"]
        else:
            result = frame.select(expression.alias("v"))["v"]
        return sensitivity_answers(result, case)


@front("polars expression coerce")
class CoercedPolarsExpression(PolarsExpression):
    coerces = True

    def run(self, case):
        frame = pl.DataFrame({f"a{i}": column for i, column in enumerate(polars_columns(case))})
        expression = area_function(case)(*[pl.col(name) for name in frame.columns], errors="coerce")
        return self.collect(frame, expression, case)

    def run_sensitivities(self, case):
        frame = pl.DataFrame({f"a{i}": column for i, column in enumerate(polars_columns(case))})
        expression = pykoristar_vectorized.sensitivities(area_function(case), *[pl.col(n) for n in frame.columns],
                                                         errors="coerce")
        return sensitivity_answers(frame.select(expression.alias("v"))["v"], case)


class Engine(Front):
    carries = frozenset({"null", "ragged", "integer type", "wide integer", "decimal", "float integer"})
    refusal_prefix = True
    spelling = "{name}({arguments})"  # the call as the SQL spells it: try_{name}(...) for the try_ forms

    def __init__(self, spelling=None):
        if spelling is not None:
            self.spelling = spelling
            self.coerces = True

    def query(self, table, call):
        raise NotImplementedError

    def call(self, name, names):
        return self.spelling.format(name=name, arguments=", ".join(names))

    def run(self, case):
        names = [f"a{i}" for i in range(len(case.kinds))]
        table = pa.table(dict(zip(names, arrow_columns(case))))
        result = self.query(table, self.call(case.function.name, names))
        return answers(result, case)

    gives_sensitivities = True

    def run_sensitivities(self, case):
        names = [f"a{i}" for i in range(len(case.kinds))]
        table = pa.table(dict(zip(names, arrow_columns(case))))
        return sensitivity_answers(self.query(table, self.call(f"{case.function.name}_sensitivities", names)), case)


@front("duckdb", engine="arrow")
@front("duckdb native", engine="native")
@front("duckdb try", engine="arrow", spelling="try_{name}({arguments})")
@front("duckdb native try", engine="native", spelling="try_{name}({arguments})")
@front("duckdb TRY", engine="arrow", spelling="TRY({name}({arguments}))")
@front("duckdb native TRY", engine="native", spelling="TRY({name}({arguments}))")
class DuckDB(Engine):
    """DuckDB's Arrow engine on a plain connection, or its native one: the package's extension;
    the try_ forms, or DuckDB's own TRY() around the loud ones."""

    def __init__(self, engine, spelling=None):
        super().__init__(spelling)
        duckdb = pytest.importorskip("duckdb")
        from pykoristar_vectorized import duckdb as koristar_duckdb

        self.connection = koristar_duckdb.connect() if engine == "native" else duckdb.connect()
        assert koristar_duckdb.register(self.connection) == engine
        (definition,), = self.connection.sql("SELECT macro_definition FROM duckdb_functions() "
                                             "WHERE function_name = 'market_cap' AND database_name = 'temp'").fetchall()
        # DuckDB 2.0.0's Arrow engine refuses a type with error(): TRY() is then DuckDB's own affair
        self.try_left = spelling is not None and spelling.startswith("TRY(") and \
            "error(" in definition.replace('"error"(', "error(")

    def cannot_carry(self, case):
        if self.try_left:
            return "this DuckDB's CREATE MACRO leaves the Arrow engine error(), not a check when bound: use try_<name>"
        return None

    def query(self, table, call):
        self.connection.register("batch", table)
        try:
            return self.connection.sql(f"SELECT {call} AS v FROM batch").to_arrow_table()["v"]
        finally:
            self.connection.unregister("batch")


@front("datafusion")
@front("datafusion try", spelling="try_{name}({arguments})")
class DataFusion(Engine):
    def __init__(self, spelling=None):
        super().__init__(spelling)
        datafusion = pytest.importorskip("datafusion")
        from pykoristar_vectorized import datafusion as koristar_datafusion

        self.context = datafusion.SessionContext()
        koristar_datafusion.register(self.context)

    def refuses_loudly(self, case):
        if case.integer_type == "uint64":  # no UInt64 to Int64 coercion in DataFusion's planner
            return Exception, rf"Failed to coerce arguments to satisfy a call to '(try_)?{case.function.name}'"
        return None

    def query(self, table, call):
        self.context.register_record_batches("batch", [table.to_batches(max_chunksize=2048)])
        try:
            return self.context.sql(f"SELECT {call} AS v FROM batch").to_arrow_table()["v"]
        finally:
            self.context.deregister_table("batch")


@front("spark")
@front("spark try", spelling="try_{name}({arguments})")
class Spark(Engine):
    fixture = "spark_session"

    def __init__(self, spark_session, spelling=None):
        super().__init__(spelling)
        spark = spark_session
        from pykoristar_vectorized import spark as koristar_spark

        self.spark = spark
        koristar_spark.register(spark)

    def cannot_carry(self, case):
        if case.integer_type.startswith("uint"):
            return "Spark SQL has no unsigned integer types"
        return None

    def query(self, table, call):
        return self.spark.createDataFrame(table).selectExpr(f"{call} AS v").toArrow()["v"]


@front("numba")
class Numba(Front):
    """Each row through a compiled call."""
    carries = frozenset({"ragged", "integer type", "wide integer", "float integer"})

    def __init__(self):
        self.numba = pytest.importorskip("numba")
        self.compiled = {}

    def call(self, function):
        if function.name not in self.compiled:
            scalar = function.scalar
            self.compiled[function.name] = self.numba.njit(lambda *arguments: scalar(*arguments))
        return self.compiled[function.name]

    def run(self, case):
        return self.each_row(self.call(case.function), case)

    @staticmethod
    def each_row(call, case):
        return [call(*[np.array(v, dtype=np.float64) if kind == "series" else
                       np.dtype(case.integer_type).type(v) if kind == "integer" else v
                       for v, kind in zip(row, case.kinds)]) for row in case.rows]

    gives_sensitivities = True

    def run_sensitivities(self, case):
        key = (case.function.name, "sensitivities")
        if key not in self.compiled:
            scalar = case.function.scalar
            self.compiled[key] = self.numba.njit(
                lambda *arguments: pykoristar_vectorized.sensitivities(scalar, *arguments))
        return [(result.value, *(tuple(p.tolist()) if isinstance(p, np.ndarray) else p for p in result.partials))
                for result in self.each_row(self.compiled[key], case)]


@front("numba prange", spelling="numba.prange")
@front("numba prange imported", spelling="imported")
@front("numba prange helper", spelling="helper")
class NumbaPrange(Front):
    """A prange loop of parallel code over the batch, for the functions of numbers, in one of the
    spellings users write: numba.prange, prange imported from numba, or the call in a helper of
    its own (@register_jitable) that the loop calls."""
    carries = frozenset({"integer type", "wide integer"})
    SPELLINGS = {
        "numba.prange": ("numba.prange", "f"),
        "imported": ("prange", "f"),
        "helper": ("numba.prange", "helper"),
    }

    def __init__(self, spelling):
        self.numba = pytest.importorskip("numba")
        self.loop, self.callee = self.SPELLINGS[spelling]
        self.compiled = {}  # function name: its loop, compiled once per argument types by Numba

    def refuses_loudly(self, case):
        if may_refuse(case):
            # Numba would drop the refusal raised in the loop: refused when Numba compiles (an m
            # of a type that always fits 32 bits cannot be refused, and runs)
            area_name = rf"{case.function.area}\.{case.function.name}"
            return self.numba.core.errors.UnsupportedError, \
                rf"{area_name}\(\)\)? can refuse its arguments.*prange.*pykoristar_vectorized\.{area_name}"
        return None

    def run(self, case):
        scalar, pair = case.function.scalar, case.function.result == "pair"
        arity = len(case.kinds)
        names = ", ".join(f"a{i}" for i in range(arity))
        row = ", ".join(f"a{i}[i]" for i in range(arity))
        body = (f"        out[i, 0], out[i, 1] = {self.callee}({row})\n" if pair else
                f"        out[i] = {self.callee}({row})\n")
        if case.function.name not in self.compiled:
            source = f"def run({names}, out):\n    for i in {self.loop}(a0.shape[0]):\n{body}"
            helper = self.numba.extending.register_jitable(lambda *arguments: scalar(*arguments))
            namespace = {"numba": self.numba, "prange": self.numba.prange, "f": scalar, "helper": helper}
            exec(source, namespace)
            self.compiled[case.function.name] = self.numba.njit(parallel=True)(namespace["run"])
        run = self.compiled[case.function.name]
        arrays = [np.array(values, dtype=case.integer_type if kind == "integer" else np.float64)
                  for values, kind in zip(columns_of(case), case.kinds)]  # a series: one row of a 2-D array
        count = len(case.rows)
        out = np.empty((count, 2) if pair else count,
                       dtype=np.bool_ if case.function.result == "boolean" else np.float64)
        run(*arrays, out)
        return [tuple(pair_row) for pair_row in out.tolist()] if pair else out.tolist()

    gives_sensitivities = True

    def run_sensitivities(self, case):
        """The loop writes the value and each partial into an array of its own (a series' partials
        into a row of a 2-D one)."""
        function, count = case.function, len(case.rows)
        arity = len(case.kinds)
        names = ", ".join(f"a{i}" for i in range(arity))
        row = ", ".join(f"a{i}[i]" for i in range(arity))
        outputs = ["value", *(f"d{k}" for k in range(len(function.partials)))]
        call = f"sensitivities(f, {row})" if self.callee == "f" else f"helper({row})"
        body = f"        s = {call}\n        value[i] = s.value\n" + "".join(
            f"        d{k}[i, :] = s.partials[{k}]\n" if p.kind == "series" else f"        d{k}[i] = s.partials[{k}]\n"
            for k, p in enumerate(function.partials))
        key = (function.name, "sensitivities")
        if key not in self.compiled:
            source = f"def run({names}, {', '.join(outputs)}):\n    for i in {self.loop}(a0.shape[0]):\n{body}"
            scalar, sensitivities = function.scalar, pykoristar_vectorized.sensitivities
            helper = self.numba.extending.register_jitable(lambda *arguments: sensitivities(scalar, *arguments))
            namespace = {"numba": self.numba, "prange": self.numba.prange, "f": scalar, "helper": helper,
                         "sensitivities": sensitivities}
            exec(source, namespace)
            self.compiled[key] = self.numba.njit(parallel=True)(namespace["run"])
        arrays = [np.array(values, dtype=case.integer_type if kind == "integer" else np.float64)
                  for values, kind in zip(columns_of(case), case.kinds)]
        series = {p.name: arrays[function.names.index(p.name)] for p in function.partials if p.kind == "series"}
        out = [np.empty(count)] + [np.empty((count, series[p.name].shape[1])) if p.kind == "series" else np.empty(count)
                                   for p in function.partials]
        self.compiled[key](*arrays, *out)
        return [tuple(tuple(column[i].tolist()) if column.ndim == 2 else column[i].item() for column in out)
                for i in range(count)]


class NumbaOfNumbers(Front):
    """A Numba front for the functions of numbers to a number or a boolean, compiled once per
    function (and column types)."""
    carries = frozenset({"integer type", "wide integer"})

    def __init__(self):
        self.numba = pytest.importorskip("numba")
        self.compiled = {}

    refused = ""  # what Numba's UnsupportedError says where the function can refuse

    def cannot_carry(self, case):
        if "series" in case.kinds:
            return "it takes numbers, not series"
        return "it has one result of a number" if case.function.result == "pair" else None

    def refuses_loudly(self, case):
        return (self.numba.core.errors.UnsupportedError, self.refused) if may_refuse(case) else None

    def kernel(self, case):
        """The namespace of `kernel`, the call on one row, and of `slot`, which gives one output of
        the row's sensitivities: slot(*row, 0) the value, slot(*row, k) the k-th partial."""
        names = ", ".join(f"a{i}" for i in range(len(case.kinds)))
        namespace = {"f": case.function.scalar, "sensitivities": pykoristar_vectorized.sensitivities}
        exec(f"def kernel({names}):\n    return f({names})\n"
             f"def slot({names}, k):\n    s = sensitivities(f, {names})\n"
             f"    return s.value if k == 0 else s.partials[k - 1]\n", namespace)
        return namespace

    gives_sensitivities = True

    def run_sensitivities(self, case):
        slots = [self.run_slot(case, k) for k in range(len(case.function.partials) + 1)]
        return [tuple(row) for row in zip(*slots)]


@front("numba vectorize")
class NumbaVectorize(NumbaOfNumbers):
    """The function as a @vectorize ufunc of the user's, applied to the batch in compiled code."""
    # Numba gives 0.0 for the refused element of a ufunc called from compiled code
    refused = r"@vectorize function called from compiled code"

    def run(self, case):
        return self.applied(case, "kernel")()

    def run_slot(self, case, k):
        return self.applied(case, "slot")(k)

    def applied(self, case, kernel):
        """A call that applies the ufunc of `kernel` to the batch in compiled code, with the extra
        arguments it is given."""
        key = (case.function.name, kernel)
        names = [f"a{i}" for i in range(len(case.kinds))] + (["k"] if kernel == "slot" else [])
        if key not in self.compiled:  # compiled once per argument types by Numba
            namespace = self.kernel(case)
            namespace["ufunc"] = self.numba.vectorize(namespace[kernel])
            exec(f"def run({', '.join(names)}):\n    return ufunc({', '.join(names)})\n", namespace)
            self.compiled[key] = self.numba.njit(namespace["run"])
        arrays = [np.array(values, dtype=case.integer_type if kind == "integer" else np.float64)
                  for values, kind in zip(columns_of(case), case.kinds)]
        return lambda *extra: self.compiled[key](*arrays, *extra).tolist()


@front("numba cfunc")
class NumbaCfunc(NumbaOfNumbers):
    """The function in a @cfunc of the user's, called through ctypes row by row."""
    # a @cfunc prints a refusal as "Exception ignored" and returns 0: refused when it compiles
    refused = r"can refuse its arguments.*@cfunc"

    def run(self, case):
        return [self.compiled_kernel(case, "kernel").ctypes(*row) for row in case.rows]

    def run_slot(self, case, k):
        return [self.compiled_kernel(case, "slot").ctypes(*row, k) for row in case.rows]

    def compiled_kernel(self, case, kernel):
        key = (case.function.name, case.integer_type, kernel)
        if key not in self.compiled:
            types = self.numba.types
            arguments = [getattr(types, case.integer_type) if kind == "integer" else types.float64
                         for kind in case.kinds] + ([types.int64] if kernel == "slot" else [])
            result = types.boolean if case.function.result == "boolean" else types.float64
            self.compiled[key] = self.numba.cfunc(result(*arguments))(self.kernel(case)[kernel])
        return self.compiled[key]


@front("numpy out= over an input")
class NumPyOutOverAnInput(Front):
    """out= given the first argument's own array: a refused batch leaves it as it was."""
    carries = frozenset({"integer type", "wide integer", "float integer"})

    def cannot_carry(self, case):
        if case.function.result != "value" or case.kinds[0] != "value":
            return "out= over an input needs a number result and a first argument of numbers"
        return None

    def refuses_loudly(self, case):
        return NumPy().refuses_loudly(case)

    def run(self, case):
        arrays = [np.array(values, dtype=np.float64 if kind != "integer" else case.integer_type)
                  for values, kind in zip(columns_of(case), case.kinds)]
        kept = arrays[0].copy()
        try:
            return answers(area_function(case)(*arrays, out=arrays[0]), case)
        except Exception:
            assert arrays[0].tobytes() == kept.tobytes(), "a refused call wrote into the caller's input"
            raise

    gives_sensitivities = True

    def run_sensitivities(self, case):
        """The value's out= the first argument's own array."""
        arrays = [np.array(values, dtype=np.float64 if kind != "integer" else case.integer_type)
                  for values, kind in zip(columns_of(case), case.kinds)]
        rows = len(case.rows)
        out = (arrays[0], *(np.full((rows, arrays[case.function.names.index(p.name)].shape[-1]), -7.25)
                            if p.kind == "series" else np.full(rows, -7.25) for p in case.function.partials))
        kept = [o.copy() for o in out]
        try:
            return sensitivity_answers(pykoristar_vectorized.sensitivities(area_function(case), *arrays, out=out), case)
        except Exception:
            assert all(o.tobytes() == k.tobytes() for o, k in zip(out, kept)), "a refused call wrote into an out= array"
            raise


@front("c")
class CEntryPoints(Front):
    """The package's C library through ctypes, row by row; an integer range-checked before it is
    passed as a C int, as the manual shows (ctypes would wrap it)."""
    carries = frozenset({"ragged", "integer type", "wide integer"})
    STATUS = {1: "refused", 2: "out of memory", 3: "internal error", 4: "null pointer"}

    def __init__(self):
        self.library = ctypes.CDLL(pykoristar_vectorized.get_library())

    def run(self, case):
        entry = getattr(self.library, f"ks_{case.function.area}_{case.function.name}")
        answers_ = []
        for row in case.rows:
            arguments = []
            for value, parameter in zip(row, case.function.parameters):
                kind = parameter.kind
                if kind == "series":
                    arguments += [(ctypes.c_double * len(value))(*value), ctypes.c_size_t(len(value))]
                elif kind == "integer":
                    if not parameter.fits(value):
                        raise ValueError(parameter.refusal)
                    arguments.append(ctypes.c_int(value))
                else:
                    arguments.append(ctypes.c_double(value))
            outputs = {"boolean": [ctypes.c_int()], "pair": [ctypes.c_double(), ctypes.c_double()]}.get(
                case.function.result, [ctypes.c_double()])
            refusal = ctypes.c_char_p()
            status = entry(*arguments, *[ctypes.byref(o) for o in outputs], ctypes.byref(refusal))
            if status != 0:
                raise ValueError(refusal.value.decode() if status == 1 else self.STATUS[status])
            values = [o.value for o in outputs]
            answers_.append(bool(values[0]) if case.function.result == "boolean" else
                            tuple(values) if len(values) == 2 else values[0])
        return answers_

    gives_sensitivities = True

    def run_sensitivities(self, case):
        entry = getattr(self.library, case.function.sensitivities_symbol)
        answers_ = []
        for row in case.rows:
            arguments, shape = [], []
            for value, parameter in zip(row, case.function.parameters):
                if parameter.kind == "series":
                    arguments += [(ctypes.c_double * len(value))(*value), ctypes.c_size_t(len(value))]
                    shape.append(len(value))
                elif parameter.kind == "integer":
                    if not parameter.fits(value):
                        raise ValueError(parameter.refusal)
                    arguments.append(ctypes.c_int(value))
                else:
                    arguments.append(ctypes.c_double(value))
                    shape.append(None)
            value, partials = ctypes.c_double(), (ctypes.c_double * max(1, sum(n or 1 for n in shape)))()
            refusal = ctypes.c_char_p()
            status = entry(*arguments, ctypes.byref(value), partials, ctypes.byref(refusal))
            if status != 0:
                raise ValueError(refusal.value.decode() if status == 1 else self.STATUS[status])
            flat, answer = list(partials), [value.value]
            for n in shape:
                answer.append(flat.pop(0) if n is None else tuple(flat.pop(0) for _ in range(n)))
            answers_.append(tuple(answer))
        return answers_


UNWRITTEN = struct.unpack("<d", struct.pack("<Q", 0x7FF4DEAD0000BEEF))[0]  # a NaN no computation makes


@front("c arrays")
class CArrays(CEntryPoints):
    """The C entry points over arrays through ctypes, one call per batch: the first input reversed
    in memory (a negative stride, its pointer element 0's), every output every other element of a
    buffer (a stride of 2). A refused batch leaves every buffer as it was and reports its first
    refused row; an integer is range-checked before it becomes a C int, in row order with the
    refusals of the rows before it."""
    carries = frozenset({"integer type", "wide integer"})

    def cannot_carry(self, case):
        if not case.function.arrays:
            return "the C entry points over arrays take numbers only and give a number"
        return None

    def run(self, case):
        return [row[0] for row in self.call(case, case.function.array_symbol, 1)]

    def run_sensitivities(self, case):
        return self.call(case, case.function.sensitivities_array_symbol, 1 + len(case.function.partials))

    def call(self, case, symbol, count):
        function, columns = case.function, columns_of(case)
        too_wide = [(i, p.refusal) for values, p in zip(columns, function.parameters) if p.kind == "integer"
                    for i, value in enumerate(values) if not p.fits(value)]
        rows = min(too_wide)[0] if too_wide else len(case.rows)  # the rows before the first too wide
        inputs, arguments = [], [ctypes.c_size_t(rows)]
        for k, (values, parameter) in enumerate(zip(columns, function.parameters)):
            array = np.array(values[:rows], dtype=np.int32 if parameter.kind == "integer" else np.float64)
            if k == 0:
                array = array[::-1].copy()[::-1]
            inputs.append(array)
            arguments += [ctypes.c_void_p(array.ctypes.data), ctypes.c_ssize_t(array.strides[0] // array.itemsize)]
        buffers = [np.full(2 * rows + 1, UNWRITTEN) for _ in range(count)]
        outputs = [buffer[::2][:rows] for buffer in buffers]
        arguments += [ctypes.c_void_p(outputs[0].ctypes.data), ctypes.c_ssize_t(2)]
        if count > 1:
            arguments += [(ctypes.c_void_p * (count - 1))(*[o.ctypes.data for o in outputs[1:]]),
                          (ctypes.c_ssize_t * (count - 1))(*[2] * (count - 1))]
        index, refusal = ctypes.c_size_t(len(case.rows) + 1), ctypes.c_char_p()
        status = getattr(self.library, symbol)(*arguments, ctypes.byref(index), ctypes.byref(refusal))
        if status == 1:
            assert all(buffer.tobytes() == np.full_like(buffer, UNWRITTEN).tobytes() for buffer in buffers), \
                "a refused call wrote an output"
            assert index.value < rows, index.value
            with pytest.raises(ValueError):  # the row it reports is one the scalar function refuses
                function.scalar(*case.rows[index.value])
            raise ValueError(f"{refusal.value.decode()} (element {index.value})")
        if status != 0:
            raise ValueError(self.STATUS[status])
        if too_wide:
            raise ValueError(min(too_wide)[1])
        return list(zip(*(o.tolist() for o in outputs)))


@pytest.fixture(scope="module")
def fronts(request):
    made = {}

    def make(name):
        if name not in made:
            cls, arguments = FRONTS[name]
            if cls.fixture:
                arguments = {**arguments, cls.fixture: request.getfixturevalue(cls.fixture)}
            made[name] = cls(**arguments)
        return made[name]

    return make


# What an engine does on its own that the table shows and the manual states: kept as strict xfails,
# so that the day the engine changes, the test says so.
ENGINE_FACTS = {
    ("datafusion", "DECIMAL(18, 6)"): "DataFusion casts a DECIMAL wider than 15 digits to Float64 itself, "
                                      "not to the nearest double (the SQL page gives the idiom)",
    ("datafusion", "DECIMAL(38, 20)"): "as DECIMAL(18, 6)",
    ("datafusion try", "DECIMAL(18, 6)"): "as datafusion's",
    ("datafusion try", "DECIMAL(38, 20)"): "as datafusion's",
}


def same(got, expected):
    """Equal to the bit (the sign of zero), NaN with any NaN (the numerical contract leaves a NaN's
    sign and payload free: where both operands of a multiplication are NaN, the arrays' four-lane
    loops and the compiler's scalar code may keep different ones); a bool as it is; None with None."""
    if expected is None or got is None:
        return got is expected
    if isinstance(expected, tuple):  # a pair, a row of sensitivities, a series' partials
        return isinstance(got, tuple) and len(got) == len(expected) and all(map(same, got, expected))
    if isinstance(expected, bool):
        return got is expected or (isinstance(got, (bool, np.bool_)) and bool(got) == expected)
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(got, float) and math.isnan(got)
    return isinstance(got, float) and struct.pack("<d", got) == struct.pack("<d", expected)


def parameters():
    for name in FRONTS:
        for case in CASES:
            marks = ()
            if (name, case.attack) in ENGINE_FACTS:
                marks = pytest.mark.xfail(reason=ENGINE_FACTS[name, case.attack], strict=True)
            yield pytest.param(name, case, id=f"{name}-{case.id}", marks=marks)


@pytest.mark.parametrize(("front_name", "case"), list(parameters()))
def test_every_front_gives_the_scalar_answer_or_its_refusal(fronts, front_name, case):
    front = fronts(front_name)
    missing = case.needs - front.carries
    reason = f"the {front_name} front does not carry {', '.join(sorted(missing))}" if missing else \
        front.cannot_carry(case)
    if not reason and case.sensitivities and not front.gives_sensitivities:
        reason = f"the {front_name} front gives no sensitivities"
    if reason:
        pytest.skip(reason)
    run = front.run_sensitivities if case.sensitivities else front.run
    if case.wrong_type:  # refused for the argument's type, whatever else the front would say
        with pytest.raises(Exception) as raised:
            run(case)
        assert case.function.name in str(raised.value), str(raised.value)[:500]
        return
    loud = front.refuses_loudly(case)
    if loud:
        with pytest.raises(loud[0], match=loud[1]):
            run(case)
        return
    kind, expected = case.coerced_answer() if front.coerces else case.answer()
    if kind == "refused":
        with pytest.raises(Exception) as raised:
            run(case)
        message = str(raised.value)
        assert expected in message, f"{front_name} did not refuse {case.id} with {expected!r}: {message[:500]}"
        if front.refusal_prefix:
            called = f"{case.function.name}_sensitivities" if case.sensitivities else case.function.name
            assert f"{called}: {expected}" in message
        return
    got = run(case)
    assert len(got) == len(expected), case.id
    wrong = [(row, g, e) for row, (g, e) in enumerate(zip(got, expected)) if not same(g, e)]
    assert not wrong, f"{front_name} {case.id}: {len(wrong)} of {len(expected)} rows differ, first {wrong[:3]}"


def test_the_table_attacks_every_function_and_every_refusal():
    attacked = {case.function.name for case in CASES}
    refusals = {case.answer()[1] for case in CASES if case.answer()[0] == "refused"}
    from registry import FUNCTIONS

    assert attacked == {function.name for function in FUNCTIONS}
    assert {f.guard.refusal for f in FUNCTIONS if f.guard} | {p.refusal for f in FUNCTIONS for p in f.integers} == refusals
    assert any(isinstance(value, decimal.Decimal) for case in CASES for row in case.rows for value in row)
    assert any(isinstance(v, float) and math.isnan(v) for case in CASES for row in case.rows for v in row)


def test_every_function_s_ordinary_row_is_accepted():
    # The NULL and deep-batch cases build on it: a refused ordinary row would test refusals only.
    from conformance import ordinary
    from registry import FUNCTIONS

    for function in FUNCTIONS:
        function.scalar(*ordinary(function))
