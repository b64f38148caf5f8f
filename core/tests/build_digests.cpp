// Evaluates every core function on a fixed set of generated inputs that spans the special
// values (zeros of both signs, infinities, NaNs, subnormals, extremes) and prints one digest of
// the result bits per function (every NaN counted as one value). Builds with different compilers
// and optimisation levels must print the same digests.
#include "generated_calls.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// FNV-1a over the bytes of every result, or of the message of every std::invalid_argument.
struct Digest {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    bool dump = false;  // also print every result, to find where two builds differ
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (dump) {
            for (std::size_t i = size; i-- > 0;) std::printf("%02x", bytes[i]);
            std::printf("\n");
        }
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    // A NaN counts as one value: IEEE 754 leaves the sign and payload of a NaN result open, and
    // x86 takes them from the first operand, whichever order a compiler gives commuting operands.
    void add(double value) {
        if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
        add(&value, sizeof value);
    }
    void add(bool value) { add(&value, sizeof value); }
    void add(std::pair<double, double> pair) {
        add(pair.first);
        add(pair.second);
    }
};

template <class Call>
void record(Digest& digest, Call call) {
    try {
        digest.add(call());
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        digest.add(message.data(), message.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const char* dump = argc > 2 ? argv[2] : "";
    std::uint64_t seed = 1;  // the seeds follow the catalogue's order
    generated_calls::each_case([&](const char* name, auto function) {
        generated_calls::Stream stream{seed++};
        Digest digest;
        digest.dump = std::strcmp(name, dump) == 0;
        auto sink = [&](auto call) { record(digest, call); };
        for (long i = 0; i < inputs; ++i) function.run(stream, sink);
        std::printf("%-30s %ld %016llx\n", name, inputs, static_cast<unsigned long long>(digest.hash));
    });
}
