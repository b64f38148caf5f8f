"""The reference manual: built offline without warnings, examples run, complete, typeset."""

import html.parser
import importlib.util
import pathlib
import re
import struct
import subprocess
import sys

import pytest

import pykoristar
import pykoristar_vectorized
from pykoristar_vectorized import _catalogue

ROOT = pathlib.Path(__file__).resolve().parents[1]
DOCS = ROOT / "docs"
AREAS = list(_catalogue.AREAS)
if not (DOCS / "conf.py").exists():  # an unpacked sdist carries the modules' sources, not the manual's
    pytest.skip("the manual's sources are not in this tree", allow_module_level=True)
pytest.importorskip("sphinx", reason="the manual's tools are the docs extra")


def sphinx(builder, output):
    return subprocess.run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-q", "-E", "-b", builder,
                           str(DOCS), str(output)], capture_output=True, text=True, timeout=600, cwd=ROOT)


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    output = tmp_path_factory.mktemp("manual") / "html"
    result = sphinx("html", output)
    assert result.returncode == 0, result.stderr  # -W: a warning fails the build
    return output


def test_every_page_doctest_passes(tmp_path):
    result = sphinx("doctest", tmp_path)
    report = (tmp_path / "output.txt").read_text()
    assert result.returncode == 0, report[-3000:] + result.stderr
    counts = dict(re.findall(r"Document: ([\w-]+)\n-+\n(?:.*\n)*?(\d+) passed and 0 failed", report))
    for page in AREAS + ["getting-started", "arrays", "tables", "numerical-contract"] + \
            (["sql"] if importlib.util.find_spec("duckdb") else []) + \
            (["numba"] if importlib.util.find_spec("numba") else []):
        assert int(counts.get(page, 0)) > 0, f"{page} runs no example"


def sections(area):
    text = (DOCS / f"{area}.md").read_text()
    parts = re.split(r"^## `(\w+)`$", text, flags=re.MULTILINE)
    return dict(zip(parts[1::2], parts[2::2]))


@pytest.mark.parametrize("area", AREAS)
def test_area_page_lists_every_function_in_order(area):
    assert list(sections(area)) == [f.name for f in _catalogue.FUNCTIONS if f.area == area]


@pytest.mark.parametrize("area", AREAS)
def test_each_function_has_formula_parameters_guard_and_both_examples(area):
    for name, text in sections(area).items():
        signature = getattr(getattr(pykoristar, area), name).__doc__.splitlines()[0]
        names = re.findall(r"(\w+): ", signature)
        assert "$$" in text, f"{name}: no formula"
        table = re.findall(r"^\| `([\w`, ]+)` \|", text, flags=re.MULTILINE)
        documented = [n.strip("` ") for row in table for n in row.split(",")]
        assert documented == names, f"{name}: the parameter table is not the signature"
        assert "Guard:" in text and "Special values:" in text, name
        sensitivities = re.search(r"^Sensitivities: (.*)$", text, flags=re.MULTILINE)
        assert sensitivities, f"{name}: no Sensitivities: line"
        partials = [p.name for p in _catalogue.BY_NAME[name].partials]
        said = list(dict.fromkeys(n for n in re.findall(r"`(\w+)`", sensitivities[1]) if n in names))
        assert said[:len(partials)] == partials if partials else sensitivities[1].startswith("none"), \
            f"{name}: the Sensitivities: line does not name its partials {partials} in order"
        assert re.search(rf"^>>> {area}\.{name}\(", text, flags=re.MULTILINE), f"{name}: no scalar example"
        assert re.search(rf"^>>> vectorized\.{area}\.{name}\(", text, flags=re.MULTILINE), f"{name}: no array example"


def test_guard_messages_in_the_manual_are_the_modules_own():
    from registry import refused_calls

    documented = re.findall(r'"([^"]+)" \|$', (DOCS / "numerical-contract.md").read_text(), flags=re.MULTILINE)
    guarded = [function for function in _catalogue.FUNCTIONS if function.guard]
    assert documented == list(dict.fromkeys(function.guard.refusal for function in guarded))
    for function in guarded:  # each message is the one the module raises
        arguments, message, _ = refused_calls(function)[0]
        with pytest.raises(ValueError) as error:
            function.scalar(*arguments)
        assert str(error.value) == message == function.guard.refusal
    for function in _catalogue.FUNCTIONS:  # an integer's bounds: the array module's refusal, in its page
        for parameter in function.integers:
            arguments = next(c.arguments for c in refused_calls(function) if c.message == parameter.refusal)
            with pytest.raises(ValueError, match=f"^{re.escape(parameter.refusal)}$"):
                getattr(getattr(pykoristar_vectorized, function.area), function.name)(*arguments)
            assert parameter.refusal in (DOCS / f"{function.area}.md").read_text()


class References(html.parser.HTMLParser):
    """Every URL that a page loads or links to."""

    def __init__(self):
        super().__init__()
        self.urls = []

    def handle_starttag(self, tag, attributes):
        for name, value in attributes:
            if name in ("src", "href", "action", "data", "poster", "srcset") and value:
                self.urls.append(value)


def outside(url):
    return bool(re.match(r"^([a-z][a-z0-9+.-]*:|//)", url, flags=re.IGNORECASE)) and not url.startswith(
        ("data:", "mailto:", "#"))


def test_no_page_refers_to_anything_outside_the_site(site):
    pages = sorted(site.rglob("*.html"))
    assert {page.stem for page in pages} >= set(AREAS) | {"index", "getting-started", "arrays", "cpp",
                                                          "numerical-contract", "performance", "payoff-chart"}
    for page in pages:
        parser = References()
        parser.feed(page.read_text())
        assert [url for url in parser.urls if outside(url)] == [], page.name
        for url in parser.urls:  # and everything it refers to is there
            target = url.split("#")[0].split("?")[0]
            if target and not outside(url):
                assert (page.parent / target).exists(), f"{page.name}: {url} is missing"
    for stylesheet in site.rglob("*.css"):
        loads = re.findall(r"url\(\s*['\"]?([^'\")]+)", stylesheet.read_text())
        assert [url for url in loads if outside(url)] == [], stylesheet.name
    assert 'src="_static/mathjax/MathJax.js?config=TeX-AMS_CHTML"' in (site / "rates.html").read_text()


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", header[16:24])


def test_chromium_typesets_every_formula_of_the_rates_page(site, tmp_path):
    screenshot = tmp_path / "rates.png"
    result = subprocess.run([str(ROOT / "scripts" / "screenshot-page"), str(site / "rates.html"), str(screenshot)],
                            capture_output=True, text=True, timeout=180)
    assert result.returncode == 0, result.stderr
    source = (site / "rates.html").read_text()
    formulas = source.count('class="math notranslate nohighlight"')
    typeset = result.stdout.count('class="mjx-chtml MathJax_CHTML"')
    assert formulas >= 15 and typeset == formulas, (formulas, typeset)
    assert "MathJax_CHTML" in result.stdout and "\\[" not in re.sub(r"<script.*?</script>", "", result.stdout,
                                                                        flags=re.DOTALL)
    assert png_size(screenshot) == (1280, 1600)
