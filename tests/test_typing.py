"""The type stubs: installed beside the module, generated from it, and useful to a type checker."""

import filecmp
import json
import pathlib
import re
import subprocess
import sys
import sysconfig

from generator import generate_fronts, regenerated
from pykoristar_vectorized import _catalogue

ROOT = pathlib.Path(__file__).resolve().parents[1]
INSTALLED_STUBS = pathlib.Path(sysconfig.get_paths()["platlib"]) / "pykoristar-stubs"
WRONG_CALLS = ROOT / "tests" / "typing" / "wrong_calls.py"


def run(*command, cwd=ROOT):
    return subprocess.run([sys.executable, *command], capture_output=True, text=True, cwd=cwd, timeout=300)


def mypy(*arguments, tmp_path):
    return run("-m", "mypy", "--strict", f"--cache-dir={tmp_path / 'mypy-cache'}", *arguments)


def test_the_files_make_regenerate_writes_are_current_and_installed():
    for path, text in regenerated().items():
        assert path.read_text() == text, f"{path.relative_to(ROOT)} is stale: run make regenerate"
        if path.parent.name == "pykoristar-stubs":
            assert (INSTALLED_STUBS / path.name).read_text() == text


def test_every_area_is_its_header_in_the_core_s_umbrella_and_its_source():
    # A new area is its row, its header and its source: the umbrella header is the one list of
    # headers the C++ code that walks the catalogue includes.
    include = ROOT / "core" / "include" / "ks"
    areas = list(generate_fronts.read(include)[1])
    assert sorted(re.findall(r'#include "ks/(\w+)\.hpp"', (include / "koristar.hpp").read_text())) == sorted(areas)
    assert all((ROOT / "core" / "src" / f"{area}.cpp").is_file() for area in areas)


def test_the_scalar_stubs_are_the_module_s_own_signatures_but_the_integers(tmp_path):
    # pybind11-stubgen reads the signatures from the module's docstrings; ours type an integer
    # parameter as SupportsIndex, which is what the module accepts (the docstring says SupportsInt).
    result = run("-m", "pybind11_stubgen", "pykoristar", "--root-suffix=-stubs", "--exit-code",
                 "-o", str(tmp_path), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    fresh = tmp_path / "pykoristar-stubs"
    names = sorted(path.name for path in fresh.iterdir())
    assert names == sorted(path.name for path in INSTALLED_STUBS.iterdir() if path.suffix == ".pyi")
    for name in names:
        expected = (fresh / name).read_text()
        for integer in {p.name for f in _catalogue.FUNCTIONS for p in f.integers}:
            expected = expected.replace(f"{integer}: typing.SupportsInt", f"{integer}: typing.SupportsIndex")
        assert (INSTALLED_STUBS / name).read_text() == expected, name


def test_stubtest_finds_the_stubs_faithful_to_the_module(tmp_path):
    result = run("-m", "mypy.stubtest", "pykoristar",
                 "--allowlist", str(ROOT / "python" / "stubtest-allowlist.txt"), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_typed_example_passes_strict_checking(tmp_path):
    result = mypy(str(ROOT / "examples" / "typed_usage.py"), tmp_path=tmp_path)
    assert result.returncode == 0, result.stdout


def expected_errors():
    lines = WRONG_CALLS.read_text().splitlines()
    return [
        (number, match.group(1))
        for number, line in enumerate(lines, start=1)
        if (match := re.search(r"  # ([a-z-]+)$", line))
    ]


def test_wrong_calls_are_reported(tmp_path):
    result = mypy(str(WRONG_CALLS), tmp_path=tmp_path)
    reported = re.findall(r"wrong_calls\.py:(\d+): error: .*\[([a-z-]+)\]", result.stdout)
    assert [(int(line), code) for line, code in reported] == expected_errors()


def test_submodule_functions_resolve_through_the_stubs(tmp_path):
    source = tmp_path / "reveal.py"
    source.write_text("from pykoristar import rates\nreveal_type(rates.roll_back_cont)\n")
    result = run("-m", "mypy", f"--cache-dir={tmp_path / 'mypy-cache'}", str(source), cwd=tmp_path)
    assert 'Revealed type is "def (P_t: typing.SupportsFloat, r: typing.SupportsFloat, ' \
        'tau: typing.SupportsFloat) -> float"' in result.stdout


def test_pyright_finds_the_stubs_too(tmp_path):
    result = subprocess.run(
        [str(pathlib.Path(sys.executable).with_name("basedpyright")), "--outputjson", "--level", "error",
         "--pythonpath", sys.executable, str(ROOT / "examples" / "typed_usage.py"), str(WRONG_CALLS)],
        capture_output=True, text=True, cwd=tmp_path, timeout=300,
    )
    diagnostics = json.loads(result.stdout)["generalDiagnostics"]
    reported = sorted((pathlib.Path(d["file"]).name, d["range"]["start"]["line"] + 1) for d in diagnostics)
    assert reported == [("wrong_calls.py", line) for line, _ in expected_errors()]


def test_array_module_stubs_are_the_catalogue_s(tmp_path):
    """The areas' modules and stubs in the package are those the source's catalogue gives."""
    result = run(str(ROOT / "python" / "generate_fronts.py"), "package", str(ROOT / "core" / "include" / "ks"),
                 str(tmp_path), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    written = sorted(path.name for path in tmp_path.iterdir())
    areas = [f"{area}{suffix}" for area in _catalogue.AREAS for suffix in (".py", ".pyi")]
    assert written == sorted(["_catalogue.py", "_numba_overloads.py", "_ufuncs.pyi", *areas])
    installed = pathlib.Path(sysconfig.get_paths()["platlib"]) / "pykoristar_vectorized"
    match, mismatch, errors = filecmp.cmpfiles(tmp_path, installed, written, shallow=False)
    assert (mismatch, errors) == ([], []), f"{installed} is stale: reinstall the package"


def test_stubtest_finds_the_array_stubs_faithful(tmp_path):
    result = run("-m", "mypy.stubtest", "pykoristar_vectorized", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_typed_array_example_passes_strict_checking(tmp_path):
    result = mypy(str(ROOT / "examples" / "typed_vectorized.py"), tmp_path=tmp_path)
    assert result.returncode == 0, result.stdout


def test_wrong_array_calls_are_reported(tmp_path):
    wrong = tmp_path / "wrong_array_calls.py"
    wrong.write_text(
        "import numpy as np\n"
        "from pykoristar_vectorized import options, rates\n"
        "rates.compound_discrete(100.0, 0.05, 12.5, 1.0)\n"  # a float m
        "flag: np.ndarray[tuple[int], np.dtype[np.float64]] = options.check_put_call_parity(1, 1, 1, 1, 0, 1)\n"
        "up: float = options.payoff_binomial_call(1.0, 2.0, 3.0)\n"
        "rates.roll_back_cont(1.0, 0.05, tau=1.0, t=2.0)\n"
        "options.profit_call('100', 90.0, 5.0, 0.05, 1.0)\n"  # a string: numbers only
        "options.payoff_call(1j, 90.0)\n"  # complex
    )
    result = mypy(str(wrong), tmp_path=tmp_path)
    assert sorted(set(re.findall(r":(\d+): error", result.stdout))) == ["3", "4", "5", "6", "7", "8"], result.stdout
    assert sorted(set(pyright_errors(wrong, tmp_path))) == [3, 4, 5, 6, 7, 8]


def pyright_errors(path, tmp_path):
    result = subprocess.run(
        [str(pathlib.Path(sys.executable).with_name("basedpyright")), "--outputjson", "--level", "error",
         "--pythonpath", sys.executable, str(path)], capture_output=True, text=True, cwd=tmp_path, timeout=300)
    return [d["range"]["start"]["line"] + 1 for d in json.loads(result.stdout)["generalDiagnostics"]]


def test_calls_on_table_columns_type_as_the_columns_they_return(tmp_path):
    calls = ROOT / "tests" / "typing" / "column_calls.py"
    result = mypy(str(calls), tmp_path=tmp_path)
    assert result.returncode == 0, result.stdout
    assert pyright_errors(calls, tmp_path) == []
