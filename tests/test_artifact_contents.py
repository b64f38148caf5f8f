"""The release check of a wheel's contents: the extensions must carry the suffix that the wheel's
tags promise, or a cross-built wheel installs cleanly and then fails to import."""

import importlib.machinery
import importlib.util
import pathlib
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]


@pytest.fixture(scope="module")
def checker():
    path = ROOT / "scripts" / "check-artifact-contents"
    loader = importlib.machinery.SourceFileLoader("check_artifact_contents", str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


@pytest.mark.parametrize(("wheel", "suffix"), [
    ("pykoristar-0.1.0-cp310-cp310-manylinux2014_x86_64.manylinux_2_17_x86_64.whl", ".cpython-310-x86_64-linux-gnu.so"),
    ("pykoristar-0.1.0-cp313-cp313-manylinux2014_aarch64.manylinux_2_17_aarch64.whl", ".cpython-313-aarch64-linux-gnu.so"),
    ("pykoristar-0.1.0-cp312-cp312-linux_aarch64.whl", ".cpython-312-aarch64-linux-gnu.so"),
    ("pykoristar-0.1.0-cp312-cp312-macosx_11_0_arm64.whl", ".cpython-312-darwin.so"),
    ("pykoristar-0.1.0-cp311-cp311-macosx_10_13_x86_64.whl", ".cpython-311-darwin.so"),
])
def test_the_suffix_follows_the_tags(checker, wheel, suffix):
    assert checker.extension_suffix(wheel) == suffix


def test_an_extension_named_for_the_build_machine_is_refused(checker, tmp_path):
    # An aarch64 wheel whose extensions kept the x86_64 build machine's suffix.
    wheel = tmp_path / "pykoristar-0.1.0-cp312-cp312-manylinux2014_aarch64.manylinux_2_17_aarch64.whl"
    with zipfile.ZipFile(wheel, "w") as archive:
        archive.writestr("pykoristar.cpython-312-x86_64-linux-gnu.so", b"")
        archive.writestr("pykoristar_vectorized/_ufuncs.cpython-312-x86_64-linux-gnu.so", b"")
        archive.writestr("pykoristar-0.1.0.dist-info/METADATA", "License-Expression: BSD-3-Clause\n")
        archive.writestr("pykoristar-0.1.0.dist-info/licenses/LICENSE", "")
    with pytest.raises(AssertionError, match=r"no extensions named \*\.cpython-312-aarch64-linux-gnu\.so"):
        checker.check_wheel(wheel)


@pytest.mark.parametrize(("platform", "duckdb_platform"), [
    ("manylinux2014_x86_64.manylinux_2_17_x86_64", "linux_amd64"),
    ("manylinux2014_aarch64.manylinux_2_17_aarch64", "linux_arm64"),
    ("macosx_11_0_arm64", "osx_arm64"),
    ("macosx_11_0_x86_64", "osx_amd64"),
    ("win_amd64", "windows_amd64"),
])
def test_the_duckdb_extension_s_platform_follows_the_tags(checker, platform, duckdb_platform):
    assert checker.duckdb_platform(platform) == duckdb_platform
