"""Sphinx configuration of the pykoristar manual: `make docs` builds it into build/docs/html.

The site renders without network access: formulas are typeset by the MathJax of Debian's
libjs-mathjax and fonts-mathjax, copied into the site; the theme brings no fonts or scripts
from elsewhere.
"""

import pathlib
import re
import shutil

import pykoristar_vectorized  # noqa: F401 - the manual documents the installed package

ROOT = pathlib.Path(__file__).resolve().parents[1]
VERSION = re.search(r"project\(koristar VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

project = "pykoristar"
author = "the pykoristar developers"
copyright = "2026, the pykoristar developers"
release = version = VERSION

extensions = ["myst_parser", "sphinx.ext.mathjax", "sphinx.ext.doctest"]
myst_enable_extensions = ["dollarmath", "amsmath", "colon_fence", "deflist"]
myst_heading_anchors = 3
# MyST's MathJax settings are MathJax 3's; MathJax 2 finds Sphinx's \( \) and \[ \] by itself.
myst_update_mathjax = False
source_suffix = {".md": "markdown"}
# generated/ holds tables written by the test suite, each included by the page that shows it.
exclude_patterns = ["_build", "_templates", "generated"]

html_theme = "furo"
templates_path = ["_templates"]
html_title = f"pykoristar {VERSION}"
html_static_path = []
html_last_updated_fmt = None
html_show_sourcelink = False
html_copy_source = False

# MathJax 2 from the Debian packages, only the parts that TeX input and CommonHTML output load.
MATHJAX = pathlib.Path("/usr/share/javascript/mathjax")
MATHJAX_PARTS = ["MathJax.js", "config/TeX-AMS_CHTML.js", "jax/input/TeX", "jax/output/CommonHTML",
                 "jax/element", "extensions", "fonts/HTML-CSS/TeX/woff"]


def stage_mathjax():
    if not (MATHJAX / "MathJax.js").exists():
        raise RuntimeError(f"MathJax is missing from {MATHJAX}: apt-get install libjs-mathjax fonts-mathjax")
    staged = ROOT / "build" / "docs" / "static" / "mathjax"
    for part in MATHJAX_PARTS:
        source, target = MATHJAX / part, staged / part
        if source.is_dir():
            shutil.copytree(source, target, dirs_exist_ok=True)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, target)
    return staged.parent


html_static_path.append(str(stage_mathjax()))
mathjax_path = "mathjax/MathJax.js?config=TeX-AMS_CHTML"
# MathJax 2 reads its settings from here; no menu, no web fonts from elsewhere.
mathjax2_config = {
    "CommonHTML": {"webFont": "TeX", "imageFont": None},
    "MathMenu": {"showLocale": False, "showRenderer": False},
    "showMathMenu": False,
    "messageStyle": "none",
}

# Only whether the optional packages are installed, for the pages' :skipif: options: every name
# a snippet uses is imported where the reader sees it (in the snippet, or in its page's first one).
doctest_global_setup = """
import importlib.util
no_duckdb, no_datafusion, no_numba = (importlib.util.find_spec(name) is None for name in ("duckdb", "datafusion", "numba"))
"""
