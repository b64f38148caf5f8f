/* A C99 program against the installed package's C entry points: a result, a refusal with the
 * core's message, a series, a pair, and calls over arrays (one refused at an index). Prints what
 * it gets; exits 1 on any surprise. */
#include <ks/c_api.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    double value = 0.0, up = 0.0, down = 0.0;
    const char *refusal = NULL;
    const double prices[] = {10.0, 20.0, 30.0};
    int failures = 0;

    failures += ks_forwards_forward_price_no_div(100.0, 0.05, 1.0, &value, &refusal) != KS_OK;
    printf("forward_price_no_div(100, 0.05, 1) = %.17g\n", value);
    failures += ks_equity_ddm_gordon_growth(2.0, 0.05, 0.06, &value, &refusal) != KS_REFUSED;
    failures += strcmp(refusal, "g must be less than r") != 0;
    printf("ddm_gordon_growth(2, 0.05, 0.06) refused: %s\n", refusal);
    failures += ks_equity_index_price_weighted(prices, 3, 3.0, &value, NULL) != KS_OK || value != 20.0;
    failures += ks_options_payoff_binomial_call(120.0, 80.0, 100.0, &up, &down, NULL) != KS_OK;
    printf("index_price_weighted = %g, payoff_binomial_call = (%g, %g)\n", value, up, down);

    /* Three spot prices at one rate and term (a stride of 0 broadcasts them), into every other
     * element of forwards[]; then three Gordon values, the second refused: nothing written. */
    {
        const double spots[] = {90.0, 100.0, 110.0}, rate = 0.05, term = 1.0;
        const double dividends[] = {2.0, 2.0, 2.0}, rates[] = {0.05, 0.05, 0.05}, growths[] = {0.01, 0.06, 0.02};
        double forwards[6] = {0.0, -1.0, 0.0, -1.0, 0.0, -1.0};
        size_t refused_index = 0;
        failures += ks_forwards_forward_price_no_div_array(3, spots, 1, &rate, 0, &term, 0, forwards, 2,
                                                           &refused_index, &refusal) != KS_OK;
        failures += ks_forwards_forward_price_no_div(100.0, 0.05, 1.0, &value, NULL) != KS_OK || forwards[2] != value;
        printf("forward_price_no_div_array = %.17g %.17g %.17g\n", forwards[0], forwards[2], forwards[4]);
        failures += ks_equity_ddm_gordon_growth_array(3, dividends, 1, rates, 1, growths, 1, forwards, 1,
                                                      &refused_index, &refusal) != KS_REFUSED;
        failures += refused_index != 1 || strcmp(refusal, "g must be less than r") != 0 || forwards[1] != -1.0;
        printf("ddm_gordon_growth_array refused element %zu: %s\n", refused_index, refusal);
    }
    return failures != 0;
}
