"""The C entry points from the installed package: the shared library that get_library() names
exports the ks_* function of every row of the list and nothing else of ours, get_include() holds
their header, and a C99 program, ctypes and cffi call them with the scalar module's bits and
refusals."""

import ctypes
import math
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import pykoristar
import pykoristar_vectorized
import registry
from registry import FUNCTIONS, accepted_call

LIBRARY = pathlib.Path(pykoristar_vectorized.get_library())
INCLUDE = pathlib.Path(pykoristar_vectorized.get_include())
CONSUMER = pathlib.Path(__file__).resolve().parents[1] / "core" / "tests" / "consumer" / "c_consumer.c"


def test_the_library_exports_one_entry_point_per_function_and_nothing_else():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("no nm on this machine")
    listed = subprocess.run([nm, "-D", "--defined-only", str(LIBRARY)], capture_output=True, text=True, check=True)
    exported = sorted(line.split()[-1] for line in listed.stdout.splitlines())
    assert exported == sorted([f.symbol for f in FUNCTIONS] + [f.sensitivities_symbol for f in FUNCTIONS if f.partials]
                              + [f.array_symbol for f in FUNCTIONS if f.arrays]
                              + [f.sensitivities_array_symbol for f in FUNCTIONS if f.arrays and f.partials])


def test_a_c99_program_compiles_against_the_installed_header_and_runs(tmp_path):
    cc = shutil.which("cc")
    if cc is None:
        pytest.skip("no C compiler on this machine")
    program = tmp_path / "consumer"
    # The compiler's output is kept for a failure: a library built with AddressSanitizer makes the
    # linker warn of the sanitizer's own tmpnam, which is no finding of this test.
    built = subprocess.run([cc, "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", f"-I{INCLUDE}",
                            str(CONSUMER), str(LIBRARY), f"-Wl,-rpath,{LIBRARY.parent}", "-o", str(program)],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stdout + built.stderr
    ran = subprocess.run([str(program)], capture_output=True, text=True)
    assert ran.returncode == 0, ran.stdout + ran.stderr
    assert f"forward_price_no_div(100, 0.05, 1) = {pykoristar.forwards.forward_price_no_div(100.0, 0.05, 1.0)!r}" \
        in ran.stdout
    assert "refused: g must be less than r" in ran.stdout
    assert "ddm_gordon_growth_array refused element 1: g must be less than r" in ran.stdout


def test_ctypes_calls_an_entry_point_with_the_scalar_bits_and_its_refusal():
    library = ctypes.CDLL(str(LIBRARY))
    gordon = library.ks_equity_ddm_gordon_growth
    gordon.argtypes = [ctypes.c_double] * 3 + [ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_char_p)]
    result, refusal = ctypes.c_double(), ctypes.c_char_p()
    assert gordon(2.0, 0.05, 0.01, ctypes.byref(result), ctypes.byref(refusal)) == 0
    assert result.value == pykoristar.equity.ddm_gordon_growth(2.0, 0.05, 0.01)
    assert gordon(2.0, 0.05, 0.07, ctypes.byref(result), ctypes.byref(refusal)) == 1
    assert refusal.value == b"g must be less than r"
    weighted = library.ks_equity_index_price_weighted
    weighted.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_double,
                         ctypes.POINTER(ctypes.c_double), ctypes.c_void_p]
    prices = (ctypes.c_double * 3)(1.5, -0.0, 2.25)
    assert weighted(prices, 3, 3.0, ctypes.byref(result), None) == 0
    assert result.value == pykoristar.equity.index_price_weighted([1.5, -0.0, 2.25], 3.0)
    assert weighted(prices, 2**61, 3.0, ctypes.byref(result), None) == 2  # an impossible length: out of memory


def test_cffi_reads_the_declarations_as_they_stand_and_calls_every_function():
    cffi = pytest.importorskip("cffi")
    ffi = cffi.FFI()
    ffi.cdef((INCLUDE / "ks" / "c_api_functions.h").read_text())
    library = ffi.dlopen(str(LIBRARY))
    assert (library.KS_OK, library.KS_REFUSED, library.KS_OUT_OF_MEMORY) == (0, 1, 2)
    for function in FUNCTIONS:  # every declaration is one the library exports
        assert getattr(library, f"ks_{function.area}_{function.name}") is not None
    result, refusal = ffi.new("double *"), ffi.new("const char **")
    assert library.ks_rates_compound_discrete(100.0, 0.05, 12, 2.5, result, refusal) == library.KS_OK
    assert result[0] == pykoristar.rates.compound_discrete(100.0, 0.05, 12, 2.5)
    assert library.ks_equity_return_simple(1.0, 0.0, result, refusal) == library.KS_REFUSED
    assert ffi.string(refusal[0]) == b"Previous price must be nonzero"
    up, down = ffi.new("double *"), ffi.new("double *")
    assert library.ks_options_payoff_binomial_call(math.inf, -0.0, 100.0, up, down, ffi.NULL) == library.KS_OK
    assert (up[0], down[0]) == pykoristar.options.payoff_binomial_call(math.inf, -0.0, 100.0)


@pytest.mark.parametrize("function", [f for f in FUNCTIONS if f.partials])
def test_cffi_calls_every_sensitivities_entry_point_with_the_array_module_s_bits(function):
    cffi = pytest.importorskip("cffi")
    ffi = cffi.FFI()
    ffi.cdef((INCLUDE / "ks" / "c_api_functions.h").read_text())
    library = ffi.dlopen(str(LIBRARY))
    call = accepted_call(function)
    arguments, count = [], 0
    for parameter, value in zip(function.parameters, call):
        if parameter.kind == "series":
            arguments += [ffi.new("double[]", value), len(value)]
            count += len(value)
        else:
            arguments.append(value)
            count += parameter.kind == "value"
    value, partials = ffi.new("double *"), ffi.new("double[]", count)
    assert getattr(library, function.sensitivities_symbol)(*arguments, value, partials, ffi.NULL) == library.KS_OK
    expected = pykoristar_vectorized.sensitivities(function.scalar, *call)
    flat = np.concatenate([np.ravel(p) for p in expected.partials.values()])
    assert np.asarray(value[0]).tobytes() == np.asarray(expected.value).tobytes()
    assert np.asarray(list(partials), dtype=np.float64).tobytes() == flat.tobytes()
    refusal = ffi.new("const char **")
    if function.guard is not None and function.guard.per_element:
        refused = registry.refused_calls(function)[0]
        assert getattr(library, function.sensitivities_symbol)(*refused.arguments, value, partials, refusal) == \
            library.KS_REFUSED
        assert ffi.string(refusal[0]).decode() == refused.message


UNWRITTEN = np.frombuffer(np.uint64(0x7FF4DEAD0000BEEF).tobytes(), dtype=np.float64)[0]  # a NaN no computation makes


def strided_outputs(count, rows):
    """`count` outputs, each every other element of a buffer of its own (a stride of 2), the rest
    and every element UNWRITTEN: (the buffers, the views)."""
    buffers = [np.full(2 * rows + 1, UNWRITTEN) for _ in range(count)]
    return buffers, [buffer[::2][:rows] for buffer in buffers]


@pytest.mark.parametrize("function", [f for f in FUNCTIONS if f.arrays])
def test_cffi_calls_every_array_entry_point_with_the_array_module_s_bits(function):
    """Generated accepted elements, the first input reversed in memory (a negative stride, its
    pointer element 0's), the outputs every other element: the array module's bits, value and
    partials; with one refused element in the middle, its index and message, nothing written."""
    cffi = pytest.importorskip("cffi")
    ffi = cffi.FFI()
    ffi.cdef((INCLUDE / "ks" / "c_api_functions.h").read_text())
    library = ffi.dlopen(str(LIBRARY))
    generated = registry.generated(function)
    keep = registry.accepted(function, generated)
    arrays = [np.ascontiguousarray(a[keep], dtype=np.int32 if p.kind == "integer" else np.float64)
              for a, p in zip(generated, function.parameters)]
    arrays[0] = arrays[0][::-1].copy()[::-1]
    rows = len(arrays[0])
    assert rows > 100

    def call(symbol, inputs, outputs):
        index, refusal = ffi.new("size_t *", 12345), ffi.new("const char **")
        arguments = [rows]
        for array, parameter in zip(inputs, function.parameters):
            arguments += [ffi.cast("const int *" if parameter.kind == "integer" else "const double *",
                                   array.ctypes.data), array.strides[0] // array.itemsize]
        pointers = [ffi.cast("double *", o.ctypes.data) for o in outputs]
        steps = [o.strides[0] // o.itemsize for o in outputs]
        if symbol == function.array_symbol:
            arguments += [pointers[0], steps[0]]
        else:
            arguments += [pointers[0], steps[0], ffi.new("double *[]", pointers[1:]), ffi.new("ptrdiff_t[]", steps[1:])]
        status = getattr(library, symbol)(*arguments, index, refusal)
        return status, index[0], ffi.string(refusal[0]).decode() if refusal[0] else None

    array_function = getattr(getattr(pykoristar_vectorized, function.area), function.name)
    expected = pykoristar_vectorized.sensitivities(array_function, *arrays)
    for symbol, count in ((function.array_symbol, 1), (function.sensitivities_array_symbol, 1 + len(function.partials))):
        buffers, outputs = strided_outputs(count, rows)
        assert call(symbol, arrays, outputs) == (library.KS_OK, 12345, None)
        for output, want in zip(outputs, [expected.value, *expected.partials.values()][:count]):
            assert np.all((output.view(np.uint64) == want.view(np.uint64)) | (np.isnan(output) & np.isnan(want)))
        assert all(np.all(buffer[1::2].view(np.uint64) == UNWRITTEN.view(np.uint64)) for buffer in buffers)
        if function.guard is not None:
            refused = [a.copy() for a in arrays]
            for array, value in zip(refused, registry.REFUSED[function.name]):
                array[rows // 2] = value
            refused[0] = refused[0][::-1].copy()[::-1]
            buffers, outputs = strided_outputs(count, rows)
            assert call(symbol, refused, outputs) == (library.KS_REFUSED, rows // 2, function.guard.refusal)
            assert all(np.all(buffer.view(np.uint64) == UNWRITTEN.view(np.uint64)) for buffer in buffers)


def test_the_installed_declarations_are_the_repository_s():
    root = pathlib.Path(__file__).resolve().parents[1]
    assert (INCLUDE / "ks" / "c_api_functions.h").read_text() == (root / "core/include/ks/c_api_functions.h").read_text()


NULL_CALLS = [  # (entry point, argtypes, arguments with a null where a pointer is read or written)
    ("ks_equity_ddm_gordon_growth", [ctypes.c_double] * 3 + [ctypes.c_void_p, ctypes.c_void_p],
     (2.0, 0.05, 0.01, None, None)),
    ("ks_equity_index_price_weighted", [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_double, ctypes.c_void_p,
                                        ctypes.c_void_p], (None, 3, 3.0, "result", None)),
    ("ks_equity_index_price_weighted", [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_double, ctypes.c_void_p,
                                        ctypes.c_void_p], (None, 2**61, 3.0, "result", None)),
    ("ks_options_payoff_binomial_call", [ctypes.c_double] * 3 + [ctypes.c_void_p] * 3,
     (120.0, 80.0, 100.0, "result", None, None)),
    ("ks_options_check_put_call_parity", [ctypes.c_double] * 9 + [ctypes.c_void_p] * 2,
     (10.0, 2.0, 100.0, 95.0, 0.05, 0.5, 0.0, 0.0, 1e-9, None, None)),
]


@pytest.mark.parametrize(("name", "argtypes", "arguments"), NULL_CALLS, ids=lambda v: v if isinstance(v, str) else None)
def test_a_null_pointer_is_refused_with_its_status_before_anything_is_read(name, argtypes, arguments):
    library = ctypes.CDLL(str(LIBRARY))
    entry = getattr(library, name)
    entry.argtypes = argtypes
    result = ctypes.c_double(-999.0)
    passed = [ctypes.addressof(result) if a == "result" else a for a in arguments]
    assert entry(*passed) == 4  # KS_NULL_POINTER
    assert result.value == -999.0


def test_an_empty_series_may_be_null():
    library = ctypes.CDLL(str(LIBRARY))
    weighted = library.ks_equity_index_price_weighted
    weighted.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_double, ctypes.POINTER(ctypes.c_double),
                         ctypes.c_void_p]
    result = ctypes.c_double()
    assert weighted(None, 0, 3.0, ctypes.byref(result), None) == 0
    assert result.value == pykoristar.equity.index_price_weighted([], 3.0)
