// Every function of the core: the header of each area of the list (ks/catalogue.def), so that
// code that walks the list with KS_FUNCTION (the bindings, the C entry points, the corpus, the
// benchmarks) includes one file. A new area adds its header here, once.
#pragma once

#include "ks/equity.hpp"
#include "ks/forwards.hpp"
#include "ks/options.hpp"
#include "ks/rates.hpp"
