"""The generator of the fronts (python/generate_fronts.py), loaded by its path as make regenerate
runs it, and the files kept in the repository as it would write them now.

test_typing.py checks that the tree holds exactly these files; the tests of what the pages say
read the generator's text, so that a page merely out of date fails that one test, which says to
run make regenerate.
"""

import functools
import importlib.util
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[1]

_location = importlib.util.spec_from_file_location("generate_fronts", ROOT / "python" / "generate_fronts.py")
generate_fronts = importlib.util.module_from_spec(_location)
_location.loader.exec_module(generate_fronts)


@functools.cache
def regenerated():
    """{path: text} of the files make regenerate writes, from the list as it stands."""
    return generate_fronts.regenerate(ROOT)
