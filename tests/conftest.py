import subprocess
import sys
import textwrap

import pytest


@pytest.fixture
def run_python():
    """Run code in a fresh interpreter (this one by default); return the completed process."""

    def run(code, *args, python=sys.executable):
        return subprocess.run(
            [python, "-c", textwrap.dedent(code), *args],
            capture_output=True, text=True, timeout=120, cwd="/",
        )

    return run
