// One worked example per area of the koristar core, called from plain C++.
#include <ks/equity.hpp>
#include <ks/forwards.hpp>
#include <ks/options.hpp>
#include <ks/rates.hpp>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

// Exit status 0 is reached only through the catch below: the last call has to be refused, and
// returning from it normally leads to 1. A refusal in an earlier call is not caught and ends the
// program.
int main() {
    const std::vector<double> prices{10.0, 20.0, 30.0};
    std::printf("%-52s= %.6f\n", "equity    index_price_weighted({10, 20, 30}, 3)",
                ks::equity::index_price_weighted(prices, 3.0));
    std::printf("%-52s= %.6f\n", "equity    ddm_gordon_growth(2, 0.1, 0.05)",
                ks::equity::ddm_gordon_growth(2.0, 0.1, 0.05));

    // Struck at 100, end prices of 120 and 90 pay 20 and 0; the pair feeds the one-period price
    // below.
    const auto [up, down] = ks::options::payoff_binomial_call(120.0, 90.0, 100.0);
    const double price = ks::options::price_risk_neutral_one_period(100.0, 120.0, 90.0, up, down, 0.05, 1.0);
    std::printf("%-52s= (%.1f, %.1f)\n", "options   payoff pair (120, 90) struck at 100", up, down);
    std::printf("%-52s= %.10f\n", "options   risk-neutral price", price);
    // At a zero rate nothing is discounted, so with the dividend parity compares 3 - 5 with 100 -
    // 2 - 100, both -2.
    const bool parity = ks::options::check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, 2.0,
                                                           std::numeric_limits<double>::quiet_NaN(), 1e-8);
    std::printf("%-52s= %s\n", "options   put-call parity with a dividend of 2", parity ? "holds" : "fails");

    std::printf("%-52s= %.7f\n", "forwards  forward_price_cont_yield(100, 0.05, 0.02, 1)",
                ks::forwards::forward_price_cont_yield(100.0, 0.05, 0.02, 1.0));

    std::printf("%-52s= %.7f\n", "rates     compound_discrete(100, 0.05, 12, 2)",
                ks::rates::compound_discrete(100.0, 0.05, 12, 2.0));
    std::printf("%-52s= %.11f\n", "rates     nominal_to_continuous(0.05, 12)",
                ks::rates::nominal_to_continuous(0.05, 12.0));

    try {
        // Called for its refusal alone, so the result is dropped.
        ks::equity::cost_of_equity(2.0, 55.0, 0.0);
    } catch (const std::invalid_argument& error) {
        std::printf("%-52s: %s\n", "equity    cost_of_equity(2, 55, 0) throws", error.what());
        return 0;
    }
    return 1;
}
