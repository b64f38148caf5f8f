/* The C entry points, one per function of the catalogue, in its order: what ks/c_api.h
 * declares (include that; it says what they do). No preprocessor line here, so that cffi's
 * cdef() can read this file as it stands. Written from ks/catalogue.def by
 * python/generate_fronts.py (make regenerate): do not edit. */

enum { KS_OK = 0, KS_REFUSED = 1, KS_OUT_OF_MEMORY = 2, KS_INTERNAL_ERROR = 3, KS_NULL_POINTER = 4 };

int ks_equity_market_cap(double shares_outstanding, double price, double *result, const char **refusal);
int ks_equity_ownership_fraction(double shares_owned, double shares_outstanding, double *result,
                                 const char **refusal);
int ks_equity_return_simple(double Pt, double Pt_prev, double *result, const char **refusal);
int ks_equity_index_price_weighted(const double *prices, size_t prices_length, double D, double *result,
                                   const char **refusal);
int ks_equity_index_cap_weighted(double prev_index, const double *caps_now, size_t caps_now_length,
                                 const double *caps_prev, size_t caps_prev_length, double J, double *result,
                                 const char **refusal);
int ks_equity_index_value_line_geo(double prev_index, const double *prices_now, size_t prices_now_length,
                                   const double *prices_prev, size_t prices_prev_length, double *result,
                                   const char **refusal);
int ks_equity_index_value_line_arith(double prev_index, const double *prices_now, size_t prices_now_length,
                                     const double *prices_prev, size_t prices_prev_length, double *result,
                                     const char **refusal);
int ks_equity_profit_simple(double S0, double ST, double r, double tau, double *result, const char **refusal);
int ks_equity_profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0,
                                double *result, const char **refusal);
int ks_equity_ddm_single_period(double D1, double S1, double r, double *result, const char **refusal);
int ks_equity_ddm_multi_period(const double *dividends, size_t dividends_length, double ST, double r,
                               double *result, const char **refusal);
int ks_equity_ddm_infinite(const double *dividends, size_t dividends_length, double r, double *result,
                           const char **refusal);
int ks_equity_cost_of_equity(double D1, double S1, double S0, double *result, const char **refusal);
int ks_equity_ddm_gordon_growth(double D1, double r, double g, double *result, const char **refusal);
int ks_options_payoff_call(double ST, double K, double *result, const char **refusal);
int ks_options_payoff_put(double ST, double K, double *result, const char **refusal);
int ks_options_payoff_asian_call(double average_price, double K, double *result, const char **refusal);
int ks_options_payoff_binomial_call(double Su, double Sd, double K, double *up, double *down,
                                    const char **refusal);
int ks_options_hedge_ratio_binomial(double Cu, double Cd, double Su, double Sd, double *result,
                                    const char **refusal);
int ks_options_loan_binomial(double Cu, double Cd, double Su, double Sd, double r, double *result,
                             const char **refusal);
int ks_options_price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau,
                                         double *result, const char **refusal);
int ks_options_price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                             double tau, double *result, const char **refusal);
int ks_options_check_put_call_parity(double C, double P, double S, double K, double r, double tau, double D,
                                     double q, double tol, int *result, const char **refusal);
int ks_options_profit_call(double ST, double K, double premium, double r, double tau, double *result,
                           const char **refusal);
int ks_forwards_forward_price_no_div(double S, double r, double tau, double *result, const char **refusal);
int ks_forwards_forward_price_with_div(double S, double D, double r, double tau, double *result,
                                       const char **refusal);
int ks_forwards_forward_price_cont_yield(double S, double r, double q, double tau, double *result,
                                         const char **refusal);
int ks_rates_compound_discrete(double p0, double r, int m, double years, double *result,
                               const char **refusal);
int ks_rates_compound_continuous(double p0, double r, double t, double *result, const char **refusal);
int ks_rates_roll_forward_cont(double P_t, double r, double tau, double *result, const char **refusal);
int ks_rates_roll_back_cont(double P_t, double r, double tau, double *result, const char **refusal);
int ks_rates_nominal_to_continuous(double R, double m, double *result, const char **refusal);
int ks_rates_continuous_to_nominal(double r, double m, double *result, const char **refusal);

/* The sensitivities: the value, then the partials in parameter order (ks/c_api.h). */
int ks_equity_market_cap_sensitivities(double shares_outstanding, double price, double *value,
                                       double *partials, const char **refusal);
int ks_equity_ownership_fraction_sensitivities(double shares_owned, double shares_outstanding, double *value,
                                               double *partials, const char **refusal);
int ks_equity_return_simple_sensitivities(double Pt, double Pt_prev, double *value, double *partials,
                                          const char **refusal);
int ks_equity_index_price_weighted_sensitivities(const double *prices, size_t prices_length, double D,
                                                 double *value, double *partials, const char **refusal);
int ks_equity_index_cap_weighted_sensitivities(double prev_index,
                                               const double *caps_now, size_t caps_now_length,
                                               const double *caps_prev, size_t caps_prev_length, double J,
                                               double *value, double *partials, const char **refusal);
int ks_equity_index_value_line_geo_sensitivities(double prev_index,
                                                 const double *prices_now, size_t prices_now_length,
                                                 const double *prices_prev, size_t prices_prev_length,
                                                 double *value, double *partials, const char **refusal);
int ks_equity_index_value_line_arith_sensitivities(double prev_index,
                                                   const double *prices_now, size_t prices_now_length,
                                                   const double *prices_prev, size_t prices_prev_length,
                                                   double *value, double *partials, const char **refusal);
int ks_equity_profit_simple_sensitivities(double S0, double ST, double r, double tau, double *value,
                                          double *partials, const char **refusal);
int ks_equity_profit_with_costs_sensitivities(double S0, double ST, double r, double tau, double D_tau,
                                              double C0, double *value, double *partials,
                                              const char **refusal);
int ks_equity_ddm_single_period_sensitivities(double D1, double S1, double r, double *value, double *partials,
                                              const char **refusal);
int ks_equity_ddm_multi_period_sensitivities(const double *dividends, size_t dividends_length, double ST,
                                             double r, double *value, double *partials, const char **refusal);
int ks_equity_ddm_infinite_sensitivities(const double *dividends, size_t dividends_length, double r,
                                         double *value, double *partials, const char **refusal);
int ks_equity_cost_of_equity_sensitivities(double D1, double S1, double S0, double *value, double *partials,
                                           const char **refusal);
int ks_equity_ddm_gordon_growth_sensitivities(double D1, double r, double g, double *value, double *partials,
                                              const char **refusal);
int ks_options_payoff_call_sensitivities(double ST, double K, double *value, double *partials,
                                         const char **refusal);
int ks_options_payoff_put_sensitivities(double ST, double K, double *value, double *partials,
                                        const char **refusal);
int ks_options_payoff_asian_call_sensitivities(double average_price, double K, double *value,
                                               double *partials, const char **refusal);
int ks_options_hedge_ratio_binomial_sensitivities(double Cu, double Cd, double Su, double Sd, double *value,
                                                  double *partials, const char **refusal);
int ks_options_loan_binomial_sensitivities(double Cu, double Cd, double Su, double Sd, double r,
                                           double *value, double *partials, const char **refusal);
int ks_options_price_binomial_one_period_sensitivities(double S0, double Delta, double B_hat, double r,
                                                       double tau, double *value, double *partials,
                                                       const char **refusal);
int ks_options_price_risk_neutral_one_period_sensitivities(double S0, double Su, double Sd, double Cu,
                                                           double Cd, double r, double tau, double *value,
                                                           double *partials, const char **refusal);
int ks_options_profit_call_sensitivities(double ST, double K, double premium, double r, double tau,
                                         double *value, double *partials, const char **refusal);
int ks_forwards_forward_price_no_div_sensitivities(double S, double r, double tau, double *value,
                                                   double *partials, const char **refusal);
int ks_forwards_forward_price_with_div_sensitivities(double S, double D, double r, double tau, double *value,
                                                     double *partials, const char **refusal);
int ks_forwards_forward_price_cont_yield_sensitivities(double S, double r, double q, double tau,
                                                       double *value, double *partials, const char **refusal);
int ks_rates_compound_discrete_sensitivities(double p0, double r, int m, double years, double *value,
                                             double *partials, const char **refusal);
int ks_rates_compound_continuous_sensitivities(double p0, double r, double t, double *value, double *partials,
                                               const char **refusal);
int ks_rates_roll_forward_cont_sensitivities(double P_t, double r, double tau, double *value,
                                             double *partials, const char **refusal);
int ks_rates_roll_back_cont_sensitivities(double P_t, double r, double tau, double *value, double *partials,
                                          const char **refusal);
int ks_rates_nominal_to_continuous_sensitivities(double R, double m, double *value, double *partials,
                                                 const char **refusal);
int ks_rates_continuous_to_nominal_sensitivities(double r, double m, double *value, double *partials,
                                                 const char **refusal);

/* Many elements in one call: each input and output an array with its stride in elements, the
 * first refused element's index (ks/c_api.h). */
int ks_equity_market_cap_array(size_t n,
                               const double *shares_outstanding, ptrdiff_t shares_outstanding_stride,
                               const double *price, ptrdiff_t price_stride, double *result,
                               ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_ownership_fraction_array(size_t n, const double *shares_owned, ptrdiff_t shares_owned_stride,
                                       const double *shares_outstanding, ptrdiff_t shares_outstanding_stride,
                                       double *result, ptrdiff_t result_stride, size_t *refused_index,
                                       const char **refusal);
int ks_equity_return_simple_array(size_t n, const double *Pt, ptrdiff_t Pt_stride,
                                  const double *Pt_prev, ptrdiff_t Pt_prev_stride, double *result,
                                  ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_profit_simple_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                  const double *ST, ptrdiff_t ST_stride, const double *r, ptrdiff_t r_stride,
                                  const double *tau, ptrdiff_t tau_stride, double *result,
                                  ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_profit_with_costs_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                      const double *ST, ptrdiff_t ST_stride,
                                      const double *r, ptrdiff_t r_stride,
                                      const double *tau, ptrdiff_t tau_stride,
                                      const double *D_tau, ptrdiff_t D_tau_stride,
                                      const double *C0, ptrdiff_t C0_stride, double *result,
                                      ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_ddm_single_period_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                      const double *S1, ptrdiff_t S1_stride,
                                      const double *r, ptrdiff_t r_stride, double *result,
                                      ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_cost_of_equity_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                   const double *S1, ptrdiff_t S1_stride,
                                   const double *S0, ptrdiff_t S0_stride, double *result,
                                   ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_equity_ddm_gordon_growth_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                      const double *r, ptrdiff_t r_stride,
                                      const double *g, ptrdiff_t g_stride, double *result,
                                      ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_options_payoff_call_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                 const double *K, ptrdiff_t K_stride, double *result, ptrdiff_t result_stride,
                                 size_t *refused_index, const char **refusal);
int ks_options_payoff_put_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                const double *K, ptrdiff_t K_stride, double *result, ptrdiff_t result_stride,
                                size_t *refused_index, const char **refusal);
int ks_options_payoff_asian_call_array(size_t n, const double *average_price, ptrdiff_t average_price_stride,
                                       const double *K, ptrdiff_t K_stride, double *result,
                                       ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_options_hedge_ratio_binomial_array(size_t n, const double *Cu, ptrdiff_t Cu_stride,
                                          const double *Cd, ptrdiff_t Cd_stride,
                                          const double *Su, ptrdiff_t Su_stride,
                                          const double *Sd, ptrdiff_t Sd_stride, double *result,
                                          ptrdiff_t result_stride, size_t *refused_index,
                                          const char **refusal);
int ks_options_loan_binomial_array(size_t n, const double *Cu, ptrdiff_t Cu_stride,
                                   const double *Cd, ptrdiff_t Cd_stride,
                                   const double *Su, ptrdiff_t Su_stride,
                                   const double *Sd, ptrdiff_t Sd_stride, const double *r, ptrdiff_t r_stride,
                                   double *result, ptrdiff_t result_stride, size_t *refused_index,
                                   const char **refusal);
int ks_options_price_binomial_one_period_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                               const double *Delta, ptrdiff_t Delta_stride,
                                               const double *B_hat, ptrdiff_t B_hat_stride,
                                               const double *r, ptrdiff_t r_stride,
                                               const double *tau, ptrdiff_t tau_stride, double *result,
                                               ptrdiff_t result_stride, size_t *refused_index,
                                               const char **refusal);
int ks_options_price_risk_neutral_one_period_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                                   const double *Su, ptrdiff_t Su_stride,
                                                   const double *Sd, ptrdiff_t Sd_stride,
                                                   const double *Cu, ptrdiff_t Cu_stride,
                                                   const double *Cd, ptrdiff_t Cd_stride,
                                                   const double *r, ptrdiff_t r_stride,
                                                   const double *tau, ptrdiff_t tau_stride, double *result,
                                                   ptrdiff_t result_stride, size_t *refused_index,
                                                   const char **refusal);
int ks_options_profit_call_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                 const double *K, ptrdiff_t K_stride,
                                 const double *premium, ptrdiff_t premium_stride,
                                 const double *r, ptrdiff_t r_stride, const double *tau, ptrdiff_t tau_stride,
                                 double *result, ptrdiff_t result_stride, size_t *refused_index,
                                 const char **refusal);
int ks_forwards_forward_price_no_div_array(size_t n, const double *S, ptrdiff_t S_stride,
                                           const double *r, ptrdiff_t r_stride,
                                           const double *tau, ptrdiff_t tau_stride, double *result,
                                           ptrdiff_t result_stride, size_t *refused_index,
                                           const char **refusal);
int ks_forwards_forward_price_with_div_array(size_t n, const double *S, ptrdiff_t S_stride,
                                             const double *D, ptrdiff_t D_stride,
                                             const double *r, ptrdiff_t r_stride,
                                             const double *tau, ptrdiff_t tau_stride, double *result,
                                             ptrdiff_t result_stride, size_t *refused_index,
                                             const char **refusal);
int ks_forwards_forward_price_cont_yield_array(size_t n, const double *S, ptrdiff_t S_stride,
                                               const double *r, ptrdiff_t r_stride,
                                               const double *q, ptrdiff_t q_stride,
                                               const double *tau, ptrdiff_t tau_stride, double *result,
                                               ptrdiff_t result_stride, size_t *refused_index,
                                               const char **refusal);
int ks_rates_compound_discrete_array(size_t n, const double *p0, ptrdiff_t p0_stride,
                                     const double *r, ptrdiff_t r_stride, const int *m, ptrdiff_t m_stride,
                                     const double *years, ptrdiff_t years_stride, double *result,
                                     ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_rates_compound_continuous_array(size_t n, const double *p0, ptrdiff_t p0_stride,
                                       const double *r, ptrdiff_t r_stride,
                                       const double *t, ptrdiff_t t_stride, double *result,
                                       ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_rates_roll_forward_cont_array(size_t n, const double *P_t, ptrdiff_t P_t_stride,
                                     const double *r, ptrdiff_t r_stride,
                                     const double *tau, ptrdiff_t tau_stride, double *result,
                                     ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_rates_roll_back_cont_array(size_t n, const double *P_t, ptrdiff_t P_t_stride,
                                  const double *r, ptrdiff_t r_stride,
                                  const double *tau, ptrdiff_t tau_stride, double *result,
                                  ptrdiff_t result_stride, size_t *refused_index, const char **refusal);
int ks_rates_nominal_to_continuous_array(size_t n, const double *R, ptrdiff_t R_stride,
                                         const double *m, ptrdiff_t m_stride, double *result,
                                         ptrdiff_t result_stride, size_t *refused_index,
                                         const char **refusal);
int ks_rates_continuous_to_nominal_array(size_t n, const double *r, ptrdiff_t r_stride,
                                         const double *m, ptrdiff_t m_stride, double *result,
                                         ptrdiff_t result_stride, size_t *refused_index,
                                         const char **refusal);
int ks_equity_market_cap_sensitivities_array(size_t n,
                                             const double *shares_outstanding, ptrdiff_t shares_outstanding_stride,
                                             const double *price, ptrdiff_t price_stride, double *value,
                                             ptrdiff_t value_stride, double *const *partials,
                                             const ptrdiff_t *partial_strides, size_t *refused_index,
                                             const char **refusal);
int ks_equity_ownership_fraction_sensitivities_array(size_t n,
                                                     const double *shares_owned, ptrdiff_t shares_owned_stride,
                                                     const double *shares_outstanding, ptrdiff_t shares_outstanding_stride,
                                                     double *value, ptrdiff_t value_stride,
                                                     double *const *partials,
                                                     const ptrdiff_t *partial_strides, size_t *refused_index,
                                                     const char **refusal);
int ks_equity_return_simple_sensitivities_array(size_t n, const double *Pt, ptrdiff_t Pt_stride,
                                                const double *Pt_prev, ptrdiff_t Pt_prev_stride,
                                                double *value, ptrdiff_t value_stride,
                                                double *const *partials, const ptrdiff_t *partial_strides,
                                                size_t *refused_index, const char **refusal);
int ks_equity_profit_simple_sensitivities_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                                const double *ST, ptrdiff_t ST_stride,
                                                const double *r, ptrdiff_t r_stride,
                                                const double *tau, ptrdiff_t tau_stride, double *value,
                                                ptrdiff_t value_stride, double *const *partials,
                                                const ptrdiff_t *partial_strides, size_t *refused_index,
                                                const char **refusal);
int ks_equity_profit_with_costs_sensitivities_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                                    const double *ST, ptrdiff_t ST_stride,
                                                    const double *r, ptrdiff_t r_stride,
                                                    const double *tau, ptrdiff_t tau_stride,
                                                    const double *D_tau, ptrdiff_t D_tau_stride,
                                                    const double *C0, ptrdiff_t C0_stride, double *value,
                                                    ptrdiff_t value_stride, double *const *partials,
                                                    const ptrdiff_t *partial_strides, size_t *refused_index,
                                                    const char **refusal);
int ks_equity_ddm_single_period_sensitivities_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                                    const double *S1, ptrdiff_t S1_stride,
                                                    const double *r, ptrdiff_t r_stride, double *value,
                                                    ptrdiff_t value_stride, double *const *partials,
                                                    const ptrdiff_t *partial_strides, size_t *refused_index,
                                                    const char **refusal);
int ks_equity_cost_of_equity_sensitivities_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                                 const double *S1, ptrdiff_t S1_stride,
                                                 const double *S0, ptrdiff_t S0_stride, double *value,
                                                 ptrdiff_t value_stride, double *const *partials,
                                                 const ptrdiff_t *partial_strides, size_t *refused_index,
                                                 const char **refusal);
int ks_equity_ddm_gordon_growth_sensitivities_array(size_t n, const double *D1, ptrdiff_t D1_stride,
                                                    const double *r, ptrdiff_t r_stride,
                                                    const double *g, ptrdiff_t g_stride, double *value,
                                                    ptrdiff_t value_stride, double *const *partials,
                                                    const ptrdiff_t *partial_strides, size_t *refused_index,
                                                    const char **refusal);
int ks_options_payoff_call_sensitivities_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                               const double *K, ptrdiff_t K_stride, double *value,
                                               ptrdiff_t value_stride, double *const *partials,
                                               const ptrdiff_t *partial_strides, size_t *refused_index,
                                               const char **refusal);
int ks_options_payoff_put_sensitivities_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                              const double *K, ptrdiff_t K_stride, double *value,
                                              ptrdiff_t value_stride, double *const *partials,
                                              const ptrdiff_t *partial_strides, size_t *refused_index,
                                              const char **refusal);
int ks_options_payoff_asian_call_sensitivities_array(size_t n,
                                                     const double *average_price, ptrdiff_t average_price_stride,
                                                     const double *K, ptrdiff_t K_stride, double *value,
                                                     ptrdiff_t value_stride, double *const *partials,
                                                     const ptrdiff_t *partial_strides, size_t *refused_index,
                                                     const char **refusal);
int ks_options_hedge_ratio_binomial_sensitivities_array(size_t n, const double *Cu, ptrdiff_t Cu_stride,
                                                        const double *Cd, ptrdiff_t Cd_stride,
                                                        const double *Su, ptrdiff_t Su_stride,
                                                        const double *Sd, ptrdiff_t Sd_stride, double *value,
                                                        ptrdiff_t value_stride, double *const *partials,
                                                        const ptrdiff_t *partial_strides,
                                                        size_t *refused_index, const char **refusal);
int ks_options_loan_binomial_sensitivities_array(size_t n, const double *Cu, ptrdiff_t Cu_stride,
                                                 const double *Cd, ptrdiff_t Cd_stride,
                                                 const double *Su, ptrdiff_t Su_stride,
                                                 const double *Sd, ptrdiff_t Sd_stride,
                                                 const double *r, ptrdiff_t r_stride, double *value,
                                                 ptrdiff_t value_stride, double *const *partials,
                                                 const ptrdiff_t *partial_strides, size_t *refused_index,
                                                 const char **refusal);
int ks_options_price_binomial_one_period_sensitivities_array(size_t n, const double *S0, ptrdiff_t S0_stride,
                                                             const double *Delta, ptrdiff_t Delta_stride,
                                                             const double *B_hat, ptrdiff_t B_hat_stride,
                                                             const double *r, ptrdiff_t r_stride,
                                                             const double *tau, ptrdiff_t tau_stride,
                                                             double *value, ptrdiff_t value_stride,
                                                             double *const *partials,
                                                             const ptrdiff_t *partial_strides,
                                                             size_t *refused_index, const char **refusal);
int ks_options_price_risk_neutral_one_period_sensitivities_array(size_t n,
                                                                 const double *S0, ptrdiff_t S0_stride,
                                                                 const double *Su, ptrdiff_t Su_stride,
                                                                 const double *Sd, ptrdiff_t Sd_stride,
                                                                 const double *Cu, ptrdiff_t Cu_stride,
                                                                 const double *Cd, ptrdiff_t Cd_stride,
                                                                 const double *r, ptrdiff_t r_stride,
                                                                 const double *tau, ptrdiff_t tau_stride,
                                                                 double *value, ptrdiff_t value_stride,
                                                                 double *const *partials,
                                                                 const ptrdiff_t *partial_strides,
                                                                 size_t *refused_index, const char **refusal);
int ks_options_profit_call_sensitivities_array(size_t n, const double *ST, ptrdiff_t ST_stride,
                                               const double *K, ptrdiff_t K_stride,
                                               const double *premium, ptrdiff_t premium_stride,
                                               const double *r, ptrdiff_t r_stride,
                                               const double *tau, ptrdiff_t tau_stride, double *value,
                                               ptrdiff_t value_stride, double *const *partials,
                                               const ptrdiff_t *partial_strides, size_t *refused_index,
                                               const char **refusal);
int ks_forwards_forward_price_no_div_sensitivities_array(size_t n, const double *S, ptrdiff_t S_stride,
                                                         const double *r, ptrdiff_t r_stride,
                                                         const double *tau, ptrdiff_t tau_stride,
                                                         double *value, ptrdiff_t value_stride,
                                                         double *const *partials,
                                                         const ptrdiff_t *partial_strides,
                                                         size_t *refused_index, const char **refusal);
int ks_forwards_forward_price_with_div_sensitivities_array(size_t n, const double *S, ptrdiff_t S_stride,
                                                           const double *D, ptrdiff_t D_stride,
                                                           const double *r, ptrdiff_t r_stride,
                                                           const double *tau, ptrdiff_t tau_stride,
                                                           double *value, ptrdiff_t value_stride,
                                                           double *const *partials,
                                                           const ptrdiff_t *partial_strides,
                                                           size_t *refused_index, const char **refusal);
int ks_forwards_forward_price_cont_yield_sensitivities_array(size_t n, const double *S, ptrdiff_t S_stride,
                                                             const double *r, ptrdiff_t r_stride,
                                                             const double *q, ptrdiff_t q_stride,
                                                             const double *tau, ptrdiff_t tau_stride,
                                                             double *value, ptrdiff_t value_stride,
                                                             double *const *partials,
                                                             const ptrdiff_t *partial_strides,
                                                             size_t *refused_index, const char **refusal);
int ks_rates_compound_discrete_sensitivities_array(size_t n, const double *p0, ptrdiff_t p0_stride,
                                                   const double *r, ptrdiff_t r_stride,
                                                   const int *m, ptrdiff_t m_stride,
                                                   const double *years, ptrdiff_t years_stride, double *value,
                                                   ptrdiff_t value_stride, double *const *partials,
                                                   const ptrdiff_t *partial_strides, size_t *refused_index,
                                                   const char **refusal);
int ks_rates_compound_continuous_sensitivities_array(size_t n, const double *p0, ptrdiff_t p0_stride,
                                                     const double *r, ptrdiff_t r_stride,
                                                     const double *t, ptrdiff_t t_stride, double *value,
                                                     ptrdiff_t value_stride, double *const *partials,
                                                     const ptrdiff_t *partial_strides, size_t *refused_index,
                                                     const char **refusal);
int ks_rates_roll_forward_cont_sensitivities_array(size_t n, const double *P_t, ptrdiff_t P_t_stride,
                                                   const double *r, ptrdiff_t r_stride,
                                                   const double *tau, ptrdiff_t tau_stride, double *value,
                                                   ptrdiff_t value_stride, double *const *partials,
                                                   const ptrdiff_t *partial_strides, size_t *refused_index,
                                                   const char **refusal);
int ks_rates_roll_back_cont_sensitivities_array(size_t n, const double *P_t, ptrdiff_t P_t_stride,
                                                const double *r, ptrdiff_t r_stride,
                                                const double *tau, ptrdiff_t tau_stride, double *value,
                                                ptrdiff_t value_stride, double *const *partials,
                                                const ptrdiff_t *partial_strides, size_t *refused_index,
                                                const char **refusal);
int ks_rates_nominal_to_continuous_sensitivities_array(size_t n, const double *R, ptrdiff_t R_stride,
                                                       const double *m, ptrdiff_t m_stride, double *value,
                                                       ptrdiff_t value_stride, double *const *partials,
                                                       const ptrdiff_t *partial_strides,
                                                       size_t *refused_index, const char **refusal);
int ks_rates_continuous_to_nominal_sensitivities_array(size_t n, const double *r, ptrdiff_t r_stride,
                                                       const double *m, ptrdiff_t m_stride, double *value,
                                                       ptrdiff_t value_stride, double *const *partials,
                                                       const ptrdiff_t *partial_strides,
                                                       size_t *refused_index, const char **refusal);
