"""The functions of pykoristar inside Numba-compiled code: each calls the core's C entry point.

Numba runs `init` (the package's ``numba_extensions`` entry point) before it first compiles,
in every process that compiles anything: so it does little. The package's C library (the C
entry points, pykoristar_vectorized.get_library()) is loaded into Numba's JIT, and every function
of the catalogue gets an overload (written from the catalogue into _numba_overloads.py), so that
``pykoristar.forwards.forward_price_no_div(S, r, tau)`` compiles inside ``@numba.njit`` code;
the array functions are not imported. The call is the core's: same bits as the scalar module.
A refusal raises ValueError with the core's message. Without Numba nothing here is imported.
pykoristar_vectorized.sensitivities(f, ...) compiles the same way: each function with partials
has an overload of it there, calling the C entry point of its sensitivities.

Numba drops an exception raised inside a parallel region (a `prange` loop or an array expression
of ``parallel=True`` code, a ``target="parallel"`` ufunc) and in a ``@cfunc``: the refused element
would be left unwritten, or 0.0, and the call would return normally. So a call whose compiled code
can raise a refusal of ours is refused there at compile time, naming the function and what to
write instead (RefusalsInParallelCode).
"""

import collections
import ctypes
import re
import sys
import weakref

# Numba and llvmlite ship no type information.
import llvmlite.binding  # type: ignore[import-untyped, import-not-found, unused-ignore]
from llvmlite import ir  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba import types  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core import cgutils, rewrites  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core import ir as numba_ir  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.analysis import compute_cfg_from_blocks  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.errors import TypingError, UnsupportedError  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.core.ir_utils import get_definition, guard  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.misc.special import pndindex, prange  # type: ignore[import-untyped, import-not-found, unused-ignore]
from numba.extending import intrinsic, overload  # type: ignore[import-untyped, import-not-found, unused-ignore]

from pykoristar_vectorized import _c_library, _catalogue, _sensitivities, _ufuncs

WANTED = {"value": "a number", "integer": "an integer", "series": "a 1-D float64 array"}
OUTPUTS = {"value": (types.float64,), "boolean": (types.boolean,), "pair": (types.float64, types.float64)}


DIRECT = "direct_"  # the symbol prefix of a function called directly

ROWS: dict[object, object] = {}  # {scalar function: its row}, from the list when init runs


def _row(key):
    """The row of the scalar function a Numba typing key names; None for anything else."""
    try:
        return ROWS.get(key)
    except TypeError:  # an unhashable key: not one of ours
        return None


def init():
    llvmlite.binding.load_library_permanently(_c_library.get_library())  # the ks_* symbols, by name
    for symbol, address in _ufuncs.direct_entry_points.items():
        llvmlite.binding.add_symbol(DIRECT + symbol, address)
    from pykoristar_vectorized import _numba_overloads  # registers the overloads

    ROWS.update({function.scalar: function for function in _catalogue.FUNCTIONS})
    counter = ctypes.sizeof(ctypes.c_int64)
    for offset, function in enumerate(_catalogue.FUNCTIONS):  # before any code that counts in one is loaded
        symbol = f"{MARK}{function.area}_{function.name}"
        _MARKS[symbol] = f"{function.area}.{function.name}"
        llvmlite.binding.add_symbol(symbol, ctypes.addressof(_COUNTERS) + offset * counter)
    llvmlite.binding.add_symbol(TOTAL, ctypes.addressof(_COUNTERS) + len(_catalogue.FUNCTIONS) * counter)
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
    and gives doubles and refuses nothing (a direct entry point of the extension) is called as the
    core's function itself, with no status to check."""
    symbol = function.symbol
    if symbol not in _ENTRIES:
        if symbol in _ufuncs.direct_entry_points:  # the extension exports those the catalogue leaves unguarded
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


def _arguments(context, builder, kinds, arguments, values):
    """The C parameters' types and the values passed, for the function's arguments: a double for a
    value, an int for an integer, a pointer and a length for a series (a contiguous array); an
    omitted argument passes its default."""
    double, size = ir.DoubleType(), context.get_value_type(types.uintp)
    parameters, passed = [], []
    for kind, argument, value in zip(kinds, arguments, values):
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
    return parameters, passed


_REFUSAL = ir.IntType(8).as_pointer().as_pointer()  # const char **refusal, passed null


def _intrinsic(symbol, kinds, result):

    @intrinsic
    def call(typingctx, *arguments):
        signature = types.Tuple((types.int32, *OUTPUTS[result]))(types.StarArgTuple(arguments))

        def codegen(context, builder, signature, values):
            double, status_type = ir.DoubleType(), ir.IntType(32)
            parameters, passed = _arguments(context, builder, kinds, signature.args[0],
                                            cgutils.unpack_tuple(builder, values[0]))
            stored = status_type if result == "boolean" else double
            outputs = [cgutils.alloca_once(builder, stored) for _ in OUTPUTS[result]]
            function = cgutils.get_or_insert_function(
                builder.module, ir.FunctionType(status_type, parameters + [o.type for o in outputs] + [_REFUSAL]),
                symbol)
            status = builder.call(function, passed + outputs + [ir.Constant(_REFUSAL, None)])
            loaded = [builder.load(output) for output in outputs]
            if result == "boolean":
                loaded = [builder.icmp_signed("!=", loaded[0], ir.Constant(status_type, 0))]
            return context.make_tuple(builder, signature.return_type, [status, *loaded])

        return signature, codegen

    return call


# What pykoristar_vectorized.sensitivities() gives in compiled code: the value, and `partials`, a
# named tuple of the function's own (<name>_partials) with a field per parameter in order.
Sensitivities = collections.namedtuple("Sensitivities", ("value", "partials"))


def sensitivities_entry(function):
    """An intrinsic that calls the C entry point of the function's sensitivities. For a function of
    numbers: (status, value, (partials...)) for its arguments. For one with a series: its arguments,
    then the float64 array its partials are written into (one slot a number, one an element of a
    series, in parameter order); gives (status, value)."""
    symbol, kinds, count = function.sensitivities_symbol, function.kinds, len(function.partials)
    series = function.generalised
    outputs = (types.float64,) if series else (types.float64, types.UniTuple(types.float64, count))

    @intrinsic
    def call(typingctx, *arguments):
        signature = types.Tuple((types.int32, *outputs))(types.StarArgTuple(arguments))

        def codegen(context, builder, signature, values):
            double, status_type = ir.DoubleType(), ir.IntType(32)
            given = cgutils.unpack_tuple(builder, values[0])
            parameters, passed = _arguments(context, builder, kinds, signature.args[0], given)
            value = cgutils.alloca_once(builder, double)
            if series:
                array = context.make_array(signature.args[0][-1])(context, builder, given[-1])
                partials = builder.bitcast(array.data, double.as_pointer())
            else:
                slots = cgutils.alloca_once(builder, ir.ArrayType(double, count))
                partials = builder.bitcast(slots, double.as_pointer())
            function = cgutils.get_or_insert_function(
                builder.module, ir.FunctionType(status_type, parameters + [double.as_pointer()] * 2 + [_REFUSAL]),
                symbol)
            status = builder.call(function, passed + [value, partials, ir.Constant(_REFUSAL, None)])
            results = [status, builder.load(value)]
            if not series:
                loaded = [builder.load(cgutils.gep(builder, partials, i)) for i in range(count)]
                results.append(context.make_tuple(builder, outputs[1], loaded))
            return context.make_tuple(builder, signature.return_type, results)

        return signature, codegen

    return call


@overload(_sensitivities.sensitivities)
def _sensitivities_of_what(function, *arguments):
    """sensitivities(f, ...) in compiled code: each function with partials has an overload of its
    own in _numba_overloads, with its parameters and defaults; this one refuses any other f."""
    _sensitivities.with_partials(_row(getattr(function, "typing_key", None)), function)
    return None


# ---------------------------------------------------------------------------
# No refusal dropped where Numba drops exceptions.
#
# Numba drops an exception raised inside a parallel region (a loop over numba.prange or pndindex,
# a ufunc applied to arrays in parallel=True code, the kernel of a target="parallel" ufunc) and in
# a @cfunc (it prints "Exception ignored" and returns 0). What can raise a refusal of ours is read
# from compiled code, not from how the source is spelled: every refusal branch of an overload
# counts in a symbol of its own (`refusal` below), LLVM removes the branch where the argument types
# rule it out (an int16 `m`), and Numba links each callee's code into its caller's, through every
# helper, jitclass method, @overload, ufunc kernel and cache. A call in such a region is refused at
# compile time where the code it runs still holds such a mark. A first-class function value is
# known only when it runs: a parallel loop that calls one raises after the loop if the count of
# refusals moved while it ran.

MARK = "pykoristar_refuses_"  # + "<area>_<name>": the counter a refusal branch of that function adds to
TOTAL = "pykoristar_refusals"  # the counter every refusal branch adds to
_MARKS: dict[str, str] = {}  # symbol: "area.name"
_MARKED = re.compile(r"atomicrmw add (?:ptr|i64\*) @" + MARK + r"(\w+)")


def refusal(function):
    """An intrinsic, called on each refusal branch of the function's overload, that counts the
    refusal in the function's own counter (the mark that compiled code reaching a refusal of it
    carries) and in the total (which a parallel loop that calls an unknown function checks)."""
    symbol = f"{MARK}{function.area}_{function.name}"

    @intrinsic
    def refused(typingctx):
        def codegen(context, builder, signature, values):
            count = ir.IntType(64)
            for name in (symbol, TOTAL):
                builder.atomic_rmw("add", _global(builder.module, count, name), ir.Constant(count, 1), "monotonic")
            return context.get_dummy_value()

        return types.none(), codegen

    return refused


def _total():
    """An intrinsic: the number of refusals raised so far in compiled code, by any thread."""

    @intrinsic
    def total(typingctx):
        def codegen(context, builder, signature, values):
            count = ir.IntType(64)
            return builder.load_atomic(_global(builder.module, count, TOTAL), "monotonic", 8)

        return types.int64(), codegen

    return total


_refusals = _total()


DROPPED = ("a pykoristar function refused an element inside a parallel loop (numba.prange), through a "
           "first-class function, and Numba drops an exception raised there: the refused element was left "
           "unwritten. Call it in a plain range loop (in code compiled without parallel=True), or on whole "
           "arrays with pykoristar_vectorized, which uses every core and raises its refusals")


def _no_refusal_since(before):
    """Raises DROPPED if a refusal was counted since `before`: placed after a parallel loop whose
    calls compiled code cannot show."""


@overload(_no_refusal_since)
def _no_refusal_since_overload(before):
    def impl(before):
        if _refusals() != before:
            raise ValueError(DROPPED)

    return impl


def _global(module, type_, name):
    try:
        return module.get_global(name)
    except KeyError:
        return ir.GlobalVariable(module, type_, name)


# The counters the marks point at, one a function, and the total.
_COUNTERS = (ctypes.c_int64 * (len(_catalogue.FUNCTIONS) + 1))()

_REACHED: "weakref.WeakKeyDictionary[object, tuple[str, ...]]" = weakref.WeakKeyDictionary()


def _reached(library):
    """The functions ("area.name") whose refusal the library's code can raise, itself or through
    any code linked into it (what Numba would link into a caller)."""
    try:
        return _REACHED[library]
    except (KeyError, TypeError):
        pass
    module = library._get_module_for_linking()  # the module Numba links into callers, cached ones included
    found = tuple(dict.fromkeys(_MARKS[MARK + name] for name in _MARKED.findall(str(module))))
    try:
        _REACHED[library] = found
    except TypeError:
        pass
    return found


def _compiled(function_type, signature):
    """The compile results a call of this Numba type with this signature runs: those of a @njit
    function, of an @overload or @register_jitable implementation, of a jitclass method or of a
    ufunc's kernels. All of the callee's where the signature's own cannot be told apart."""
    dispatchers = []
    if _compiles(getattr(function_type, "dispatcher", None)):
        dispatchers.append(function_type.dispatcher)
    templates = list(getattr(function_type, "templates", ()))
    if isinstance(function_type, types.BoundFunction):
        templates.append(function_type.template)
        this = function_type.this
        methods = getattr(this, "jit_methods", None)
        if methods:  # a jitclass instance: its method of this name
            key = function_type.typing_key
            name = key[1] if isinstance(key, tuple) else None
            dispatchers += [method for attribute, method in methods.items() if name in (None, attribute)]
    for template in templates:
        for entry in getattr(template, "_impl_cache", {}).values():
            if isinstance(entry, tuple) and len(entry) == 2 and _compiles(entry[0]):
                dispatchers.append(entry[0])
        kernels = getattr(getattr(template, "key", None), "_dispatcher", None)  # a @vectorize ufunc
        if _compiles(kernels):
            dispatchers.append(kernels)
    arguments = tuple(signature.args) if signature is not None else None
    if arguments is not None and _numba_ufunc(function_type) is not None:  # a ufunc's kernels take elements
        arguments = tuple(argument.dtype if isinstance(argument, types.Array) else argument for argument in arguments)
    overloads = [(tuple(getattr(args, "args", args)), result)
                 for dispatcher in dispatchers for args, result in dict(dispatcher.overloads).items()]
    exact = [result for args, result in overloads if args == arguments]
    return exact or [result for _, result in overloads]


def _compiles(dispatcher):
    """Whether this is something that holds Numba's compile results (a @njit dispatcher, a ufunc's)."""
    return isinstance(getattr(dispatcher, "overloads", None), dict)


def _refusing_callee(function_type, signature):
    """(the call as the message names it, the array function to call instead) if a call of this
    Numba type may raise a refusal of ours, directly or through any code it runs; else None."""
    if function_type is None:
        return None
    key = getattr(function_type, "typing_key", None)
    ours = _ours(key)
    if key is _sensitivities.sensitivities and signature is not None and signature.args:
        of = _ours(getattr(signature.args[0], "typing_key", None))  # the function differentiated
        if of is None:  # its sensitivities refuse what it refuses: nothing
            return None
        ours = (f"sensitivities() of {of}", f"sensitivities(pykoristar_vectorized.{of}, ...)")
    elif ours is not None:
        ours = (ours, ours)
    compiled = _compiled(function_type, signature)
    reached = [name for result in compiled for name in _reached(result.library)]
    if ours is not None:
        # Our own overload: its compiled branches tell whether these argument types can refuse
        # (an int16 m cannot); without compiled code to read, it can.
        return (f"{ours[0]}()", ours[1]) if reached or not compiled else None
    if not reached:
        return None
    return f"{_describe(function_type, compiled)}() (it calls {reached[0]}())", reached[0]


def _ours(key):
    """"area.name" of a function of ours that can refuse (a guard, or an integer parameter refused
    outside 32 bits), from its Numba typing key; else None."""
    row = _row(key)
    return f"{row.area}.{row.name}" if row is not None and row.refuses else None


def _describe(function_type, compiled):
    for result in compiled:
        function = getattr(result.fndesc, "qualname", None)
        if function:
            return function.split(".<locals>.")[-1]
    return str(function_type)


def _refused(call, instead, where):
    return (f"{call} can refuse its arguments, and Numba drops an exception raised {where}: the refused element "
            "would be left unwritten and the call would return normally. Call it in a plain range loop (in code "
            f"compiled without parallel=True), or on whole arrays with pykoristar_vectorized.{instead}, which "
            "uses every core and raises its refusals")


_IN_CFUNC = ("in a @cfunc (Numba prints it as 'Exception ignored' and returns 0): a refusal would come back as a "
             "number")


class RefusalsInParallelCode(rewrites.Rewrite):
    """Refuses, at compile time, a call that can raise a refusal of ours where Numba would drop it:
    in a parallel loop or a ufunc applied to arrays in parallel=True code, in the kernel of a
    target="parallel" ufunc, and in a @cfunc."""

    def __init__(self, state):
        super().__init__(state)
        self.state = state
        self.checked = False

    def match(self, func_ir, block, typemap, calltypes):
        if not self.checked:  # match runs once per block: the whole function is read once
            self.checked = True
            # Our own implementations (compiled while the caller's code is on the stack) are
            # judged where they are called, with the function they differentiate or call named.
            if func_ir.func_id.modname.partition(".")[0] != __name__.partition(".")[0]:
                self._check(func_ir, typemap, calltypes)
        return False

    def apply(self):  # never matched: nothing is rewritten
        raise NotImplementedError

    def _check(self, func_ir, typemap, calltypes):
        # A @vectorize ufunc called from compiled code, on arrays or on numbers, gives 0.0 for an
        # element whose kernel raised: refused in every compiled function.
        for block in func_ir.blocks.values():
            for call in block.find_exprs("call"):
                function_type = typemap.get(call.func.name)
                if _numba_ufunc(function_type) is not None:
                    found = _refusing_callee(function_type, calltypes.get(call))
                    if found:
                        raise UnsupportedError(_refused(*found, IN_UFUNC), call.loc)
            for expression in block.find_exprs("arrayexpr"):
                for operation, elements in _operations(expression.expr, typemap):
                    found = _refusing_ufunc(operation, elements)
                    if found:
                        raise UnsupportedError(_refused(*found, IN_UFUNC), expression.loc)
        target = _compiling_for()
        parallel = self.state.flags.auto_parallel.enabled
        if target is None and not parallel:
            return
        calls = {label: [(call, found) for call in block.find_exprs("call")
                         if (found := _refusing_callee(typemap.get(call.func.name), calltypes.get(call)))]
                 for label, block in func_ir.blocks.items()}
        first = next(((call, found) for found_in_block in calls.values() for call, found in found_in_block), None)
        if target == "parallel":
            if first is not None:
                raise UnsupportedError(_refused(*first[1], "in a target='parallel' @vectorize or @guvectorize "
                                                           "function"), first[0].loc)
            return
        if target == "cfunc":
            if first is not None:
                raise UnsupportedError(f"{first[1][0]} can refuse its arguments, and Numba drops an exception "
                                       f"raised {_IN_CFUNC}. Call it from @numba.njit code, which raises it, or "
                                       f"check its guard before the call", first[0].loc)
            return
        for loop in compute_cfg_from_blocks(func_ir.blocks).loops().values():
            if _is_parallel_loop(func_ir, func_ir.blocks[loop.header], typemap):
                for label in sorted(loop.body):
                    for call, found in calls.get(label, []):
                        raise UnsupportedError(_refused(*found, "inside a parallel loop (numba.prange)"), call.loc)
                unknown = [call for label in loop.body for call in func_ir.blocks[label].find_exprs("call")
                           if isinstance(typemap.get(call.func.name), types.FunctionType)]
                if unknown:
                    self._check_after(func_ir, typemap, calltypes, loop, unknown[0])

    def _check_after(self, func_ir, typemap, calltypes, loop, call):
        """A first-class function value is known only when it runs: count the refusals before the
        loop, and raise after it if one was dropped inside."""
        if len(loop.entries) != 1:
            raise UnsupportedError("a first-class function called inside a parallel loop entered from more than "
                                   "one place: a refusal of pykoristar inside it could not be checked", call.loc)
        (entry,), loc = loop.entries, call.loc
        scope = func_ir.blocks[entry].scope

        def assign(function, arguments, name):
            function_var, target = scope.redefine("$pykoristar_check", loc), scope.redefine(name, loc)
            function_type = self.state.typingctx.resolve_value_type(function)
            signature = function_type.get_call_type(self.state.typingctx,
                                                    tuple(typemap[a.name] for a in arguments), {})
            expression = numba_ir.Expr.call(function_var, arguments, (), loc)
            typemap[function_var.name], typemap[target.name], calltypes[expression] = \
                function_type, signature.return_type, signature
            statements = [numba_ir.Assign(numba_ir.Global(function.__name__, function, loc), function_var, loc),
                          numba_ir.Assign(expression, target, loc)]
            for statement in statements:
                func_ir._definitions[statement.target.name] = [statement.value]
            return statements, target

        counted, before = assign(_refusals_now, [], "$pykoristar_refusals")
        for statement in counted:
            func_ir.blocks[entry].insert_before_terminator(statement)
        for label in loop.exits:
            checked, _ = assign(_no_refusal_since, [before], "$pykoristar_checked")
            func_ir.blocks[label].body[0:0] = checked


def _refusals_now():
    """The refusals counted so far (compiled: _refusals)."""


@overload(_refusals_now)
def _refusals_now_overload():
    return lambda: _refusals()


IN_UFUNC = "in a @vectorize function called from compiled code (the element comes back as 0.0)"


def _numba_ufunc(function_type):
    """The ufunc Numba built (@vectorize) that a call of this type applies, else None."""
    for template in getattr(function_type, "templates", ()):
        key = getattr(template, "key", None)
        if _compiles(getattr(key, "_dispatcher", None)):
            return key
    return None


def _operations(tree, typemap):
    """(operator, its operands' element types, None where one is itself an expression) of each
    operation of an array expression's tree: (operator, [operands])."""
    if isinstance(tree, tuple) and len(tree) == 2 and isinstance(tree[1], list):
        operands = [typemap.get(operand.name) if isinstance(operand, numba_ir.Var) else None for operand in tree[1]]
        elements = None if None in operands else \
            tuple(operand.dtype if isinstance(operand, types.Array) else operand for operand in operands)
        yield tree[0], elements
        for operand in tree[1]:
            yield from _operations(operand, typemap)


def _refusing_ufunc(operation, elements):
    """As _refusing_callee, for a @vectorize ufunc in an array expression: its kernel for these
    element types, or all its kernels where they are not known."""
    kernels = getattr(operation, "_dispatcher", None)
    if not _compiles(kernels):
        return None
    overloads = [(tuple(getattr(args, "args", args)), result) for args, result in dict(kernels.overloads).items()]
    chosen = [result for args, result in overloads if args == elements] or [result for _, result in overloads]
    reached = [name for result in chosen for name in _reached(result.library)]
    name = getattr(operation, "__name__", "the ufunc")
    return (f"{name}() (it calls {reached[0]}())", reached[0]) if reached else None


def _is_parallel_loop(func_ir, header, typemap):
    """Whether the loop of this header iterates over a call Numba types as prange or pndindex
    (however the name was reached: numba.prange, an import, an alias)."""
    for iterated in header.find_exprs("iternext"):
        source = guard(get_definition, func_ir, iterated.value)
        if isinstance(source, numba_ir.Expr) and source.op == "getiter":
            call = guard(get_definition, func_ir, source.value)
            if isinstance(call, numba_ir.Expr) and call.op == "call":
                from numba.parfors.parfor import internal_prange  # type: ignore[import-untyped, import-not-found, unused-ignore]

                key = getattr(typemap.get(call.func.name), "typing_key", None)
                if any(key is loop for loop in (prange, pndindex, internal_prange)):
                    return True
    return False


def _compiling_for():
    """"parallel" when this compilation is the kernel of a target="parallel" ufunc, "cfunc" for a
    @cfunc, else None: Numba passes no target to the pipeline, so the builder on the stack tells."""
    from numba.core.ccallback import _CFuncCompiler  # type: ignore[import-untyped, import-not-found, unused-ignore]
    from numba.np.ufunc import parallel  # type: ignore[import-untyped, import-not-found, unused-ignore]

    frame = sys._getframe(2)
    while frame is not None:
        builder = frame.f_locals.get("self")
        if isinstance(builder, (parallel.ParallelUFuncBuilder, parallel.ParallelGUFuncBuilder)):
            return "parallel"
        if isinstance(builder, _CFuncCompiler):
            return "cfunc"
        frame = frame.f_back
    return None
