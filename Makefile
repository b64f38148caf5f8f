# The README's two set-up commands: `make demo` runs the tour, `make test` runs every test.
# Both create .venv with Python 3.12 and build and install the package into it first: the demo
# with NumPy alone, the tests (and the benchmarks, the manual, the stubs) with every extra.

PYTHON ?= python3.12

# Every C++ build and test run uses every core (cmake --build and ctest read these, the workflow
# presets' steps too).
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(shell nproc)
export CTEST_PARALLEL_LEVEL ?= $(shell nproc)
TIMED  := scripts/timed
VENV   := .venv
PY     := $(VENV)/bin/python
PIP    := $(PY) -m pip --quiet --disable-pip-version-check
# The checkout's own builds keep their CMake tree under build/ and recompile only what changed; a
# plain `pip install .` builds in a temporary folder and leaves nothing behind.
KEEP_BUILD := --config-settings=build-dir=build/{wheel_tag}

.PHONY: help check demo test free-threaded cpp-test bench bench-build bench-smoke bench-smoke-run install develop regenerate docs docs-screenshot dist clean

# The targets, their times and what they leave: CONTRIBUTING.md's table, where each figure is
# written once.
help:
	@awk -F ' *[|] *' '/^<!-- make help prints this table -->/ { on = 1; next } /^<!-- end of the make help table -->/ { on = 0 } \
		on && /^[|] `make / { gsub(/`/, ""); printf "%-19s %s\n", $$2, $$3; if ($$4 != "") printf "%-19s %s\n", "", $$4 }' CONTRIBUTING.md

demo: install
	$(PY) examples/tour.py

# The fast loop of daily work: the C++ dev preset, the package rebuilt in place (only what changed
# compiles), and the suite's fast part (marked fast), the one that every wheel runs too.
check: develop
	$(TIMED) "C++ dev" cmake --workflow --preset dev
	$(TIMED) "the fast Python tests" $(PY) -m pytest -q -m fast

# The reference tests and the libm comparison write their tables under build/generated and print
# how they drift from the manual's: make test writes nothing into the tree.
# The release artifacts (built by both cores) are built beside the Python suite, the libm paths
# and the sanitizer run (about one core), and verified after them.
test: cpp-test develop bench-smoke
	@git status --porcelain --untracked-files=no >build/tree-before
	$(TIMED) "the manual's and the release's Debian packages" \
		scripts/require-debian-packages $(DOCS_PACKAGES) $(DIST_PACKAGES) qemu-user
	scripts/beside build/dist-build.log \
		$(TIMED) "the release artifacts' build (in the background)" env PYTHON=$(PY) scripts/dist build/dist-check \
		-- $(TIMED) "the Python test suite" env PYKORISTAR_TABLES=build/generated $(PY) -m pytest \
		-- $(TIMED) "the libm paths" env PYKORISTAR_TABLES=build/generated $(PY) scripts/compare-libm-paths \
		-- $(TIMED) "the sanitizer run" scripts/check-python-sanitizers
	PYTHON=$(PY) $(TIMED) "the DuckDB front on the extra's oldest DuckDB" scripts/check-duckdb-floor
	PYTHON=$(PY) $(TIMED) "the other platforms' compile check" scripts/check-other-platforms
	PYTHON=$(PY) $(TIMED) "the release workflow check" scripts/check-release-workflow
	PYTHON=$(PY) $(TIMED) "the release wheels' runs" scripts/verify-dist build/dist-check
	@git status --porcelain --untracked-files=no | diff build/tree-before - \
		|| { echo "make test changed the files above, which git tracks: it must write under build/ only"; exit 1; }
	@echo "make test left the files git tracks as they were"

# The package on a free-threaded CPython (3.13t, built from Debian's source once and kept in
# build/free-threaded), with the GIL off. Its own target: the interpreter's build alone takes
# minutes that make test has no room for.
FREE_THREADING_PACKAGES := build-essential libssl-dev libffi-dev zlib1g-dev libbz2-dev liblzma-dev libsqlite3-dev
free-threaded:
	$(TIMED) "the free-threaded interpreter's Debian packages" scripts/require-debian-packages $(FREE_THREADING_PACKAGES)
	$(TIMED) "the package on a free-threaded CPython" scripts/check-free-threading

# The C++ core and the array module's thread pool on their own: GoogleTest in the dev,
# ASan/UBSan and ThreadSanitizer builds and on 64-bit Arm under qemu-user (Debug and Release),
# the installed CMake package (static and shared) used by the example program and by consumers
# with link-time optimisation, and the same bits from GCC, Clang and zig, x86_64 (with and without
# FMA) and aarch64, at every optimisation level, with no fused multiply-add in the formulas, and
# from a Windows build under Wine.
cpp-test: develop  # zig (the release extra) builds some of the targets
	$(TIMED) "the C++ tests' Debian packages" scripts/require-debian-packages libgtest-dev libmpfr-dev g++-aarch64-linux-gnu qemu-user
	$(TIMED) "C++ dev" cmake --workflow --preset dev
	$(TIMED) "C++ ASan/UBSan" cmake --workflow --preset sanitize
	$(TIMED) "C++ TSan" cmake --workflow --preset tsan
	$(TIMED) "C++ aarch64 Debug" cmake --workflow --preset aarch64-debug
	$(TIMED) "C++ aarch64 Release" cmake --workflow --preset aarch64-release
	@echo "(on aarch64 the pool's fork test skips itself: qemu-user cannot fork a process that has started threads)"
	$(TIMED) "the C++ package" scripts/check-cpp-package
	$(TIMED) "bit reproducibility" scripts/check-reproducibility
	PYTHON=$(PY) $(TIMED) "Windows under Wine" scripts/check-windows

# Every benchmark, measured side by side, regenerating BENCHMARKS.md.
bench: develop bench-build
	$(PY) bench/report.py

# Each benchmark once at its smallest size, so that none of them can rot: no figure is taken.
# The C++ program's banner goes to a log (Debian's Google Benchmark library, a debug build, warns
# of that in it; the program itself is a release build), shown only if the program fails.
bench-smoke: develop bench-build
	@$(TIMED) "the benchmark smoke" $(MAKE) --no-print-directory bench-smoke-run

bench-smoke-run:
	@echo "== benchmark smoke: each benchmark runs once at its smallest size; nothing is measured"
	@build/bench/bench/core/koristar_bench --benchmark_filter='^[a-z_]+$$|/10$$' --benchmark_min_time=0.0001 \
		>/dev/null 2>build/bench/smoke.log || { cat build/bench/smoke.log; exit 1; }
	$(PY) bench/bench_python.py --smoke
	$(PY) bench/bench_arrays.py --smoke
	$(PY) bench/compare_builds.py --smoke >/dev/null
	$(PY) bench/bench_libm.py --smoke >/dev/null
	$(PY) bench/bench_sensitivities.py --smoke
	$(PY) bench/bench_numba.py --smoke
	@$(PY) bench/bench_sql.py --smoke >build/bench/sql-smoke.log 2>&1 || { cat build/bench/sql-smoke.log; exit 1; }
	@echo "benchmarks ran once each at their smallest size"

bench-build:
	$(TIMED) "Google Benchmark's Debian package" scripts/require-debian-packages libbenchmark-dev
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORISTAR_BUILD_BENCHMARKS=ON >/dev/null
	$(TIMED) "the benchmarks' build" cmake --build build/bench

# The release artifacts in dist/: the sdist and, built from it, a wheel per CPython (3.10 to 3.15)
# for x86_64 and aarch64 repaired to the manylinux2014 tag, all checked with twine and
# check-wheel-contents; and in dist/canary/ the macOS canaries, checked with LLVM's tools.
# (make test also runs the wheels: the aarch64 ones under qemu-user.)
DIST_PACKAGES := llvm
dist: $(VENV)/.build-deps
	scripts/require-debian-packages $(DIST_PACKAGES)
	PYTHON=$(PY) scripts/dist dist

# Spark's JVM, for the Spark extra that the tests and benchmarks use.
SPARK_PACKAGES := openjdk-17-jre-headless

# The manual, built offline (formulas typeset by Debian's MathJax) into build/docs/html.
DOCS_PACKAGES := libjs-mathjax fonts-mathjax chromium
docs: develop
	scripts/require-debian-packages $(DOCS_PACKAGES)
	$(PY) -m sphinx -W --keep-going -b html docs build/docs/html

# The picture of the manual that the README shows: its rates page in headless Chromium.
docs-screenshot: docs
	scripts/screenshot-page build/docs/html/rates.html docs/manual-rates.png >/dev/null

# The build requirements come from pyproject.toml and live in the venv, so that
# reinstalls reuse the CMake build tree under build/ and compile only what changed.
# `install` is the package and NumPy, all that the tour needs; `develop` adds every extra: the
# test, benchmark, documentation and release tools and the libraries the tests meet.
install: $(VENV)/.build-deps
	$(TIMED) "the package" $(PIP) install --no-build-isolation $(KEEP_BUILD) .

EXTRAS := test,chart,dask,bench,docs,release,polars,pyarrow,pandas,duckdb,spark,datafusion,numba

# The extras' own requirements go in first with build isolation: some come as sdists only
# (PySpark), built with their own backends, which the venv does not hold.
develop: $(VENV)/.build-deps
	$(TIMED) "Spark's Debian package" scripts/require-debian-packages $(SPARK_PACKAGES)
	$(TIMED) "the extras' build requirements" $(PIP) install $$($(PY) scripts/build-requirements --extras $(EXTRAS))
	$(TIMED) "the package with every extra" $(PIP) install --no-build-isolation $(KEEP_BUILD) '.[$(EXTRAS)]'

$(VENV)/.build-deps: pyproject.toml
	$(PYTHON) -m venv $(VENV)
	$(PIP) install --upgrade pip
	$(TIMED) "the build requirements" $(PIP) install $$($(PY) scripts/build-requirements)
	touch $@

# Rewrites the files kept in the repository that are written from the catalogue: the C entry
# points' declarations, the scalar module's stubs, the README's function table and the counts of
# functions (a test fails when they are stale), and the corpus digests, from the package built;
# and the manual's tables of the references and the libm paths, with the versions they ran. The
# one command that rewrites committed files.
# The list's files come first, before anything is built: a new row's C declaration and
# sensitivities header are what the build of its formula needs. The generator reads the list with
# the standard library alone, so the system's Python runs it before .venv exists.
regenerate:
	$(PYTHON) python/generate_fronts.py repository .
	@$(MAKE) --no-print-directory develop
	$(PY) scripts/corpus-digest >tests/corpus-digests.txt
	PYKORISTAR_TABLES=docs/generated $(PY) -m pytest -q tests/test_reference.py tests/test_sensitivities.py
	PYKORISTAR_TABLES=docs/generated $(PY) scripts/compare-libm-paths

clean:
	rm -rf build dist $(VENV)
