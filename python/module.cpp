// The Python module pykoristar: every core function, one-for-one, in the
// submodule of its area. Argument conversion, signature docstrings and the
// translation of std::invalid_argument into ValueError are pybind11's own.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>

#include "ks/equity.hpp"
#include "ks/forwards.hpp"
#include "ks/options.hpp"
#include "ks/rates.hpp"

namespace py = pybind11;
using py::arg;

PYBIND11_MODULE(pykoristar, m) {
    m.doc() = "Koristar - A bilingual quantitative finance toolkit";

    // The registration order below is part of the interface: it is the order
    // of each submodule's attributes.
    auto equity = m.def_submodule("equity", "Equity analysis functions");
    equity.def("market_cap", &ks::equity::market_cap,
               "Calculate the market capitalization of a company",
               arg("shares_outstanding"), arg("price"));
    equity.def("ownership_fraction", &ks::equity::ownership_fraction,
               "Calculate the ownership fraction for a given number of shares",
               arg("shares_owned"), arg("shares_outstanding"));
    equity.def("return_simple", &ks::equity::return_simple,
               "How much did this stock gain/lose relative to its previous price?",
               arg("Pt"), arg("Pt_prev"));
    equity.def("index_price_weighted", &ks::equity::index_price_weighted,
               "Calculate price-weighted index value",
               arg("prices"), arg("D"));
    equity.def("index_cap_weighted", &ks::equity::index_cap_weighted,
               "Calculate capitalization-weighted index value",
               arg("prev_index"), arg("caps_now"), arg("caps_prev"), arg("J") = 0.0);
    equity.def("index_value_line_geo", &ks::equity::index_value_line_geo,
               "Calculate Value Line geometric index",
               arg("prev_index"), arg("prices_now"), arg("prices_prev"));
    equity.def("index_value_line_arith", &ks::equity::index_value_line_arith,
               "Calculate Value Line arithmetic index",
               arg("prev_index"), arg("prices_now"), arg("prices_prev"));
    equity.def("profit_simple", &ks::equity::profit_simple,
               "Calculate simple profit from holding a stock position",
               arg("S0"), arg("ST"), arg("r"), arg("tau"));
    equity.def("profit_with_costs", &ks::equity::profit_with_costs,
               "Calculate profit from holding a stock position with transaction costs and dividends",
               arg("S0"), arg("ST"), arg("r"), arg("tau"), arg("D_tau"), arg("C0"));
    equity.def("ddm_single_period", &ks::equity::ddm_single_period,
               "Single-period dividend discount model",
               arg("D1"), arg("S1"), arg("r"));
    equity.def("ddm_multi_period", &ks::equity::ddm_multi_period,
               "Multi-period dividend discount model with terminal value",
               arg("dividends"), arg("ST"), arg("r"));
    equity.def("ddm_infinite", &ks::equity::ddm_infinite,
               "Infinite-period dividend discount model (perpetuity)",
               arg("dividends"), arg("r"));
    equity.def("cost_of_equity", &ks::equity::cost_of_equity,
               "Calculate cost of equity using dividend growth model",
               arg("D1"), arg("S1"), arg("S0"));
    equity.def("ddm_gordon_growth", &ks::equity::ddm_gordon_growth,
               "Gordon growth model for dividend discount valuation",
               arg("D1"), arg("r"), arg("g"));

    auto options = m.def_submodule("options", "Options pricing and analysis functions");
    options.def("payoff_call", &ks::options::payoff_call,
                "Calculate the payoff of a European call option at expiration",
                arg("ST"), arg("K"));
    options.def("payoff_put", &ks::options::payoff_put,
                "Calculate the payoff of a European put option at expiration",
                arg("ST"), arg("K"));
    options.def("payoff_asian_call", &ks::options::payoff_asian_call,
                "Calculate the payoff of an Asian call option at expiration",
                arg("average_price"), arg("K"));
    options.def("payoff_binomial_call", &ks::options::payoff_binomial_call,
                "Calculate call option payoffs in up and down states for binomial model",
                arg("Su"), arg("Sd"), arg("K"));
    options.def("hedge_ratio_binomial", &ks::options::hedge_ratio_binomial,
                "Calculate hedge ratio (delta) for binomial option model",
                arg("Cu"), arg("Cd"), arg("Su"), arg("Sd"));
    options.def("loan_binomial", &ks::options::loan_binomial,
                "Calculate loan amount needed for binomial replication strategy",
                arg("Cu"), arg("Cd"), arg("Su"), arg("Sd"), arg("r"));
    options.def("price_binomial_one_period", &ks::options::price_binomial_one_period,
                "Price option using one-period binomial replication",
                arg("S0"), arg("Delta"), arg("B_hat"), arg("r"), arg("tau") = 1.0);
    options.def("price_risk_neutral_one_period", &ks::options::price_risk_neutral_one_period,
                "Price option using risk-neutral valuation in one-period binomial model",
                arg("S0"), arg("Su"), arg("Sd"), arg("Cu"), arg("Cd"), arg("r"), arg("tau") = 1.0);
    // A NaN q means no yield was given: the dividend amount D applies instead.
    options.def("check_put_call_parity", &ks::options::check_put_call_parity,
                "Check if put-call parity relationship holds within tolerance",
                arg("C"), arg("P"), arg("S"), arg("K"), arg("r"), arg("tau"), arg("D") = 0.0,
                arg("q") = std::numeric_limits<double>::quiet_NaN(), arg("tol") = 1e-08);
    options.def("profit_call", &ks::options::profit_call,
                "Calculate profit/loss from holding a call option to expiration",
                arg("ST"), arg("K"), arg("premium"), arg("r"), arg("tau"));

    auto forwards = m.def_submodule("forwards", "Forward contract pricing functions");
    forwards.def("forward_price_no_div", &ks::forwards::forward_price_no_div,
                 "Calculate forward price for an asset with no dividends",
                 arg("S"), arg("r"), arg("tau"));
    forwards.def("forward_price_with_div", &ks::forwards::forward_price_with_div,
                 "Calculate forward price for an asset with known discrete dividend",
                 arg("S"), arg("D"), arg("r"), arg("tau"));
    forwards.def("forward_price_cont_yield", &ks::forwards::forward_price_cont_yield,
                 "Calculate forward price for an asset with continuous dividend yield",
                 arg("S"), arg("r"), arg("q"), arg("tau"));

    auto rates = m.def_submodule("rates", "Interest rate and discounting functions");
    rates.def("compound_discrete", &ks::rates::compound_discrete,
              "Calculate compound interest with discrete compounding",
              arg("p0"), arg("r"), arg("m"), arg("years"));
    rates.def("compound_continuous", &ks::rates::compound_continuous,
              "Calculate compound interest with continuous compounding",
              arg("p0"), arg("r"), arg("t"));
    rates.def("roll_forward_cont", &ks::rates::roll_forward_cont,
              "Roll a value forward in time using continuous compounding",
              arg("P_t"), arg("r"), arg("tau"));
    rates.def("roll_back_cont", &ks::rates::roll_back_cont,
              "Discount a value back in time using continuous compounding",
              arg("P_t"), arg("r"), arg("tau"));
    rates.def("nominal_to_continuous", &ks::rates::nominal_to_continuous,
              "Convert nominal (discrete) interest rate to continuous compounding rate",
              arg("R"), arg("m"));
    rates.def("continuous_to_nominal", &ks::rates::continuous_to_nominal,
              "Convert continuous compounding rate to nominal (discrete) interest rate",
              arg("r"), arg("m"));
}
