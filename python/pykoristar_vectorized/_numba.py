"""The functions of pykoristar inside Numba-compiled code: each calls the core's C entry point.

Numba runs `init` (the package's ``numba_extensions`` entry point) before it first compiles:
the C entry points of the extension become symbols of Numba's JIT, and every function of the
catalogue gets an overload (written from the catalogue into _numba_overloads.py), so that
``pykoristar.forwards.forward_price_no_div(S, r, tau)`` compiles inside ``@numba.njit`` code.
The call is the core's: same bits as the scalar module. A refusal raises ValueError with the
core's message. Without Numba nothing here is imported.
"""

# Numba and llvmlite ship no type information.
import llvmlite.binding  # type: ignore[import-untyped, import-not-found, unused-ignore]
from llvmlite import ir  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba import types  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core import cgutils  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.errors import TypingError  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.extending import intrinsic  # type: ignore[import-untyped, import-not-found, unused-ignore]

from pykoristar_vectorized import _catalogue, _ufuncs

WANTED = {"value": "a number", "integer": "an integer", "series": "a 1-D float64 array"}
OUTPUTS = {"value": (types.float64,), "boolean": (types.boolean,), "pair": (types.float64, types.float64)}


DIRECT = "direct_"  # the symbol prefix of a function called directly


def init():
    for symbol, address in _ufuncs.c_entry_points.items():
        llvmlite.binding.add_symbol(symbol, address)
    for symbol, address in _ufuncs.direct_entry_points.items():
        llvmlite.binding.add_symbol(DIRECT + symbol, address)
    from pykoristar_vectorized import _numba_overloads  # noqa: F401  (registers the overloads)


def check(function, parameter, kind, argument):
    """Refuse, naming the parameter, an argument whose Numba type does not fit its kind."""
    if isinstance(argument, types.Omitted) or not isinstance(argument, types.Type):  # a default, as given
        return
    fits = {
        "value": isinstance(argument, (types.Float, types.Integer, types.Boolean)),
        "integer": isinstance(argument, (types.Integer, types.Boolean)),
        "series": isinstance(argument, types.Array) and argument.ndim == 1 and argument.dtype == types.float64,
    }[kind]
    if not fits:
        raise TypingError(f"{function}() argument {parameter!r} takes {WANTED[kind]}, not {argument}")


_ENTRIES: dict[str, object] = {}  # symbol: its intrinsic


def entry(symbol, kinds, result):
    """An intrinsic that calls the C entry point `symbol`: (status, result...) for the arguments
    of `kinds` (a contiguous array for a series), status 0 when the result was written."""
    if symbol not in _ENTRIES:
        name = symbol.removeprefix("ks_").split("_", 1)[1]  # ks_<area>_<name>: <name>
        function = _catalogue.BY_NAME[name]
        if function.guard is None and symbol in _ufuncs.direct_entry_points:
            _ENTRIES[symbol] = _direct_intrinsic(DIRECT + symbol)  # nothing to refuse: no status to check
        else:
            _ENTRIES[symbol] = _intrinsic(symbol, kinds, result)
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
