"""Check that the C++ benchmarks time every function of the catalogue; name the ones they miss.

Usage: core_covers_catalogue.py KORISTAR_BENCH
"""

import subprocess
import sys

from pykoristar_vectorized import _catalogue

listed = subprocess.run([sys.argv[1], "--benchmark_list_tests"], capture_output=True, text=True,
                        check=True).stdout.split()
timed = {name.removeprefix("series/").split("/")[0] for name in listed}
missing = [function.name for function in _catalogue.FUNCTIONS if function.name not in timed]
if missing:
    sys.exit(f"bench/core/bench_core.cpp times no {', '.join(missing)}: add a KS_SCALAR or KS_SERIES line")
print(f"the C++ benchmarks time all {len(_catalogue.FUNCTIONS)} functions of the catalogue")
