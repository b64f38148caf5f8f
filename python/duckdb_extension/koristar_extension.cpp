// The DuckDB extension `koristar`: every function of the catalogue as a scalar function of DuckDB,
// on DuckDB's stable C extension API, so that a query runs the core at the engine's own speed with
// no hand-off to Python.
//
// Each function is registered as _koristar_<name>, with the catalogue's parameters: DOUBLE for a
// value, DOUBLE for an integer (whole numbers; the Python front's macros pass every SQL integer type
// so, and a value outside 32 bits is refused with the core's message), DOUBLE[] for a series. The
// result is DOUBLE, BOOLEAN, or STRUCT(up DOUBLE, down DOUBLE) for the pair. A NULL argument, or a
// NULL inside a series, gives NULL and is never refused. A formula with the core's batch runs a
// whole chunk per call (the lanes give the row's bits); the others run row by row. A refusal fails
// the query with "<function>: <the core's message>". Each function with a number result also has
// _koristar_<name>_sensitivities: STRUCT(value, d_<parameter>...), its value and partials. Each of
// these has its try_ form, _koristar_try_<name>[_sensitivities], which gives NULL for a row the
// core refuses (a NULL struct for the sensitivities, as for a NULL argument).
//
// _koristar_check_types(refusal VARCHAR) is the macros' type check: they pass it, as a constant
// settled when the query is bound, "" or the message that names the function, the parameter and
// the type given; a message fails the query in the bind step. DuckDB's error() would do it when
// the row runs, and is volatile: DuckDB's TRY() refuses any expression that holds it.
//
// The names people call, with the scalar defaults and named arguments, are the Python front's
// macros over these (pykoristar_vectorized.duckdb).
#define DUCKDB_EXTENSION_NAME koristar
// The oldest C API this extension asks for: every function below is in it (a scalar function's
// bind step is stable from v1.5.6, which every DuckDB the `duckdb` extra allows has).
#define DUCKDB_EXTENSION_API_VERSION_MAJOR 1
#define DUCKDB_EXTENSION_API_VERSION_MINOR 5
#define DUCKDB_EXTENSION_API_VERSION_PATCH 6
#include "duckdb_extension.h"

DUCKDB_EXTENSION_EXTERN  // the table of DuckDB's functions, filled in by the entry point

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "ks/koristar.hpp"
#include "ks/sensitivities.hpp"

namespace {

using ks::catalogue::Function;

// One input column of a chunk, flat (DuckDB flattens a C function's inputs), read row by row.
template <typename T>
struct Column;

template <>
struct Column<double> {
    const double* values;
    std::uint64_t* validity;
    Column(duckdb_vector vector, const char*)
        : values(static_cast<const double*>(duckdb_vector_get_data(vector))),
          validity(duckdb_vector_get_validity(vector)) {}
    bool may_be_null() const { return validity != nullptr; }
    bool valid(idx_t row) const { return validity == nullptr || duckdb_validity_row_is_valid(validity, row); }
    double read(idx_t row) { return values[row]; }
};

// The compounding count, as a whole double: inside 32 bits it is the core's int, outside refused
// as the core's refusals are (std::invalid_argument).
template <>
struct Column<int> : Column<double> {
    const char* parameter;
    Column(duckdb_vector vector, const char* name) : Column<double>(vector, name), parameter(name) {}
    int read(idx_t row) {
        const double value = values[row];
        if (!ks::catalogue::fits_integer(value)) {
            throw ks::catalogue::integer_refusal(parameter);
        }
        if (value != std::trunc(value)) {
            throw std::invalid_argument(std::string(parameter) + ks::refusals::integer_not_whole);
        }
        return static_cast<int>(value);
    }
};

// A series: a LIST(DOUBLE) row, copied into a buffer that the rows of a chunk reuse. A NULL
// element makes the row NULL, as in every other front.
template <>
struct Column<const std::vector<double>&> {
    const duckdb_list_entry* entries;
    std::uint64_t* validity;
    const double* elements;
    std::uint64_t* element_validity;
    std::vector<double> buffer;
    Column(duckdb_vector vector, const char*)
        : entries(static_cast<const duckdb_list_entry*>(duckdb_vector_get_data(vector))),
          validity(duckdb_vector_get_validity(vector)) {
        duckdb_vector child = duckdb_list_vector_get_child(vector);
        elements = static_cast<const double*>(duckdb_vector_get_data(child));
        element_validity = duckdb_vector_get_validity(child);
    }
    bool may_be_null() const { return validity != nullptr || element_validity != nullptr; }
    bool valid(idx_t row) const {
        if (validity != nullptr && !duckdb_validity_row_is_valid(validity, row)) {
            return false;
        }
        if (element_validity != nullptr) {
            const duckdb_list_entry entry = entries[row];
            for (idx_t i = entry.offset; i < entry.offset + entry.length; ++i) {
                if (!duckdb_validity_row_is_valid(element_validity, i)) {
                    return false;
                }
            }
        }
        return true;
    }
    const std::vector<double>& read(idx_t row) {
        const duckdb_list_entry entry = entries[row];
        buffer.assign(elements + entry.offset, elements + entry.offset + entry.length);
        return buffer;
    }
};

// The output column of a result type R: DOUBLE or BOOLEAN, one value per row.
template <typename R>
struct Output {
    R* values;
    duckdb_vector vector;
    explicit Output(duckdb_vector output) : values(static_cast<R*>(duckdb_vector_get_data(output))), vector(output) {}
    void write(idx_t row, R value) { values[row] = value; }
    void set_null(idx_t row) {
        duckdb_vector_ensure_validity_writable(vector);
        duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
    }
};

// The pair: STRUCT(up, down); a NULL row is NULL in the struct and in both of its fields.
template <>
struct Output<std::pair<double, double>> {
    duckdb_vector vectors[3];
    double* up;
    double* down;
    explicit Output(duckdb_vector output)
        : vectors{output, duckdb_struct_vector_get_child(output, 0), duckdb_struct_vector_get_child(output, 1)},
          up(static_cast<double*>(duckdb_vector_get_data(vectors[1]))),
          down(static_cast<double*>(duckdb_vector_get_data(vectors[2]))) {}
    void write(idx_t row, std::pair<double, double> value) {
        up[row] = value.first;
        down[row] = value.second;
    }
    void set_null(idx_t row) {
        for (duckdb_vector vector : vectors) {
            duckdb_vector_ensure_validity_writable(vector);
            duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
        }
    }
};

// One row through the core: `compute` writes its result. The one place a refusal of a row is told
// apart (today the core's std::invalid_argument): a loud function lets it fail the query, a try_
// one (Coerce) makes the row NULL and goes on with the next.
template <bool Coerce, typename Out, typename Compute>
void row_or_null(Out& out, idx_t row, Compute&& compute) {
    if constexpr (Coerce) {
        try {
            compute();
        } catch (const std::invalid_argument&) {
            out.set_null(row);
        }
    } else {
        compute();
    }
}

constexpr std::size_t most_parameters = [] {
    std::size_t most = 0;
    for (const Function& function : ks::catalogue::functions) {
        most = function.parameter_count > most ? function.parameter_count : most;
    }
    return most;
}();

// A chunk of a formula with the core's batch (ks/batch.hpp), every argument a value or an integer:
// its arguments as the batch reads them, and each row's refusal, decided before anything is
// computed as row by row: an integer's range and wholeness in parameter order, then the guard. A
// NULL row is never refused, whatever its slot holds; it is computed on it, then made NULL.
struct ChunkBatch {
    idx_t rows;
    const char* inputs[most_parameters] = {};
    std::ptrdiff_t steps[most_parameters] = {};
    std::uint64_t* validity[most_parameters] = {};
    std::size_t count;
    std::vector<int> integers[most_parameters];
    std::vector<unsigned char> accepted;  // empty while no row is refused
    idx_t first_refused;
    std::string message;  // the first refused row's

    ChunkBatch(const Function& function, const ks::batch::Batch& batch, duckdb_data_chunk input)
        : rows(duckdb_data_chunk_get_size(input)), count(function.parameter_count), first_refused(rows) {
        for (std::size_t k = 0; k < count; ++k) {
            duckdb_vector vector = duckdb_data_chunk_get_vector(input, k);
            inputs[k] = static_cast<const char*>(duckdb_vector_get_data(vector));
            steps[k] = sizeof(double);
            validity[k] = duckdb_vector_get_validity(vector);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (function.parameters[k].kind == ks::catalogue::Kind::integer) {
                narrow(k, function.parameters[k].name);
            }
        }
        if (batch.guard != nullptr) {
            std::vector<unsigned char> guarded(rows);
            batch.guard(rows, inputs, steps, guarded.data(), 1);
            for (idx_t row = 0; row < rows; ++row) {
                if (guarded[row] == 0) {
                    refuse(row, batch.refusal);
                }
            }
        }
    }

    bool is_null(idx_t row) const {
        for (std::size_t k = 0; k < count; ++k) {
            if (validity[k] != nullptr && !duckdb_validity_row_is_valid(validity[k], row)) {
                return true;
            }
        }
        return false;
    }

    // Makes NULL each row that is NULL or refused (what a try_ function gives for it).
    template <typename Out>
    void null_rows(Out& out) const {
        bool any_null = !accepted.empty();
        for (std::size_t k = 0; k < count; ++k) {
            any_null = any_null || validity[k] != nullptr;
        }
        for (idx_t row = 0; any_null && row < rows; ++row) {
            if (is_null(row) || (!accepted.empty() && accepted[row] == 0)) {
                out.set_null(row);
            }
        }
    }

  private:
    // An integer column (DOUBLE here) as the core's int; 0 in a row it refuses.
    void narrow(std::size_t k, const char* parameter) {
        const auto* values = reinterpret_cast<const double*>(inputs[k]);
        integers[k].resize(rows);
        for (idx_t row = 0; row < rows; ++row) {
            const double value = values[row];
            const bool fits = ks::catalogue::fits_integer(value);
            const bool whole = fits && value == std::trunc(value);
            integers[k][row] = whole ? static_cast<int>(value) : 0;
            if (!whole) {
                refuse(row, fits ? std::string(parameter) + ks::refusals::integer_not_whole
                                 : std::string(ks::catalogue::integer_refusal(parameter).what()));
            }
        }
        inputs[k] = reinterpret_cast<const char*>(integers[k].data());
        steps[k] = sizeof(int);
    }

    // The first refusal of a row stands; a NULL row is never refused.
    void refuse(idx_t row, std::string why) {
        if (is_null(row) || (!accepted.empty() && accepted[row] == 0)) {
            return;
        }
        if (accepted.empty()) {
            accepted.assign(rows, 1);
        }
        accepted[row] = 0;
        if (row < first_refused) {
            first_refused = row;
            message = std::move(why);
        }
    }
};

template <typename Signature, Signature F>
struct Scalar;

template <typename R, typename... A, R (*F)(A...)>
struct Scalar<R (*)(A...), F> {
    template <bool Coerce>
    static void call(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
        const auto& function = *static_cast<const Function*>(duckdb_scalar_function_get_extra_info(info));
        try {
            run<Coerce>(function, input, output, std::index_sequence_for<A...>{});
        } catch (const std::invalid_argument& refusal) {  // the core's refusals, and this extension's
            duckdb_scalar_function_set_error(info, (std::string(function.name) + ": " + refusal.what()).c_str());
        } catch (const std::bad_alloc&) {
            duckdb_scalar_function_set_error(info, (std::string(function.name) + ": out of memory").c_str());
        } catch (const std::exception& error) {  // none is known; no exception may unwind into DuckDB
            duckdb_scalar_function_set_error(info, (std::string(function.name) + ": " + error.what()).c_str());
        }
    }

    template <bool Coerce, std::size_t... I>
    static void run(const Function& function, duckdb_data_chunk input, duckdb_vector output, std::index_sequence<I...>) {
        if constexpr (std::is_same_v<R, double> && ((std::is_same_v<A, double> || std::is_same_v<A, int>) && ...)) {
            static const ks::batch::Batch batch = ks::batch::find_batch(function.area, function.name);
            if (batch.formula != nullptr) {
                run_batch<Coerce>(function, batch, input, output, std::index_sequence<I...>{});
                return;
            }
        }
        const idx_t rows = duckdb_data_chunk_get_size(input);
        std::tuple<Column<A>...> columns{
            Column<A>(duckdb_data_chunk_get_vector(input, I), function.parameters[I].name)...};
        Output<R> out(output);
        const bool any_null = (std::get<I>(columns).may_be_null() || ...);
        for (idx_t row = 0; row < rows; ++row) {
            if (any_null && !(std::get<I>(columns).valid(row) && ...)) {
                out.set_null(row);
                continue;
            }
            row_or_null<Coerce>(out, row, [&] { out.write(row, F(std::get<I>(columns).read(row)...)); });
        }
    }

    // A formula with the core's batch: the whole chunk in one call (the refusals decided first).
    template <bool Coerce, std::size_t... I>
    static void run_batch(const Function& function, const ks::batch::Batch& batch, duckdb_data_chunk input,
                          duckdb_vector output, std::index_sequence<I...>) {
        ChunkBatch chunk(function, batch, input);
        if (!Coerce && chunk.first_refused < chunk.rows) {
            throw std::invalid_argument(chunk.message);
        }
        Output<R> out(output);
        batch.formula(chunk.rows, chunk.inputs, chunk.steps, reinterpret_cast<char*>(out.values), sizeof(R));
        chunk.null_rows(out);
    }
};

// The value and partials of a function (ks/sensitivities.hpp) as STRUCT(value, d_<parameter>...):
// a field per parameter that is not an integer, a series' a DOUBLE[] of the series' length. A NULL
// row is NULL in the struct and in its fields.
class PartialsOutput {
  public:
    PartialsOutput(duckdb_vector output, const Function& function) : struct_(output) {
        fields_.push_back({duckdb_struct_vector_get_child(output, 0), false});
        idx_t field = 1;
        for (std::size_t i = 0; i < function.parameter_count; ++i) {
            const ks::catalogue::Kind kind = function.parameters[i].kind;
            if (kind != ks::catalogue::Kind::integer) {
                fields_.push_back({duckdb_struct_vector_get_child(output, field++),
                                   kind == ks::catalogue::Kind::series});
            }
        }
    }

    // lengths: each series' length, in order, as the partials hold them.
    void write(idx_t row, double value, const double* partials, const std::vector<idx_t>& lengths) {
        static_cast<double*>(duckdb_vector_get_data(fields_[0].vector))[row] = value;
        std::size_t series = 0;
        for (std::size_t k = 1; k < fields_.size(); ++k) {
            if (!fields_[k].list) {
                static_cast<double*>(duckdb_vector_get_data(fields_[k].vector))[row] = *partials++;
                continue;
            }
            const idx_t length = lengths[series++];
            const idx_t offset = duckdb_list_vector_get_size(fields_[k].vector);
            if (duckdb_list_vector_reserve(fields_[k].vector, offset + length) != DuckDBSuccess) {
                throw std::bad_alloc();
            }
            duckdb_vector child = duckdb_list_vector_get_child(fields_[k].vector);
            double* elements = static_cast<double*>(duckdb_vector_get_data(child));
            for (idx_t j = 0; j < length; ++j) {
                elements[offset + j] = *partials++;
            }
            duckdb_list_vector_set_size(fields_[k].vector, offset + length);
            static_cast<duckdb_list_entry*>(duckdb_vector_get_data(fields_[k].vector))[row] = {offset,
                                                                                               length};
        }
    }

    void set_null(idx_t row) {
        duckdb_vector_ensure_validity_writable(struct_);
        duckdb_validity_set_row_invalid(duckdb_vector_get_validity(struct_), row);
        for (const Field& field : fields_) {
            duckdb_vector_ensure_validity_writable(field.vector);
            duckdb_validity_set_row_invalid(duckdb_vector_get_validity(field.vector), row);
            if (field.list) {  // an empty list under the NULL
                static_cast<duckdb_list_entry*>(duckdb_vector_get_data(field.vector))[row] = {
                    duckdb_list_vector_get_size(field.vector), 0};
            }
        }
    }

  private:
    struct Field {
        duckdb_vector vector;
        bool list;
    };
    duckdb_vector struct_;
    std::vector<Field> fields_;
};

template <typename Signature>
struct SensitivitiesOf;

template <typename... A>
struct SensitivitiesOf<double (*)(A...)> {
    template <double (*S)(A..., double*), bool Coerce>
    static void call(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
        const auto& function = *static_cast<const Function*>(duckdb_scalar_function_get_extra_info(info));
        const std::string name = std::string(Coerce ? "try_" : "") + function.name + "_sensitivities";
        try {
            run<S, Coerce>(function, input, output, std::index_sequence_for<A...>{});
        } catch (const std::invalid_argument& refusal) {
            duckdb_scalar_function_set_error(info, (name + ": " + refusal.what()).c_str());
        } catch (const std::bad_alloc&) {
            duckdb_scalar_function_set_error(info, (name + ": out of memory").c_str());
        } catch (const std::exception& error) {
            duckdb_scalar_function_set_error(info, (name + ": " + error.what()).c_str());
        }
    }

    template <double (*S)(A..., double*), bool Coerce, std::size_t... I>
    static void run(const Function& function, duckdb_data_chunk input, duckdb_vector output,
                    std::index_sequence<I...>) {
        if constexpr (((std::is_same_v<A, double> || std::is_same_v<A, int>) && ...)) {
            static const ks::batch::Batch batch = ks::batch::find_batch(function.area, function.name);
            if (batch.formula_sensitivities != nullptr) {
                run_batch<Coerce>(function, batch, input, output);
                return;
            }
        }
        const idx_t rows = duckdb_data_chunk_get_size(input);
        std::tuple<Column<A>...> columns{
            Column<A>(duckdb_data_chunk_get_vector(input, I), function.parameters[I].name)...};
        PartialsOutput out(output, function);
        const bool any_null = (std::get<I>(columns).may_be_null() || ...);
        std::vector<double> partials;
        std::vector<idx_t> lengths;
        for (idx_t row = 0; row < rows; ++row) {
            if (any_null && !(std::get<I>(columns).valid(row) && ...)) {
                out.set_null(row);
                continue;
            }
            auto call = [&](const auto&... arguments) {
                lengths.clear();
                partials.resize((count(arguments, lengths) + ... + std::size_t{0}));
                return S(arguments..., partials.data());
            };
            row_or_null<Coerce>(out, row, [&] {
                const double value = call(std::get<I>(columns).read(row)...);
                out.write(row, value, partials.data(), lengths);
            });
        }
    }

    template <typename T>
    static std::size_t count(const T& argument, std::vector<idx_t>& lengths) {
        if constexpr (std::is_same_v<T, std::vector<double>>) {
            lengths.push_back(argument.size());
        }
        return ks::sensitivities::partial_count(argument);
    }

    // A formula with the core's batch: the value and the partials of the whole chunk in one call,
    // written into the struct's fields (the refusals decided first).
    template <bool Coerce>
    static void run_batch(const Function& function, const ks::batch::Batch& batch, duckdb_data_chunk input,
                          duckdb_vector output) {
        ChunkBatch chunk(function, batch, input);
        if (!Coerce && chunk.first_refused < chunk.rows) {
            throw std::invalid_argument(chunk.message);
        }
        char* outs[most_parameters + 1];
        std::ptrdiff_t out_steps[most_parameters + 1];
        idx_t fields = 1;
        for (std::size_t k = 0; k < function.parameter_count; ++k) {
            fields += function.parameters[k].kind != ks::catalogue::Kind::integer;
        }
        for (idx_t field = 0; field < fields; ++field) {
            outs[field] = static_cast<char*>(duckdb_vector_get_data(duckdb_struct_vector_get_child(output, field)));
            out_steps[field] = sizeof(double);
        }
        batch.formula_sensitivities(chunk.rows, chunk.inputs, chunk.steps, outs, out_steps);
        PartialsOutput out(output, function);
        chunk.null_rows(out);
    }
};

using Call = void (*)(duckdb_function_info, duckdb_data_chunk, duckdb_vector);

// The DuckDB function of each row of the catalogue, in its order: [0] loud, [1] its try_ form.
constexpr Call calls[][2] = {
#define KS_FUNCTION(area, name, ...)                                               \
    {&Scalar<decltype(&ks::area::name), &ks::area::name>::call<false>,            \
     &Scalar<decltype(&ks::area::name), &ks::area::name>::call<true>},
#include "ks/catalogue.def"
};
static_assert(std::size(calls) == std::size(ks::catalogue::functions));

// The DuckDB function of each row's sensitivities (nullptr where the result is no number), in its
// order, loud and try_ as above.
constexpr Call sensitivities_calls[][2] = {
#define KS_SENSITIVITIES_value(area, name)                                                                 \
    {&SensitivitiesOf<decltype(&ks::area::name)>::call<&ks::sensitivities::area::name, false>,            \
     &SensitivitiesOf<decltype(&ks::area::name)>::call<&ks::sensitivities::area::name, true>},
#define KS_SENSITIVITIES_pair(area, name) {nullptr, nullptr},
#define KS_SENSITIVITIES_boolean(area, name) {nullptr, nullptr},
#define KS_FUNCTION(area, name, result, ...) KS_SENSITIVITIES_##result(area, name)
#include "ks/catalogue.def"
#undef KS_SENSITIVITIES_value
#undef KS_SENSITIVITIES_pair
#undef KS_SENSITIVITIES_boolean
};

// _koristar_check_types: the bind step refuses a query whose constant `refusal` holds a message;
// a refusal that is not constant when bound (none that the macros make) is read row by row.
void bind_check_types(duckdb_bind_info info) {
    duckdb_client_context context = nullptr;
    duckdb_scalar_function_get_client_context(info, &context);
    duckdb_expression argument = duckdb_scalar_function_bind_get_argument(info, 0);
    std::string refusal;
    bool settled = false;
    if (duckdb_expression_is_foldable(argument)) {
        duckdb_value value = nullptr;
        duckdb_error_data error = duckdb_expression_fold(context, argument, &value);
        if (error == nullptr || !duckdb_error_data_has_error(error)) {
            settled = true;
            if (value != nullptr && !duckdb_is_null_value(value)) {
                char* text = duckdb_get_varchar(value);
                refusal = text;
                duckdb_free(text);
            }
        }
        if (error != nullptr) {
            duckdb_destroy_error_data(&error);
        }
        if (value != nullptr) {
            duckdb_destroy_value(&value);
        }
    }
    duckdb_destroy_expression(&argument);
    duckdb_destroy_client_context(&context);
    if (settled && !refusal.empty()) {
        duckdb_scalar_function_bind_set_error(info, refusal.c_str());
    }
}

void check_types(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) {
    const idx_t rows = duckdb_data_chunk_get_size(input);
    duckdb_vector refusals = duckdb_data_chunk_get_vector(input, 0);
    const auto* strings = static_cast<const duckdb_string_t*>(duckdb_vector_get_data(refusals));
    std::uint64_t* validity = duckdb_vector_get_validity(refusals);
    bool* accepted = static_cast<bool*>(duckdb_vector_get_data(output));
    for (idx_t row = 0; row < rows; ++row) {
        if (validity == nullptr || duckdb_validity_row_is_valid(validity, row)) {
            duckdb_string_t text = strings[row];
            const std::uint32_t length = duckdb_string_t_length(text);
            if (length != 0) {
                duckdb_scalar_function_set_error(info, std::string(duckdb_string_t_data(&text), length).c_str());
                return;
            }
        }
        accepted[row] = true;
    }
}


// The logical types, made once for the registration and destroyed after it.
struct Types {
    duckdb_logical_type number = duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE);
    duckdb_logical_type boolean = duckdb_create_logical_type(DUCKDB_TYPE_BOOLEAN);
    duckdb_logical_type series = duckdb_create_list_type(number);
    duckdb_logical_type pair = make_pair();
    Types() = default;
    Types(const Types&) = delete;
    Types& operator=(const Types&) = delete;
    ~Types() {
        for (duckdb_logical_type* type : {&number, &boolean, &series, &pair}) {
            duckdb_destroy_logical_type(type);
        }
    }
    duckdb_logical_type make_pair() {
        duckdb_logical_type members[] = {number, number};
        const char* names[] = {"up", "down"};
        return duckdb_create_struct_type(members, names, 2);
    }
    duckdb_logical_type of(ks::catalogue::Kind kind) const { return kind == ks::catalogue::Kind::series ? series : number; }
    duckdb_logical_type of(ks::catalogue::Result result) const {
        switch (result) {
            case ks::catalogue::Result::boolean:
                return boolean;
            case ks::catalogue::Result::pair:
                return pair;
            default:
                return number;
        }
    }
};

// STRUCT(value DOUBLE, d_<parameter> DOUBLE or DOUBLE[], ...) of a function's sensitivities.
duckdb_logical_type sensitivities_type(const Types& types, const Function& function) {
    std::vector<duckdb_logical_type> members{types.number};
    std::vector<std::string> names{"value"};
    for (std::size_t i = 0; i < function.parameter_count; ++i) {
        const ks::catalogue::Parameter& parameter = function.parameters[i];
        if (parameter.kind != ks::catalogue::Kind::integer) {
            members.push_back(types.of(parameter.kind));
            names.push_back(std::string("d_") + parameter.name);
        }
    }
    std::vector<const char*> spelled;
    for (const std::string& name : names) {
        spelled.push_back(name.c_str());
    }
    return duckdb_create_struct_type(members.data(), spelled.data(), members.size());
}

// Registers _koristar_<name>, or with `sensitivities` _koristar_<name>_sensitivities; with `coerce`
// their try_ form, _koristar_try_<name>[_sensitivities].
bool register_function(duckdb_connection connection, const Types& types, const Function& function,
                       Call call, bool sensitivities, bool coerce) {
    duckdb_scalar_function scalar = duckdb_create_scalar_function();
    const std::string name = std::string(coerce ? "_koristar_try_" : "_koristar_") + function.name +
                             (sensitivities ? "_sensitivities" : "");
    duckdb_scalar_function_set_name(scalar, name.c_str());
    for (std::size_t i = 0; i < function.parameter_count; ++i) {
        duckdb_scalar_function_add_parameter(scalar, types.of(function.parameters[i].kind));
    }
    if (sensitivities) {
        duckdb_logical_type result = sensitivities_type(types, function);
        duckdb_scalar_function_set_return_type(scalar, result);
        duckdb_destroy_logical_type(&result);
    } else {
        duckdb_scalar_function_set_return_type(scalar, types.of(function.result));
    }
    // The row of the catalogue lives as long as the process: nothing to free.
    duckdb_scalar_function_set_extra_info(scalar, const_cast<Function*>(&function), nullptr);
    duckdb_scalar_function_set_function(scalar, call);
    const bool registered = duckdb_register_scalar_function(connection, scalar) == DuckDBSuccess;
    duckdb_destroy_scalar_function(&scalar);
    return registered;
}

bool register_check_types(duckdb_connection connection, const Types& types) {
    duckdb_scalar_function scalar = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(scalar, "_koristar_check_types");
    duckdb_logical_type varchar = duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    duckdb_scalar_function_add_parameter(scalar, varchar);
    duckdb_destroy_logical_type(&varchar);
    duckdb_scalar_function_set_return_type(scalar, types.boolean);
    duckdb_scalar_function_set_special_handling(scalar);  // a NULL refusal is no refusal: the call sees it
    duckdb_scalar_function_set_bind(scalar, bind_check_types);
    duckdb_scalar_function_set_function(scalar, check_types);
    const bool registered = duckdb_register_scalar_function(connection, scalar) == DuckDBSuccess;
    duckdb_destroy_scalar_function(&scalar);
    return registered;
}

}  // namespace

// DuckDB's macro defines the table of its functions as `= {0}`, which Clang's -Wextra questions.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
DUCKDB_EXTENSION_ENTRYPOINT(duckdb_connection connection, duckdb_extension_info info, duckdb_extension_access* access) {
    const Types types;
    if (!register_check_types(connection, types)) {
        access->set_error(info, "koristar: could not register _koristar_check_types");
        return false;
    }
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        const Function& function = ks::catalogue::functions[i];
        bool registered = true;
        for (const bool coerce : {false, true}) {
            registered = registered && register_function(connection, types, function, calls[i][coerce], false, coerce) &&
                         (sensitivities_calls[i][coerce] == nullptr ||
                          register_function(connection, types, function, sensitivities_calls[i][coerce], true, coerce));
        }
        if (!registered) {
            const std::string error = std::string("koristar: could not register _koristar_") + function.name;
            access->set_error(info, error.c_str());
            return false;
        }
    }
    return true;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
