"""The bit corpus's digests shipped with the tests are this build's: the release workflow compares
every platform's wheel with them."""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_the_shipped_digests_are_this_build_s():
    result = subprocess.run([sys.executable, str(ROOT / "scripts" / "corpus-digest"), "--compare",
                             str(ROOT / "tests" / "corpus-digests.txt")], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    count = len((ROOT / "tests" / "corpus-digests.txt").read_text().splitlines())
    assert f"{count} of {count} functions give the Linux build's bits" in result.stdout
