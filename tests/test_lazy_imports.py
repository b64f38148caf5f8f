"""The lazy paths under threads: a library another thread is still importing is never handed out
half-made, whether the package looks it up (the table libraries) or registers with it
(threadpoolctl).

The races run in fresh interpreters, where pandas is installed but not yet imported: the first
import is the fault.
"""

import importlib
import sys
import threading
import uuid

import pytest

from pykoristar_vectorized import _optional

# A module whose body stops halfway until the test lets it go: an import in progress on another
# thread, for as long as the test needs.
GATED = """
import {gate}
{gate}.started.set()
{gate}.release.wait(60)
{ending}
"""
ENDINGS = {"completes": "DONE = True", "fails": "raise ImportError('this module refuses to load')"}


@pytest.fixture
def gated_module(tmp_path, monkeypatch):
    """make(ending, body) -> (name, gate): a module on sys.path whose import blocks in its body until
    gate.release is set; gate.started is set once the import is under way."""
    names = []

    def make(ending, body=GATED):
        name, gate = f"gated_{uuid.uuid4().hex}", f"gate_{uuid.uuid4().hex}"
        (tmp_path / f"{gate}.py").write_text("import threading\nstarted, release = threading.Event(), threading.Event()\n")
        (tmp_path / f"{name}.py").write_text(body.format(gate=gate, name=name, ending=ending))
        names.extend((name, gate))
        return name, importlib.import_module(gate)

    monkeypatch.syspath_prepend(str(tmp_path))
    yield make
    for name in names:
        sys.modules.pop(name, None)


def in_thread(function):
    """Run function() on a thread; return the thread and a list that receives its result or error."""
    outcome = []

    def run():
        try:
            outcome.append(function())
        except BaseException as error:  # the test reports it
            outcome.append(error)

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


@pytest.mark.parametrize("ending", ENDINGS)
def test_a_module_another_thread_is_importing_is_handed_out_only_when_done(gated_module, ending):
    name, gate = gated_module(ENDINGS[ending])
    importer, imported = in_thread(lambda: importlib.import_module(name))
    assert gate.started.wait(60)
    assert name in sys.modules  # half-made: what a plain lookup would hand out
    looker, found = in_thread(lambda: _optional.imported(name))
    looker.join(timeout=0.1)
    waited = looker.is_alive()  # a lookup that hands the half-made module out is over at once
    gate.release.set()
    importer.join(60)
    looker.join(60)
    assert waited, found
    if ending == "completes":
        assert found[0] is imported[0] and found[0].DONE
    else:  # the import failed on its own thread: there is no module, and so no object of it
        assert isinstance(imported[0], ImportError)
        assert found == [None]


def test_the_thread_importing_a_module_gets_it_as_a_circular_import_does(gated_module):
    # No deadlock on one's own import: the partial module, as `import` gives it there.
    body = "from pykoristar_vectorized import _optional\nSELF = _optional.imported({name!r})\n"
    name, _ = gated_module("", body=body)
    module = importlib.import_module(name)
    assert module.SELF is module


def test_a_module_nobody_imported_is_not_imported(gated_module):
    name, gate = gated_module(ENDINGS["completes"])
    assert _optional.imported(name) is None
    assert name not in sys.modules and not gate.started.is_set()


# The column front asks for pandas on every call once Polars or PyArrow is imported, and PyArrow
# imports pandas itself inside a call (to_numpy). Threads call while pandas is being imported:
# DuckDB's own threads through the Arrow engine, or eight threads of ours while a ninth imports
# pandas, through PyArrow inside a call or with an import statement.
THREADS = """
        import sys, threading
        import numpy as np, polars as pl, pyarrow as pa
        import pykoristar_vectorized as kv
        from pykoristar_vectorized import rates
        assert "pandas" not in sys.modules
        x = np.linspace(0.01, 0.2, 64)
        expected = kv.sensitivities(rates.compound_discrete, x, 0.05, 2, -1.0).partials["r"].view(np.int64)
        # Made from its buffer: PyArrow has not looked for pandas yet.
        column = pa.Array.from_buffers(pa.float64(), len(x), [None, pa.py_buffer(x)])
        start, done, failures = threading.Barrier(9), threading.Event(), []

        def d_r(result):  # the partial's field of a Polars or Arrow struct column
            if isinstance(result, pl.Series):
                return result.struct.field("d_r").to_numpy()
            if isinstance(result, pa.ChunkedArray):
                result = result.combine_chunks()
            return result.field("d_r").to_numpy()

        def call(columns):
            for column in columns:
                partial = d_r(kv.sensitivities(rates.compound_discrete, column, 0.05, 2, -1.0))
                if not np.array_equal(partial.view(np.int64), expected):
                    failures.append(f"wrong partials from {type(column).__name__}")

        def importer():
            start.wait()
            try:
                IMPORT
            except Exception as error:
                failures.append(repr(error))
            finally:
                done.set()

        def caller():  # on Polars Series, and on NumPy arrays with where= (the general path, which
            start.wait()  # looks for table columns), until pandas is imported
            try:
                while not done.is_set():
                    call([pl.Series(x)])
                    rates.compound_discrete(x, 0.05, 2, -1.0, where=x > 0.1)
            except Exception as error:
                failures.append(repr(error))

        threads = [threading.Thread(target=importer)] + [threading.Thread(target=caller) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print("pandas" in sys.modules, failures[:1])
"""
RACES = {
    "duckdb-arrow-engine": """
        import sys
        import duckdb, numpy as np, polars as pl
        import pykoristar_vectorized as kv
        from pykoristar_vectorized import duckdb as koristar_duckdb, rates
        assert "pandas" not in sys.modules
        con = duckdb.connect()
        con.execute("SET threads = 8")
        koristar_duckdb.register(con, engine="arrow")
        chunk = pl.DataFrame({"x": np.linspace(0.01, 0.2, 2048)})
        frame = pl.concat([chunk] * 24, rechunk=False)  # many chunks: DuckDB scans them on all its threads
        got = con.sql("SELECT x, compound_discrete_sensitivities(x, 0.05, 2, -1.0).d_r AS d FROM frame").fetchnumpy()
        x, d = np.asarray(got["x"]), np.asarray(got["d"])
        expected = kv.sensitivities(rates.compound_discrete, x, 0.05, 2, -1.0).partials["r"]
        print("pandas" in sys.modules, len(d), np.array_equal(d.view(np.int64), expected.view(np.int64)))
    """,
    "pyarrow-imports-pandas": THREADS.replace("IMPORT", "call([column, pa.chunked_array([column])])"),
    "a-thread-imports-pandas": THREADS.replace("IMPORT", "import pandas"),
}
EXPECTED = {"duckdb-arrow-engine": "True 49152 True", "pyarrow-imports-pandas": "True []",
            "a-thread-imports-pandas": "True []"}


@pytest.mark.parametrize("attempt", range(2))
@pytest.mark.parametrize("race", RACES)
def test_pandas_imported_while_threads_call_the_column_front(run_python, race, attempt):
    for library in ("pandas", "polars", "pyarrow", *(("duckdb",) if race.startswith("duckdb") else ())):
        pytest.importorskip(library)
    result = run_python(RACES[race])
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == EXPECTED[race], result.stderr[-2000:]


# The package's own lazy paths, first used by eight threads at once in a fresh interpreter: an
# area module and the array code behind it, sensitivities() and its table of functions (filled
# on the first call), and the rows' values worked out once (signature, scalar function, ufunc).
FIRST_USE = """
    import threading
    import numpy as np
    import pykoristar
    import pykoristar_vectorized as kv
    from pykoristar_vectorized import _catalogue

    start, results, failures = threading.Barrier(8), {}, []

    def first_use(i):
        start.wait()
        try:
            function = kv.rates.compound_discrete if i % 2 else pykoristar.rates.compound_discrete
            got = kv.sensitivities(function, np.array([100.0, 250.0]), r=0.05, m=2, years=1.5)
            row = _catalogue.BY_NAME["compound_discrete"]
            results[i] = (got.value.tobytes(), {name: p.tobytes() for name, p in got.partials.items()},
                          str(row.signature), row.scalar, row.ufunc)
        except Exception as error:
            failures.append(repr(error))

    threads = [threading.Thread(target=first_use, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    alone = results[0]
    print(failures, len(results), all(result == alone for result in results.values()),
          sorted(alone[1]), alone[3] is pykoristar.rates.compound_discrete)
"""


def test_first_use_of_the_package_s_lazy_paths_from_eight_threads_at_once(run_python):
    result = run_python(FIRST_USE)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "[] 8 True ['p0', 'r', 'years'] True", result.stderr[-2000:]


# The pool registers with threadpoolctl when it is imported, or at the package's import if it is
# imported already: another thread's import of it may be half done then, and the import hook and
# the check at import time may both see it. A stand-in for threadpoolctl stops in its body.
THREADPOOLCTL = """
import {gate}
{gate}.started.set()
{gate}.release.wait(60)
class LibController:
    pass
registered = []
def register(controller):
    registered.append(controller.user_api)
"""


def test_threadpoolctl_half_imported_on_another_thread_is_registered_with_once(run_python, tmp_path):
    gate = f"gate_{uuid.uuid4().hex}"
    (tmp_path / f"{gate}.py").write_text("import threading\nstarted, release = threading.Event(), threading.Event()\n")
    (tmp_path / "threadpoolctl.py").write_text(THREADPOOLCTL.format(gate=gate))
    result = run_python(f"""
        import importlib, sys, threading
        sys.path.insert(0, {str(tmp_path)!r})
        import pykoristar_vectorized  # threadpoolctl is not imported yet: the hook waits for it
        from pykoristar_vectorized import _threads
        gate = importlib.import_module({gate!r})
        importer = threading.Thread(target=importlib.import_module, args=("threadpoolctl",))
        importer.start()
        assert gate.started.wait(60)
        failures = []

        def at_import():  # what the package's import does when it finds threadpoolctl in sys.modules
            try:
                _threads.register_with_threadpoolctl()
            except Exception as error:
                failures.append(repr(error))

        looker = threading.Thread(target=at_import)
        looker.start()
        looker.join(timeout=0.1)
        waited = looker.is_alive()
        gate.release.set()
        importer.join(60)
        looker.join(60)
        print(waited, failures, sys.modules["threadpoolctl"].registered)
    """)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "True [] ['pykoristar']", result.stderr[-2000:]


def test_threads_asking_for_one_spark_udf_at_once_get_one_object(spark_session, monkeypatch):
    # The UDFs are made on first use, one per function (udf() of the function and of its name is
    # the same object); eight threads make the first one at once.
    from pykoristar_vectorized import spark as koristar_spark

    monkeypatch.setattr(koristar_spark, "_UDFS", {})
    start, got = threading.Barrier(8), []

    def ask():
        start.wait()
        got.append(koristar_spark.udf("market_cap_sensitivities"))

    threads = [threading.Thread(target=ask) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(got) == 8 and all(udf is got[0] for udf in got)
    assert koristar_spark.udf("market_cap_sensitivities") is got[0]
