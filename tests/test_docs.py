"""What users read and run first: the README's function table and examples, the tour, the chart."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from generator import regenerated
from pykoristar import options
from pykoristar_vectorized import _catalogue
from registry import FUNCTIONS

ROOT = pathlib.Path(__file__).resolve().parents[1]
README = (ROOT / "README.md").read_text()

# The function table and the counts are what make regenerate writes into the pages: these tests
# read the generator's text, and test_typing.py checks that the pages hold it.


def documented_rows():
    """(area, name, parameters, description) of each row whose manual link names its own section."""
    rows = re.findall(r"^\| `(\w+)` \| `(\w+)\((.*)\)` \| (.+) \| \[manual\]\(docs/(\w+)\.md#(\w+)\) \|$",
                      regenerated()[ROOT / "README.md"], flags=re.MULTILINE)
    return [row[:4] for row in rows if row[4:] == row[:2]]


def module_rows():
    rows = []
    for entry in FUNCTIONS:
        signature, _, description = entry.scalar.__doc__.splitlines()[:3]
        parameters = re.sub(r": [^,=]+?(?= =|,|\) ->)", "", signature[len(entry.name) + 1:])
        parameters = parameters.split(") ->")[0].replace(" = ", "=")
        rows.append((entry.scalar.__module__.rpartition(".")[2], entry.name, parameters, description))
    return rows


def test_readme_function_table_is_the_module_s_signatures_and_descriptions():
    documented = {row[1] for row in documented_rows()}
    missing = [row[1] for row in module_rows() if row[1] not in documented]
    assert not missing, f"the README's function table has no row for {missing}"
    assert documented_rows() == module_rows()
    assert len(module_rows()) == len(_catalogue.FUNCTIONS)


# Where the prose counts the functions: each count must be the catalogue's, the one make
# regenerate writes and any other a page holds.
COUNTED = ["README.md", "docs/index.md"]  # the front pages; the other pages say "every function"


@pytest.mark.parametrize("path", COUNTED)
def test_prose_counts_the_catalogue_s_functions(path):
    counts = re.findall(r"\b(\d+) (?:closed-form )?(?:quantitative-finance )?(?:functions|formulas)\b",
                        regenerated()[ROOT / path])
    assert counts, f"{path} no longer counts the functions: take it off this list"
    assert set(counts) == {str(len(_catalogue.FUNCTIONS))}, f"{path} counts {counts}"


@pytest.mark.parametrize("target", ["make demo", "make test"])
def test_the_readme_s_figures_of_the_two_commands_are_contributing_s(target):
    # CONTRIBUTING's table of the targets holds each time and size once (make help prints it); the
    # README's first screen repeats those of its two commands.
    rows = dict(re.findall(r"^\| `(make [\w-]+)` \| .* \| (.*) \|$", (ROOT / "CONTRIBUTING.md").read_text(),
                           flags=re.MULTILINE))
    sentence = re.search(rf"`{target}` takes (.*?)\.(?: |$)", README, flags=re.MULTILINE | re.DOTALL)[1]
    figures = re.findall(r"\d+(?:\.\d+)? (?:s|minutes|cores|GB|MB)\b", sentence)
    assert figures, f"the README no longer says how long {target} takes"
    assert [figure for figure in figures if figure not in rows[target]] == [], (sentence, rows[target])


RUN_BLOCK = """
import doctest, sys
block = sys.stdin.read()
test = doctest.DocTestParser().get_doctest(block, {}, "README block", "README.md", 0)
runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
runner.run(test)
sys.exit(1 if runner.summarize(verbose=False).failed or not test.examples else 0)
"""


def test_readme_python_examples_run_as_written(tmp_path):
    # Each block in a fresh interpreter, in order, in one empty folder as a reader's would be.
    blocks = re.findall(r"```python\n(.*?)```", README, flags=re.DOTALL)
    assert len(blocks) >= 3, "the README's examples are no longer found"
    for number, block in enumerate(blocks):
        result = subprocess.run([sys.executable, "-c", RUN_BLOCK], input=block, capture_output=True, text=True,
                                timeout=300, cwd=tmp_path)
        assert result.returncode == 0, f"README python block {number}:\n{block}\n{result.stdout}{result.stderr[-2000:]}"


MANUAL_BLOCKS = [(page.name, number, block) for page in sorted((ROOT / "docs").glob("*.md"))
                 for number, block in enumerate(re.findall(r"```python\n(.*?)```", page.read_text(), flags=re.DOTALL))]


@pytest.mark.parametrize(("page", "number", "block"), MANUAL_BLOCKS, ids=[f"{p}-{n}" for p, n, _ in MANUAL_BLOCKS])
def test_the_manual_s_python_blocks_run_as_written(tmp_path, page, number, block):
    # The pages' doctests run under Sphinx; their plain Python blocks run here, each as a reader
    # pastes it: read from standard input (no file behind it: Numba's cache=True, for one, needs
    # one) by a fresh interpreter in an empty folder (Spark on 127.0.0.1 only). A print line's
    # comment opens with what it prints.
    needs = [name for name in ("duckdb", "pyspark", "numba") if re.search(rf"\b{name}\b", block)]
    for name in needs:
        pytest.importorskip(name)
    result = subprocess.run([sys.executable, "-"], input=block, capture_output=True, text=True, timeout=300,
                            cwd=tmp_path, env=dict(os.environ, SPARK_LOCAL_IP="127.0.0.1"))
    assert result.returncode == 0, f"{page}, python block {number}:\n{block}\n{result.stderr[-2000:]}"
    prints = re.findall(r"^print\(.*\)(?:  # (.*))?$", block, flags=re.MULTILINE)
    if any(prints):
        printed = result.stdout.splitlines()
        assert len(printed) == len(prints), f"{page}, python block {number} printed {printed}"
        for line, comment in zip(printed, prints):
            assert not comment or comment == line or comment.startswith(line + " "), \
                f"{page}, python block {number} printed {line!r}, its comment says {comment!r}"


# Each page's doctest blocks: (page, number, its :skipif: package or None, the block). Sphinx runs a
# page's blocks in order in one namespace; a reader pastes one. So each block runs as pasted into a
# fresh interpreter after the page's first one, which holds the page's imports: no hidden setup.
DOCTEST_BLOCKS = [(page.name, number, skip, block) for page in sorted((ROOT / "docs").glob("*.md"))
                  for number, (skip, block) in enumerate(re.findall(
                      r"```\{doctest\}\n(?::skipif: no_(\w+)\n)?(?::[^\n]*\n)*\n?(.*?)```", page.read_text(),
                      flags=re.DOTALL))]


@pytest.mark.parametrize(("page", "number", "needs", "block"), DOCTEST_BLOCKS,
                         ids=[f"{p}-{n}" for p, n, _, _ in DOCTEST_BLOCKS])
def test_each_manual_snippet_runs_pasted_after_its_page_s_first(tmp_path, page, number, needs, block):
    if needs:
        pytest.importorskip(needs)
    first = next(b for p, n, _, b in DOCTEST_BLOCKS if p == page and n == 0)
    pasted = block if number == 0 else first + "\n" + block
    result = subprocess.run([sys.executable, "-c", RUN_BLOCK], input=pasted, capture_output=True, text=True,
                            timeout=300, cwd=tmp_path)
    assert result.returncode == 0, f"{page}, doctest block {number}:\n{block}\n{result.stdout}{result.stderr[-2000:]}"


def run_example(*arguments):
    return subprocess.run([sys.executable, *arguments], capture_output=True, text=True, timeout=120, cwd=ROOT)


def test_tour_runs_every_area_shows_an_error_and_ends_with_arrays():
    result = run_example("examples/tour.py")
    assert result.returncode == 0, result.stderr
    for function in ("price_risk_neutral_one_period", "forward_price_with_div", "continuous_to_nominal",
                     "index_cap_weighted", "cost_of_equity"):
        assert function in result.stdout
    assert " 9.5929 " in result.stdout  # the risk-neutral price of the worked example
    assert " 9.5238 " in result.stdout  # the replication price with the loan at today's value
    assert "simple interest, 1 + r" in result.stdout and "exp(r * tau)" in result.stdout
    assert "ValueError: g must be less than r" in result.stdout
    # the bond's modified duration from its sensitivities, and the closed form beside it
    assert re.search(r"-dP/dy / P .* 9\.803922\n.*T / \(1 \+ y/m\) .* 9\.803922\n", result.stdout)
    # the array section last: the grid of profits, the same numbers as scalar calls
    last_row = result.stdout.rstrip().splitlines()[-1].split()
    expected = [options.profit_call(120.0, K, premium, 0.05, 1.0) for K, premium in [(90, 14), (100, 8), (110, 4)]]
    assert last_row == [f"{value:,.4f}" for value in [120.0, *expected]]


def test_payoff_chart_draws_a_png(tmp_path):
    pytest.importorskip("matplotlib")
    output = tmp_path / "chart.png"
    result = run_example("examples/payoff_chart.py", str(output))
    assert result.returncode == 0, result.stderr
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
