"""The functions of pykoristar inside Numba-compiled code: each calls the core's C entry point.

Numba runs `init` (the package's ``numba_extensions`` entry point) before it first compiles,
in every process that compiles anything: so it does little. The package's C library (the C
entry points, pykoristar_vectorized.get_library()) is loaded into Numba's JIT, and every function
of the catalogue gets an overload (written from the catalogue into _numba_overloads.py), so that
``pykoristar.forwards.forward_price_no_div(S, r, tau)`` compiles inside ``@numba.njit`` code;
the array functions are not imported. The call is the core's: same bits as the scalar module.
A refusal raises ValueError with the core's message. Without Numba nothing here is imported.

Numba drops an exception raised by a called function inside a parallel region (a `prange` loop
of ``parallel=True`` code, a ``target="parallel"`` ufunc): the refused element would be left
unwritten and the call would return normally. So a function that can refuse is refused there at
compile time, naming the function and what to write instead (RefusalsInParallelCode).
"""

import sys
import types as types_module
import weakref

# Numba and llvmlite ship no type information.
import llvmlite.binding  # type: ignore[import-untyped, import-not-found, unused-ignore]
from llvmlite import ir  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba import types  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core import cgutils, rewrites  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core import ir as numba_ir  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.analysis import compute_cfg_from_blocks  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.errors import TypingError, UnsupportedError  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.ir_utils import find_callname, get_definition, guard  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.extending import intrinsic  # type: ignore[import-untyped, import-not-found, unused-ignore]

from pykoristar_vectorized import _c_library, _catalogue, _ufuncs

WANTED = {"value": "a number", "integer": "an integer", "series": "a 1-D float64 array"}
OUTPUTS = {"value": (types.float64,), "boolean": (types.boolean,), "pair": (types.float64, types.float64)}


DIRECT = "direct_"  # the symbol prefix of a function called directly


def init():
    llvmlite.binding.load_library_permanently(_c_library.get_library())  # the ks_* symbols, by name
    for symbol, address in _ufuncs.direct_entry_points.items():
        llvmlite.binding.add_symbol(DIRECT + symbol, address)
    from pykoristar_vectorized import _numba_overloads  # registers the overloads

    REFUSING.update({function.scalar: f"{function.area}.{function.name}"
                     for function in _catalogue.FUNCTIONS if function.refuses})
    rewrites.register_rewrite("after-inference")(RefusalsInParallelCode)


def check(function, arguments):
    """Refuse, naming the parameter, an argument whose Numba type does not fit its kind."""
    for parameter, argument in zip(function.parameters, arguments):
        if isinstance(argument, types.Omitted) or not isinstance(argument, types.Type):  # a default, as given
            continue
        fits = {
            "value": isinstance(argument, (types.Float, types.Integer, types.Boolean)),
            "integer": isinstance(argument, (types.Integer, types.Boolean)),
            "series": isinstance(argument, types.Array) and argument.ndim == 1 and argument.dtype == types.float64,
        }[parameter.kind]
        if not fits:
            raise TypingError(f"{function.name}() argument {parameter.name!r} takes {WANTED[parameter.kind]},"
                              f" not {argument}")


_ENTRIES: dict[str, object] = {}  # symbol: its intrinsic


def entry(function):
    """An intrinsic that calls the function's C entry point: (status, result...) for its arguments
    (a contiguous array for a series), status 0 when the result was written. A function that takes
    and gives doubles and refuses nothing is called as the core's function itself, with no status
    to check."""
    symbol = function.symbol
    if symbol not in _ENTRIES:
        if function.direct and symbol not in _ufuncs.direct_entry_points:
            raise AssertionError(f"{symbol}: the extension exports no direct entry point for it")
        if function.direct:
            _ENTRIES[symbol] = _direct_intrinsic(DIRECT + symbol)
        else:
            _ENTRIES[symbol] = _intrinsic(symbol, function.kinds, function.result)
    return _ENTRIES[symbol]


def _direct_intrinsic(symbol):
    """An intrinsic that calls a function of doubles to a double: (0, its result)."""

    @intrinsic
    def call(typingctx, *arguments):
        signature = types.Tuple((types.int32, types.float64))(types.StarArgTuple(arguments))

        def codegen(context, builder, signature, values):
            double = ir.DoubleType()
            passed = [context.get_constant(types.float64, argument.value) if isinstance(argument, types.Omitted)
                      else context.cast(builder, value, argument, types.float64)
                      for argument, value in zip(signature.args[0], cgutils.unpack_tuple(builder, values[0]))]
            function = cgutils.get_or_insert_function(
                builder.module, ir.FunctionType(double, [double] * len(passed)), symbol)
            value = builder.call(function, passed)
            return context.make_tuple(builder, signature.return_type,
                                      [context.get_constant(types.int32, 0), value])

        return signature, codegen

    return call


def _intrinsic(symbol, kinds, result):

    @intrinsic
    def call(typingctx, *arguments):
        signature = types.Tuple((types.int32, *OUTPUTS[result]))(types.StarArgTuple(arguments))

        def codegen(context, builder, signature, values):
            double, status_type = ir.DoubleType(), ir.IntType(32)
            size = context.get_value_type(types.uintp)
            parameters, passed = [], []
            for kind, argument, value in zip(kinds, signature.args[0], cgutils.unpack_tuple(builder, values[0])):
                if kind == "series":
                    array = context.make_array(argument)(context, builder, value)
                    parameters += [double.as_pointer(), size]
                    length = builder.extract_value(array.shape, 0)
                    passed += [builder.bitcast(array.data, double.as_pointer()),
                               context.cast(builder, length, types.intp, types.uintp)]
                    continue
                target = types.int32 if kind == "integer" else types.float64
                parameters.append(context.get_value_type(target))
                if isinstance(argument, types.Omitted):
                    passed.append(context.get_constant(target, argument.value))
                else:
                    passed.append(context.cast(builder, value, argument, target))
            stored = status_type if result == "boolean" else double
            outputs = [cgutils.alloca_once(builder, stored) for _ in OUTPUTS[result]]
            refusal = ir.IntType(8).as_pointer().as_pointer()
            function = cgutils.get_or_insert_function(
                builder.module, ir.FunctionType(status_type, parameters + [o.type for o in outputs] + [refusal]),
                symbol)
            status = builder.call(function, passed + outputs + [ir.Constant(refusal, None)])
            loaded = [builder.load(output) for output in outputs]
            if result == "boolean":
                loaded = [builder.icmp_signed("!=", loaded[0], ir.Constant(status_type, 0))]
            return context.make_tuple(builder, signature.return_type, [status, *loaded])

        return signature, codegen

    return call


# ---------------------------------------------------------------------------
# No refusal dropped in a parallel region.

# {scalar function: "area.name"} of every function that can refuse a call (a guarded one, or one
# with an integer parameter, refused outside 32 bits), from the list when init runs.
REFUSING: dict[object, str] = {}
# Each compiled Python function that reaches a refusing function: (what it calls, "area.name").
_CALLERS: "weakref.WeakKeyDictionary[object, tuple[str, str]]" = weakref.WeakKeyDictionary()
PARALLEL_LOOPS = {("prange", "numba"), ("pndindex", "numba"), ("internal_prange", "numba.parfors.parfor")}


def _refusing_callee(function_type):
    """(the call as the message names it, "area.name") if a call of this Numba type may raise a
    refusal of ours, directly or through another @njit function; else None."""
    key = getattr(function_type, "typing_key", None)
    try:
        if key in REFUSING:
            return f"{REFUSING[key]}()", REFUSING[key]
    except TypeError:  # an unhashable key: not one of ours
        return None
    dispatcher = getattr(function_type, "dispatcher", None)  # a call of another @njit function
    if dispatcher is None or not hasattr(dispatcher, "py_func"):
        return None
    reached = _CALLERS.get(dispatcher.py_func) or _named_in(dispatcher.py_func, set())
    return (f"{dispatcher.py_func.__qualname__}() (it calls {reached[0]})", reached[1]) if reached else None


def _named_in(function, seen):
    """(call, "area.name") of a refusing function that `function` names, itself or through another
    @njit function it names; else None. For a function this pass never saw compiled: one that
    Numba loaded from its cache (cache=True). Naming is enough to refuse: loud, never silent."""
    if function in seen or not hasattr(function, "__code__"):
        return None
    seen.add(function)
    code = function.__code__
    scope = dict(function.__globals__)
    for name, cell in zip(code.co_freevars, function.__closure__ or ()):
        try:
            scope[name] = cell.cell_contents
        except ValueError:  # an empty cell
            continue
    for name in (*code.co_names, *code.co_freevars):
        value = scope.get(name)
        found = [value] + ([getattr(value, attribute, None) for attribute in code.co_names]
                           if isinstance(value, types_module.ModuleType) else [])
        for candidate in found:
            try:
                if candidate in REFUSING:
                    return f"{REFUSING[candidate]}()", REFUSING[candidate]
            except TypeError:  # unhashable: not one of ours
                continue
            inner = getattr(candidate, "py_func", None)
            reached = (_CALLERS.get(inner) or _named_in(inner, seen)) if inner is not None else None
            if reached:
                return f"{inner.__qualname__}() (it calls {reached[0]})", reached[1]
    return None


def _refused(call, area_name, where):
    return (f"{call} can refuse its arguments, and Numba drops an exception raised {where}: the refused element "
            "would be left unwritten and the call would return normally. Call it in a plain range loop (in code "
            f"compiled without parallel=True), or on whole arrays with pykoristar_vectorized.{area_name}, which "
            "uses every core and raises its refusals")


class RefusalsInParallelCode(rewrites.Rewrite):
    """Refuses, at compile time, a function that can refuse called inside a parallel region, and
    remembers every compiled function that reaches one (so that calling that inside one is refused too)."""

    def __init__(self, state):
        super().__init__(state)
        self.state = state
        self.checked = False

    def match(self, func_ir, block, typemap, calltypes):
        if not self.checked:  # match runs once per block: the whole function is read once
            self.checked = True
            self._check(func_ir, typemap)
        return False

    def apply(self):  # never matched: nothing is rewritten
        raise NotImplementedError

    def _check(self, func_ir, typemap):
        calls = {label: [(call, found) for call in block.find_exprs("call")
                         if (found := _refusing_callee(typemap.get(call.func.name)))]
                 for label, block in func_ir.blocks.items()}
        first = next((found for found_in_block in calls.values() for _, found in found_in_block), None)
        if first is None:
            return
        _CALLERS[self.state.func_id.func] = first
        if _in_parallel_ufunc():
            raise UnsupportedError(_refused(*first, "in a target='parallel' @vectorize or @guvectorize function"))
        if not self.state.flags.auto_parallel.enabled:
            return
        for loop in compute_cfg_from_blocks(func_ir.blocks).loops().values():
            if _is_parallel_loop(func_ir, func_ir.blocks[loop.header], typemap):
                for label in sorted(loop.body):
                    for call, found in calls.get(label, []):
                        raise UnsupportedError(_refused(*found, "inside a parallel loop (numba.prange)"), call.loc)


def _is_parallel_loop(func_ir, header, typemap):
    """Whether the loop of this header iterates over numba.prange (or pndindex)."""
    for iterated in header.find_exprs("iternext"):
        source = guard(get_definition, func_ir, iterated.value)
        if isinstance(source, numba_ir.Expr) and source.op == "getiter":
            call = guard(get_definition, func_ir, source.value)
            if isinstance(call, numba_ir.Expr) and call.op == "call" and \
                    guard(find_callname, func_ir, call, typemap) in PARALLEL_LOOPS:
                return True
    return False


def _in_parallel_ufunc():
    """Whether this compilation is the kernel of a target="parallel" ufunc: Numba passes no target
    to the pipeline, so the builder on the stack tells."""
    from numba.np.ufunc import parallel  # type: ignore[import-untyped, import-not-found, unused-ignore]

    builders = (parallel.ParallelUFuncBuilder, parallel.ParallelGUFuncBuilder)
    frame = sys._getframe(2)
    while frame is not None:
        if isinstance(frame.f_locals.get("self"), builders):
            return True
        frame = frame.f_back
    return False
