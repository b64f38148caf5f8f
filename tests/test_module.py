"""The module as Python sees it: entry, version gate, submodules, registration order, re-import."""

import glob
import importlib
import importlib.util
import os
import pathlib
import pickle
import sys
import sysconfig
import textwrap

import pytest

import pykoristar
from pykoristar_vectorized import _catalogue

MODULE_DOC = _catalogue.LIBRARY

ALL_FUNCTIONS = [getattr(getattr(pykoristar, f.area), f.name) for f in _catalogue.FUNCTIONS]


def test_is_the_installed_extension():
    site_packages = sysconfig.get_paths()["platlib"]
    assert os.path.dirname(pykoristar.__file__) == site_packages
    assert pykoristar.__file__.endswith(sysconfig.get_config_var("EXT_SUFFIX"))
    assert pykoristar.__doc__ == MODULE_DOC


def test_top_level_holds_no_function():
    # Which submodules and functions there are, and in which order: test_catalogue.py.
    with pytest.raises(AttributeError):
        pykoristar.market_cap


@pytest.mark.parametrize("short_name", _catalogue.AREAS)
def test_submodule(short_name):
    sub = getattr(pykoristar, short_name)
    assert sub.__name__ == f"pykoristar.{short_name}"
    assert sub.__file__ == pykoristar.__file__
    assert sys.modules[sub.__name__] is sub


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
def test_function_object(function):
    sub_name = function.__module__
    assert sys.modules[sub_name] is getattr(pykoristar, sub_name.rpartition(".")[2])
    assert getattr(sys.modules[sub_name], function.__name__) is function
    assert function.__text_signature__ is None
    assert pickle.loads(pickle.dumps(function)) is function


@pytest.mark.parametrize(
    "statement",
    [
        "import pykoristar.rates as m; assert m.__name__ == 'pykoristar.rates'",
        "from pykoristar.equity import market_cap; assert market_cap(2.0, 3.0) == 6.0",
        "import pykoristar; assert pykoristar.options.__doc__ == 'Options pricing and analysis functions'",
    ],
)
def test_import_forms_in_a_fresh_interpreter(run_python, statement):
    result = run_python(statement)
    assert result.returncode == 0, result.stderr


def test_reimport_gives_the_identical_module_and_functions():
    first = sys.modules.pop("pykoristar")
    try:
        again = importlib.import_module("pykoristar")
    finally:
        sys.modules["pykoristar"] = first
    assert again is first
    assert again.equity is first.equity
    assert again.equity.market_cap is first.equity.market_cap


def test_loaded_inside_a_package_names_submodules_after_it(run_python):
    result = run_python(
        """
        import importlib.machinery, importlib.util, sys
        loader = importlib.machinery.ExtensionFileLoader("pkg.pykoristar", sys.argv[1])
        spec = importlib.util.spec_from_loader("pkg.pykoristar", loader, origin=sys.argv[1])
        module = importlib.util.module_from_spec(spec)
        loader.exec_module(module)
        print(module.equity.__name__, module.rates.__name__, "pkg.pykoristar.equity" in sys.modules)
        """,
        pykoristar.__file__,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["pkg.pykoristar.equity", "pkg.pykoristar.rates", "True"]


# What this build of the module was made for: the running interpreter's minor version, with a "t"
# for the free-threaded build. Every other interpreter must refuse it.
BUILT_FOR = f"{sys.version_info.major}.{sys.version_info.minor}" + (
    "t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "")

# Loads the module by path into another interpreter and prints what refused it, then the message
# the version gate gives there.
LOAD_BY_PATH = """
import importlib.machinery, importlib.util, os, sys
if sys.argv[2] == "lazy":
    sys.setdlopenflags(os.RTLD_LAZY)
loader = importlib.machinery.ExtensionFileLoader("pykoristar", sys.argv[1])
spec = importlib.util.spec_from_file_location("pykoristar", sys.argv[1], loader=loader)
try:
    importlib.util.module_from_spec(spec)
except ImportError as error:
    print(str(error))
    print(f"Python version mismatch: module was compiled for Python {sys.argv[3]}, "
          f"but the interpreter version is incompatible: {sys.version}.")
else:
    print("loaded")
"""


# The free-threaded CPython that `make free-threaded` builds (scripts/free-threaded-python).
FREE_THREADED = pathlib.Path(__file__).resolve().parents[1] / "build/free-threaded/python/install/bin/python3.13t"


def other_python(version):
    if version == "3.13t":
        if not FREE_THREADED.exists():
            pytest.skip("the free-threaded CPython 3.13 is not built (make free-threaded)")
        return str(FREE_THREADED)
    root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    found = sorted(glob.glob(os.path.join(root, "versions", f"{version}.*", "bin", f"python{version}")))
    if not found:
        pytest.skip(f"Python {version} is not installed under pyenv")
    return found[-1]


# pyenv's interpreters and the free-threaded 3.13 other than this one: a build of the same minor
# version but the other kind (free-threaded or not) is refused too.
OTHER_VERSIONS = [v for v in ("3.10", "3.11", "3.12", "3.13", "3.13t", "3.14", "3.15") if v != BUILT_FOR]


# With lazy binding the gate answers before the dynamic loader looks up a symbol another version
# lacks; with the usual eager binding the loader may refuse the file first (3.13 no longer exports
# a symbol a 3.12 module refers to). Either way an ImportError, never a crash or a module.
@pytest.mark.parametrize("binding", ["lazy", "now"])
@pytest.mark.parametrize("version", OTHER_VERSIONS)
def test_version_gate_refuses_other_interpreters(run_python, version, binding):
    result = run_python(LOAD_BY_PATH, pykoristar.__file__, binding, BUILT_FOR, python=other_python(version))
    assert result.returncode == 0, result.stderr
    message, expected = result.stdout.splitlines()
    if binding == "now" and "undefined symbol" in message:
        return
    assert message == expected
    assert f"incompatible: {version.rstrip('t')}." in message


# Starts an isolated subinterpreter (its own GIL, extension modules checked) and imports the module
# there, with the interpreter's own API: the public one from 3.14, the private one before.
SUBINTERPRETER = {
    "concurrent.interpreters": """
        from concurrent import interpreters
        interp = interpreters.create()
        try:
            interp.exec("import pykoristar")
        except interpreters.ExecutionFailed as error:
            print(f"<class '{error.excinfo.type.__name__}'>: {error.excinfo.msg}")
        finally:
            interp.close()
        """,
    "_xxsubinterpreters": """
        import _xxsubinterpreters as interpreters
        interp = interpreters.create(isolated=True)
        try:
            interpreters.run_string(interp, "import pykoristar")
        except interpreters.RunFailedError as error:
            print(error)
        finally:
            interpreters.destroy(interp)
        """,
}


def test_isolated_subinterpreter_refuses_the_module(run_python):
    api = next((name for name in SUBINTERPRETER if importlib.util.find_spec(name)), None)
    if api is None or sys.version_info < (3, 12):
        pytest.skip("no isolated subinterpreters in this interpreter")
    result = run_python(
        textwrap.dedent(SUBINTERPRETER[api])
        + "import pykoristar\nprint(pykoristar.equity.market_cap(2.0, 3.0))\n"
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "<class 'ImportError'>: module pykoristar does not support loading in subinterpreters",
        "6.0",
    ]
