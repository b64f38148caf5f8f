"""On a free-threaded CPython both modules declare that they run without the GIL: importing them,
and every area of the array module, keeps it off, with no warning. (The thread tests then run
truly in parallel there: `make free-threaded`.)"""

import sysconfig

import pytest

pytestmark = pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"),
                                reason="a CPython built with the GIL")


def test_importing_the_modules_keeps_the_gil_off(run_python):
    result = run_python(
        """
        import sys, warnings
        warnings.simplefilter("error")
        import pykoristar, pykoristar_vectorized
        from pykoristar_vectorized import equity, options, forwards, rates
        print(sys._is_gil_enabled(), rates.compound_continuous(100.0, 0.05, 1.0).item()
              == pykoristar.rates.compound_continuous(100.0, 0.05, 1.0))
        """
    )
    assert (result.returncode, result.stdout.split()) == (0, ["False", "True"]), result.stderr
