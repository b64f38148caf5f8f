// pykoristar_vectorized._ufuncs: one NumPy ufunc per core function, registered
// from the table at the bottom. Every element is computed by the very ks::
// function that the scalar module pykoristar calls, so the bits are the same.
//
// Functions that take a series become generalised ufuncs whose series run along
// the last axis. Generalised ufuncs accept no `where=`, so theirs is an extra
// boolean input that the loop reads before it touches an element.
//
// The keyword names, defaults and docstrings of the public functions are added
// by the Python package from the same table (the `functions` attribute).
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cstddef>
#include <new>
#include <string>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "ks/equity.hpp"
#include "ks/forwards.hpp"
#include "ks/options.hpp"
#include "ks/rates.hpp"
#include "thread_pool.hpp"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------
// Errors. NumPy runs a loop without the interpreter lock and may call it once
// per chunk of a call. The first refused element stops the loop, takes the lock
// and sets the exception; NumPy raises it when the call returns, and the later
// chunks of the same call see it pending and do nothing.

thread_local bool t_raised = false;

bool exception_pending_on_this_thread() {
    if (!t_raised) {
        return false;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    t_raised = PyErr_Occurred() != nullptr;
    PyGILState_Release(gil);
    return t_raised;
}

void raise(PyObject* type, const char* message) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyErr_SetString(type, message);
    PyGILState_Release(gil);
    t_raised = true;
}

// Releases the interpreter lock for the life of the object, if this thread holds it and the
// loop has more than `elements_worth_releasing` elements to compute. NumPy releases it around
// a loop only when the outer loop is longer than 500, so a series function called on a few
// long rows would otherwise stop every other Python thread for the whole call. Shorter loops
// keep the lock: they end within microseconds, sooner than a release and retake would pay.
constexpr npy_intp elements_worth_releasing = 500;

class InterpreterLockReleased {
  public:
    explicit InterpreterLockReleased(npy_intp elements)
        : saved_(elements > elements_worth_releasing && PyGILState_Check() ? PyEval_SaveThread() : nullptr) {}
    ~InterpreterLockReleased() {
        if (saved_ != nullptr) {
            PyEval_RestoreThread(saved_);
        }
    }
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

  private:
    PyThreadState* saved_;
};

// Runs the body of one inner loop. The core's exceptions become Python's, as in
// the scalar module; the IEEE flags that infinities and NaNs raise are cleared,
// because NumPy would report them as warnings and the scalar call warns of nothing.
template <typename Body>
void run_inner_loop(Body&& body) {
    if (exception_pending_on_this_thread()) {
        return;
    }
    try {
        body();
    } catch (const std::invalid_argument& error) {
        raise(PyExc_ValueError, error.what());
    } catch (const std::bad_alloc&) {
        raise(PyExc_MemoryError, "out of memory for a series");
    } catch (const std::exception& error) {
        raise(PyExc_RuntimeError, error.what());
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// ---------------------------------------------------------------------------
// Threads. A loop hands its elements (a series function, its rows) to the
// process's pool in blocks; the pool runs them on this thread alone when the call
// is small, when the pool is busy with another call, or when it has one thread.
// Errors thrown in any block reach this thread and become Python's here.

// About 10 to 50 microseconds of work per block for the formulas here: long enough
// to pay for handing a block to another thread, short enough to share the work
// evenly. A call of fewer than two blocks runs on the calling thread.
constexpr std::size_t elements_per_block = 16384;

// Set on a thread whose caller already runs one call per core (Dask's threads, each on a chunk
// of its own): its loops stay on it instead of competing with the other callers for the pool.
thread_local bool t_serial = false;

template <typename Body>
void for_each_block(npy_intp count, std::size_t block, Body&& body) {
    if (t_serial) {
        body(std::size_t{0}, static_cast<std::size_t>(count));
        return;
    }
    parallel::shared_pool().for_each_block(static_cast<std::size_t>(count), block, std::forward<Body>(body));
}

// ---------------------------------------------------------------------------
// How one core parameter or result meets a NumPy array element.

template <typename T>
struct Element;

template <>
struct Element<double> {
    static constexpr char dtype = NPY_DOUBLE;
    static double read(const char* item) { return *reinterpret_cast<const double*>(item); }
};

constexpr const char* m_out_of_range = "m must fit in a 32-bit signed int";

// The compounding count: any integer array NumPy casts safely to int64, checked
// against the range of the core's int instead of being wrapped.
template <>
struct Element<int> {
    static constexpr char dtype = NPY_INT64;
    static int read(const char* item) {
        const npy_int64 value = *reinterpret_cast<const npy_int64*>(item);
        if (value < INT_MIN || value > INT_MAX) {
            throw std::invalid_argument(m_out_of_range);
        }
        return static_cast<int>(value);
    }
};

template <typename T>
constexpr bool is_series = std::is_same_v<T, const std::vector<double>&>;

// A series is a run of float64 elements along a core dimension.
template <typename T>
constexpr char dtype_of() {
    if constexpr (is_series<T>) {
        return NPY_DOUBLE;
    } else {
        return Element<T>::dtype;
    }
}

template <typename R>
struct Result;

template <>
struct Result<double> {
    static constexpr int count = 1;
    static constexpr npy_intp itemsize = sizeof(double);
    static constexpr char dtypes[] = {NPY_DOUBLE};
    static void write(char* const* out, double value) { *reinterpret_cast<double*>(out[0]) = value; }
};

template <>
struct Result<bool> {
    static constexpr int count = 1;
    static constexpr npy_intp itemsize = sizeof(npy_bool);
    static constexpr char dtypes[] = {NPY_BOOL};
    static void write(char* const* out, bool value) { *reinterpret_cast<npy_bool*>(out[0]) = value; }
};

template <>
struct Result<std::pair<double, double>> {
    static constexpr int count = 2;
    static constexpr npy_intp itemsize = sizeof(double);
    static constexpr char dtypes[] = {NPY_DOUBLE, NPY_DOUBLE};
    static void write(char* const* out, std::pair<double, double> value) {
        *reinterpret_cast<double*>(out[0]) = value.first;
        *reinterpret_cast<double*>(out[1]) = value.second;
    }
};

// Where each series parameter finds its length and its stride among the loop's
// dimensions and steps; read from the signature NumPy has parsed.
struct CoreLayout {
    int length_index[16];
    int stride_index[16];
};

// ---------------------------------------------------------------------------
// The loop of one core function F, and its ufunc.

template <typename Signature, Signature F>
struct Kernel;

template <typename R, typename... A, R (*F)(A...)>
struct Kernel<R (*)(A...), F> {
    static constexpr int parameters = sizeof...(A);
    static constexpr bool generalised = (is_series<A> || ...);
    static constexpr int nin = parameters + (generalised ? 1 : 0);  // the where mask
    static constexpr int nout = Result<R>::count;
    static constexpr int nargs = nin + nout;
    static_assert(nargs <= 16);

    static inline CoreLayout layout{};

    static void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
        const InterpreterLockReleased unlocked(generalised ? dimensions[0] * row_elements(dimensions) : dimensions[0]);
        run_inner_loop([&] {
            if constexpr (generalised) {
                run_generalised(args, dimensions, steps, std::index_sequence_for<A...>{});
            } else {
                run_elementwise(args, dimensions[0], steps, std::index_sequence_for<A...>{});
            }
        });
    }

    // Contiguous operands, NumPy's common case, get a loop whose strides are constants.
    struct PackedSteps {
        constexpr npy_intp operator[](int k) const {
            return k < nin ? npy_intp{8} : Result<R>::itemsize;  // float64 and int64 in, the result out
        }
    };

    template <std::size_t... I>
    static void run_elementwise(char** args, npy_intp count, const npy_intp* steps, std::index_sequence<I...> seq) {
        bool packed = true;
        for (int k = 0; k < nargs; ++k) {
            packed = packed && steps[k] == PackedSteps{}[k];
        }
        for_each_block(count, elements_per_block, [&](std::size_t begin, std::size_t end) {
            char* first[nargs];
            for (int k = 0; k < nargs; ++k) {
                first[k] = args[k] + static_cast<npy_intp>(begin) * steps[k];
            }
            const auto length = static_cast<npy_intp>(end - begin);
            if (packed) {
                run_strided(first, length, PackedSteps{}, seq);
            } else {
                run_strided(first, length, steps, seq);
            }
        });
    }

    template <typename Steps, std::size_t... I>
    static void run_strided(char** args, npy_intp count, Steps steps, std::index_sequence<I...>) {
        char* item[nargs];
        for (int k = 0; k < nargs; ++k) {
            item[k] = args[k];
        }
        for (npy_intp i = 0; i < count; ++i) {
            Result<R>::write(item + nin, F(Element<A>::read(item[I])...));
            for (int k = 0; k < nargs; ++k) {
                item[k] += steps[k];
            }
        }
    }

    // One for the row, plus the length of each of its series.
    static npy_intp row_elements(const npy_intp* dimensions) {
        npy_intp elements = 1;
        for (int arg = 0; arg < parameters; ++arg) {
            if (layout.length_index[arg] != 0) {
                elements += dimensions[layout.length_index[arg]];
            }
        }
        return elements;
    }

    // Rows are shared out in blocks of about elements_per_block series elements.
    template <std::size_t... I>
    static void run_generalised(char** args, const npy_intp* dimensions, const npy_intp* steps,
                                std::index_sequence<I...> seq) {
        const auto rows_per_block = std::max<std::size_t>(
            1, elements_per_block / static_cast<std::size_t>(row_elements(dimensions)));
        for_each_block(dimensions[0], rows_per_block, [&](std::size_t begin, std::size_t end) {
            char* first[nargs];
            for (int k = 0; k < nargs; ++k) {
                first[k] = args[k] + static_cast<npy_intp>(begin) * steps[k];
            }
            run_rows(first, static_cast<npy_intp>(end - begin), dimensions, steps, seq);
        });
    }

    template <std::size_t... I>
    static void run_rows(char** args, npy_intp rows, const npy_intp* dimensions, const npy_intp* steps,
                         std::index_sequence<I...>) {
        std::vector<double> series[parameters];  // reused, so a series allocates once per block
        char* item[nargs];
        for (int k = 0; k < nargs; ++k) {
            item[k] = args[k];
        }
        for (npy_intp i = 0; i < rows; ++i) {
            if (*reinterpret_cast<const npy_bool*>(item[parameters])) {
                Result<R>::write(item + nin, F(argument<A, I>(item[I], dimensions, steps, series[I])...));
            }
            for (int k = 0; k < nargs; ++k) {
                item[k] += steps[k];
            }
        }
    }

    template <typename T, std::size_t I>
    static decltype(auto) argument(const char* item, const npy_intp* dimensions, const npy_intp* steps,
                                   std::vector<double>& buffer) {
        if constexpr (is_series<T>) {
            const npy_intp length = dimensions[layout.length_index[I]];
            const npy_intp stride = steps[layout.stride_index[I]];
            buffer.resize(static_cast<std::size_t>(length));
            for (npy_intp j = 0; j < length; ++j) {
                buffer[static_cast<std::size_t>(j)] = Element<double>::read(item + j * stride);
            }
            return static_cast<const std::vector<double>&>(buffer);
        } else {
            return Element<T>::read(item);
        }
    }

    // What NumPy keeps pointers to: the one loop, its data and its dtypes.
    static inline PyUFuncGenericFunction functions[] = {&loop};
    static inline void* data[] = {&layout};
    static inline char dtypes[nargs] = {};

    // core_dims is the input part of a generalised ufunc's signature, e.g. "(n),(),()".
    static py::object make(const char* name, const char* core_dims) {
        int k = 0;
        ((dtypes[k++] = dtype_of<A>()), ...);
        if constexpr (generalised) {
            dtypes[k++] = NPY_BOOL;
        }
        for (char dtype : Result<R>::dtypes) {
            dtypes[k++] = dtype;
        }
        std::string signature;
        if constexpr (generalised) {
            signature = std::string(core_dims) + ",()->()";
            for (int out = 1; out < nout; ++out) {
                signature += ",()";
            }
        }
        PyObject* ufunc = PyUFunc_FromFuncAndDataAndSignature(
            functions, data, dtypes, 1, nin, nout, PyUFunc_None, name, nullptr, 0,
            generalised ? signature.c_str() : nullptr);
        if (ufunc == nullptr) {
            throw py::error_already_set();
        }
        if constexpr (generalised) {
            const auto* parsed = reinterpret_cast<const PyUFuncObject*>(ufunc);
            for (int arg = 0; arg < parameters; ++arg) {
                if (parsed->core_num_dims[arg] == 1) {
                    layout.length_index[arg] = 1 + parsed->core_dim_ixs[parsed->core_offsets[arg]];
                    layout.stride_index[arg] = nargs + parsed->core_offsets[arg];
                }
            }
        }
        return py::reinterpret_steal<py::object>(ufunc);
    }
};

// ---------------------------------------------------------------------------
// The registration table: one row per core function, in the scalar module's
// order. `parameters` is the Python parameter list, defaults included; the
// formula and guard go into the docstring.

struct Row {
    const char* area;
    const char* name;
    const char* parameters;
    const char* summary;
    const char* formula;
    const char* valid;      // guarded functions: the condition an element must meet,
    const char* refusal;    // else the message of the ValueError (nullptr for the others)
    const char* core_dims;  // series functions: the inputs of the gufunc signature
    py::object (*make)(const char* name, const char* core_dims);
};

template <auto F>
constexpr Row row(const char* area, const char* name, const char* parameters, const char* summary,
                  const char* formula, const char* valid = nullptr, const char* refusal = nullptr,
                  const char* core_dims = nullptr) {
    return {area, name, parameters, summary, formula, valid, refusal, core_dims, &Kernel<decltype(F), F>::make};
}

using namespace ks;

const Row rows[] = {
    row<&equity::market_cap>("equity", "market_cap", "shares_outstanding, price",
        "Calculate the market capitalization of a company",
        "shares_outstanding * price"),
    row<&equity::ownership_fraction>("equity", "ownership_fraction", "shares_owned, shares_outstanding",
        "Calculate the ownership fraction for a given number of shares",
        "shares_owned / shares_outstanding",
        "shares_outstanding > 0", "shares_outstanding must be > 0"),
    row<&equity::return_simple>("equity", "return_simple", "Pt, Pt_prev",
        "How much did this stock gain/lose relative to its previous price?",
        "Pt / Pt_prev - 1",
        "Pt_prev != 0", "Previous price must be nonzero"),
    row<&equity::index_price_weighted>("equity", "index_price_weighted", "prices, D",
        "Calculate price-weighted index value",
        "sum(prices) / D", nullptr, nullptr, "(n),()"),
    row<&equity::index_cap_weighted>("equity", "index_cap_weighted", "prev_index, caps_now, caps_prev, J=0.0",
        "Calculate capitalization-weighted index value",
        "sum(caps_now) / (sum(caps_prev) + J) * prev_index", nullptr, nullptr, "(),(n),(k),()"),
    // The Value Line series may differ in length as far as NumPy is concerned ((n),(k)): the core
    // compares them and refuses a mismatch with its own message, on arrays as on list columns.
    row<&equity::index_value_line_geo>("equity", "index_value_line_geo", "prev_index, prices_now, prices_prev",
        "Calculate Value Line geometric index",
        "pow(prod(prices_now[i] / prices_prev[i]), 1 / n) * prev_index", nullptr, nullptr, "(),(n),(k)"),
    row<&equity::index_value_line_arith>("equity", "index_value_line_arith", "prev_index, prices_now, prices_prev",
        "Calculate Value Line arithmetic index",
        "sum(prices_now[i] / prices_prev[i]) / n * prev_index; NaN for empty series", nullptr, nullptr, "(),(n),(k)"),
    row<&equity::profit_simple>("equity", "profit_simple", "S0, ST, r, tau",
        "Calculate simple profit from holding a stock position",
        "ST - S0 * exp(r * tau)"),
    row<&equity::profit_with_costs>("equity", "profit_with_costs", "S0, ST, r, tau, D_tau, C0",
        "Calculate profit from holding a stock position with transaction costs and dividends",
        "(ST + D_tau) - C0 * exp(r * tau); S0 does not enter the result"),
    row<&equity::ddm_single_period>("equity", "ddm_single_period", "D1, S1, r",
        "Single-period dividend discount model",
        "(D1 + S1) / (1 + r)"),
    row<&equity::ddm_multi_period>("equity", "ddm_multi_period", "dividends, ST, r",
        "Multi-period dividend discount model with terminal value",
        "sum(dividends[t-1] / (1 + r)**t for t = 1..n) + ST / (1 + r)**n", nullptr, nullptr, "(n),(),()"),
    row<&equity::ddm_infinite>("equity", "ddm_infinite", "dividends, r",
        "Infinite-period dividend discount model (perpetuity)",
        "sum(dividends[t-1] / (1 + r)**t for t = 1..n); 0.0 for no dividends", nullptr, nullptr, "(n),()"),
    row<&equity::cost_of_equity>("equity", "cost_of_equity", "D1, S1, S0",
        "Calculate cost of equity using dividend growth model",
        "(D1 + S1) / S0 - 1",
        "S0 != 0", "S0 must be nonzero"),
    row<&equity::ddm_gordon_growth>("equity", "ddm_gordon_growth", "D1, r, g",
        "Gordon growth model for dividend discount valuation",
        "D1 / (r - g)",
        "g < r", "g must be less than r"),

    row<&options::payoff_call>("options", "payoff_call", "ST, K",
        "Calculate the payoff of a European call option at expiration",
        "ST - K if ST > K else +0.0"),
    row<&options::payoff_put>("options", "payoff_put", "ST, K",
        "Calculate the payoff of a European put option at expiration",
        "K - ST if ST < K else +0.0"),
    row<&options::payoff_asian_call>("options", "payoff_asian_call", "average_price, K",
        "Calculate the payoff of an Asian call option at expiration",
        "average_price - K if average_price > K else +0.0"),
    row<&options::payoff_binomial_call>("options", "payoff_binomial_call", "Su, Sd, K",
        "Calculate call option payoffs in up and down states for binomial model",
        "(payoff_call(Su, K), payoff_call(Sd, K)): the up state first"),
    row<&options::hedge_ratio_binomial>("options", "hedge_ratio_binomial", "Cu, Cd, Su, Sd",
        "Calculate hedge ratio (delta) for binomial option model",
        "(Cu - Cd) / (Su - Sd)"),
    row<&options::loan_binomial>("options", "loan_binomial", "Cu, Cd, Su, Sd, r",
        "Calculate loan amount needed for binomial replication strategy",
        "(Delta * Sd - Cd) / (1 + r), Delta = (Cu - Cd) / (Su - Sd)"),
    row<&options::price_binomial_one_period>("options", "price_binomial_one_period", "S0, Delta, B_hat, r, tau=1.0",
        "Price option using one-period binomial replication",
        "Delta * S0 - B_hat * pow(1 + r, tau)"),
    row<&options::price_risk_neutral_one_period>("options", "price_risk_neutral_one_period",
        "S0, Su, Sd, Cu, Cd, r, tau=1.0",
        "Price option using risk-neutral valuation in one-period binomial model",
        "exp(-(r * tau)) * (p * Cu + (1 - p) * Cd), p = (exp(r * tau) - d) / (u - d), u = Su / S0, d = Sd / S0"),
    row<&options::check_put_call_parity>("options", "check_put_call_parity",
        "C, P, S, K, r, tau, D=0.0, q=nan, tol=1e-08",
        "Check if put-call parity relationship holds within tolerance",
        "|left - right| < tol, with left = P + S * exp((q - r) * tau) and right = C + K * exp(-(r * tau)) "
        "for a yield q; where q is NaN, left = P + S and right = (C + D) + K * exp(-(r * tau))"),
    row<&options::profit_call>("options", "profit_call", "ST, K, premium, r, tau",
        "Calculate profit/loss from holding a call option to expiration",
        "payoff_call(ST, K) - premium * exp(r * tau)"),

    row<&forwards::forward_price_no_div>("forwards", "forward_price_no_div", "S, r, tau",
        "Calculate forward price for an asset with no dividends",
        "S * exp(r * tau)"),
    row<&forwards::forward_price_with_div>("forwards", "forward_price_with_div", "S, D, r, tau",
        "Calculate forward price for an asset with known discrete dividend",
        "(S - D) * exp(r * tau)"),
    row<&forwards::forward_price_cont_yield>("forwards", "forward_price_cont_yield", "S, r, q, tau",
        "Calculate forward price for an asset with continuous dividend yield",
        "S * exp((r - q) * tau)"),

    row<&rates::compound_discrete>("rates", "compound_discrete", "p0, r, m, years",
        "Calculate compound interest with discrete compounding",
        "pow(r / m + 1, m * years) * p0; m is an integer array",
        "(m >= -2**31) & (m < 2**31)", m_out_of_range),
    row<&rates::compound_continuous>("rates", "compound_continuous", "p0, r, t",
        "Calculate compound interest with continuous compounding",
        "exp(r * t) * p0"),
    row<&rates::roll_forward_cont>("rates", "roll_forward_cont", "P_t, r, tau",
        "Roll a value forward in time using continuous compounding",
        "P_t * exp(r * tau)"),
    row<&rates::roll_back_cont>("rates", "roll_back_cont", "P_t, r, tau",
        "Discount a value back in time using continuous compounding",
        "P_t * exp(-(r * tau))"),
    row<&rates::nominal_to_continuous>("rates", "nominal_to_continuous", "R, m",
        "Convert nominal (discrete) interest rate to continuous compounding rate",
        "m * log(R / m + 1)"),
    row<&rates::continuous_to_nominal>("rates", "continuous_to_nominal", "r, m",
        "Convert continuous compounding rate to nominal (discrete) interest rate",
        "m * (exp(r / m) - 1)"),
};

// ---------------------------------------------------------------------------
// The public functions' fast path: plain NumPy arrays and floats (int64 parameters:
// arrays only) go straight to the ufunc, and a NumPy scalar result becomes a 0-d
// array. Anything else answers NotImplemented, and the Python front takes over.

PyObject* as_array(PyObject* result) {
    if (result != nullptr && PyArray_IsScalar(result, Generic)) {
        PyObject* array = PyArray_FromScalar(result, nullptr);
        Py_DECREF(result);
        return array;
    }
    return result;
}

PyObject* call_plain(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || !PyObject_TypeCheck(args[0], &PyUFunc_Type)) {
        PyErr_SetString(PyExc_TypeError, "call_plain(ufunc, *inputs)");
        return nullptr;
    }
    const auto* ufunc = reinterpret_cast<const PyUFuncObject*>(args[0]);
    const bool generalised = ufunc->core_enabled != 0;
    const Py_ssize_t inputs = nargs - 1;
    if (inputs != ufunc->nin - (generalised ? 1 : 0) || inputs > 15) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        PyObject* input = args[1 + i];
        const PyTypeObject* type = Py_TYPE(input);
        if (ufunc->types[i] == NPY_INT64) {  // m: an integer array; the general path names m in its refusals
            if (type != &PyArray_Type ||
                !PyArray_CanCastSafely(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(input)), NPY_INT64)) {
                Py_RETURN_NOTIMPLEMENTED;
            }
        } else if (!(type == &PyArray_Type || type == &PyFloat_Type || type == &PyDoubleArrType_Type)) {
            Py_RETURN_NOTIMPLEMENTED;
        }
    }
    PyObject* stack[16];
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        stack[i] = args[1 + i];
    }
    stack[inputs] = Py_True;  // a generalised ufunc's where mask
    PyObject* result = PyObject_Vectorcall(args[0], stack, static_cast<size_t>(inputs + (generalised ? 1 : 0)), nullptr);
    if (result == nullptr || !PyTuple_Check(result)) {
        return as_array(result);
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(result); ++k) {  // a fresh tuple: its items may be replaced
        PyObject* part = as_array(Py_NewRef(PyTuple_GET_ITEM(result, k)));
        if (part == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        Py_SETREF(PyTuple_GET_ITEM(result, k), part);
    }
    return result;
}

PyMethodDef raw_functions[] = {
    {"call_plain", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_plain)), METH_FASTCALL,
     "call_plain(ufunc, *inputs): the ufunc on plain arrays and floats, 0-d arrays for scalars; else NotImplemented."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The pool's size, for threadpoolctl: it finds this library by these two symbols.
extern "C" __attribute__((visibility("default"))) int pykoristar_get_num_threads() {
    return static_cast<int>(parallel::shared_pool().thread_count());
}

extern "C" __attribute__((visibility("default"))) int pykoristar_set_num_threads(int threads) {
    return static_cast<int>(parallel::shared_pool().set_thread_count(static_cast<unsigned>(std::max(threads, 1))));
}

PYBIND11_MODULE(_ufuncs, m) {
    m.doc() = "The ufuncs behind pykoristar_vectorized; use the functions of its submodules.";
    if (PyArray_ImportNumPyAPI() < 0 || PyUFunc_ImportUFuncAPI() < 0) {
        throw py::error_already_set();
    }
    py::list functions;
    for (const Row& row : rows) {
        py::object ufunc = row.make(row.name, row.core_dims);
        m.attr(row.name) = ufunc;
        auto text_or_none = [](const char* text) { return text ? py::object(py::str(text)) : py::none(); };
        functions.append(py::make_tuple(row.area, row.name, row.parameters, row.summary, row.formula,
                                        text_or_none(row.valid), text_or_none(row.refusal), ufunc));
    }
    m.attr("functions") = py::tuple(functions);
    if (PyModule_AddFunctions(m.ptr(), raw_functions) < 0) {
        throw py::error_already_set();
    }
    m.def("get_num_threads", &pykoristar_get_num_threads, "The threads a large call may use.");
    m.def(
        "set_serial",
        [](bool serial) {
            const bool previous = t_serial;
            t_serial = serial;
            return previous;
        },
        py::arg("serial"), "Keep this thread's loops off the pool (True) or not; return the previous setting.");
    m.def("set_num_threads", &pykoristar_set_num_threads, py::arg("threads"),
          "Set the threads a large call may use (at least 1); return the previous count.");
}
