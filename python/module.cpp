// The Python module pykoristar: every core function, one-for-one, in the
// submodule of its area. Argument conversion, signature docstrings and the
// translation of std::invalid_argument into ValueError are pybind11's own.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ks/equity.hpp"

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
    equity.def("profit_simple", &ks::equity::profit_simple,
               "Calculate simple profit from holding a stock position",
               arg("S0"), arg("ST"), arg("r"), arg("tau"));
    equity.def("profit_with_costs", &ks::equity::profit_with_costs,
               "Calculate profit from holding a stock position with transaction costs and dividends",
               arg("S0"), arg("ST"), arg("r"), arg("tau"), arg("D_tau"), arg("C0"));

    m.def_submodule("options", "Options pricing and analysis functions");

    m.def_submodule("forwards", "Forward contract pricing functions");

    m.def_submodule("rates", "Interest rate and discounting functions");
}
