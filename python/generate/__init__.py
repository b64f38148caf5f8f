"""The build step's code generators: one reader of the list, one emitter per output.

The list is core/include/ks/catalogue.def (with the messages of core/include/ks/refusals.hpp):
`reader` reads it, as it stands, into the package's model of a row (pykoristar_vectorized/_model.py,
loaded by its path: the package is not built yet), and each other module writes one output from
the rows it gives:

    catalogue_module   the package's rows, _catalogue.py
    array_functions    each area's public array functions, <area>.py
    array_stubs        their stubs, <area>.pyi, and the extension's, _ufuncs.pyi
    numba_overloads    the Numba overloads of the scalar functions, _numba_overloads.py
    c_header           the C entry points' declarations, core/include/ks/c_api_functions.h
    sensitivities_header  the C++ sensitivities' declarations, core/include/ks/sensitivities.hpp
    scalar_stubs       the scalar module's stubs, python/pykoristar-stubs/
    readme             the README's function table and the front pages' counts of functions

python/generate_fronts.py is the command that runs them (the build, and make regenerate). This
package is loaded by its path too, so that nothing here puts the source tree on sys.path.
Standard library only; nothing here is imported at run time.
"""
