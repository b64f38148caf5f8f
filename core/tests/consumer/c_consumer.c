/* A C99 program against the installed package's C entry points: a result, a refusal with the
 * core's message, a series and a pair. Prints what it gets; exits 1 on any surprise. */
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
    return failures != 0;
}
