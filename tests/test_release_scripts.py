"""The release scripts empty the folder they are given: a folder that holds the project, or one
that is not theirs, is refused before anything is removed. Each case runs in a throwaway copy."""

import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]


@pytest.fixture
def project(tmp_path):
    """A stand-in project with the release scripts in their place, and a file that must survive."""
    copy = tmp_path / "project"
    (copy / "scripts").mkdir(parents=True)
    for script in ("dist", "verify-dist", "release-common.sh"):
        shutil.copy(ROOT / "scripts" / script, copy / "scripts" / script)
    (copy / "keep").write_text("")
    return copy


@pytest.mark.parametrize(("arguments", "message"), [
    (["dist"], "usage: scripts/dist OUTPUT_DIR"),
    (["dist", "out", "--test"], "usage: scripts/dist OUTPUT_DIR"),
    (["dist", "{project}"], "holds the project, and would be emptied"),
    (["dist", "{project}/"], "holds the project, and would be emptied"),
    (["dist", "{project}/.."], "holds the project, and would be emptied"),
    (["dist", "{project}/scripts/../.."], "holds the project, and would be emptied"),
    (["verify-dist"], "usage: scripts/verify-dist OUTPUT_DIR"),
    (["verify-dist", "out", "more"], "usage: scripts/verify-dist OUTPUT_DIR"),
    (["verify-dist", "{project}/out"], "no sdist and wheels in"),
])
def test_release_scripts_refuse_before_they_remove_anything(project, arguments, message):
    script, *arguments = [a.format(project=project) for a in arguments]
    result = subprocess.run(["bash", project / "scripts" / script, *arguments], cwd=project,
                            capture_output=True, text=True, timeout=60)
    assert (result.returncode, message in result.stderr) == (2, True), result.stderr
    assert (project / "keep").exists() and (project / "scripts" / "dist").exists()


# Each script that fills a folder of its own empties it first: someone else's is refused untouched.
@pytest.mark.parametrize("command", [
    ["debian-python", "3.14"],
    ["debian-python", "--arch", "arm64", "3.15"],
    ["debian-arm64-python", "3.11"],
    ["free-threaded-python"],
])
def test_the_interpreter_scripts_take_only_a_folder_of_their_own(tmp_path, command):
    (tmp_path / "someone_else_s").write_text("")
    result = subprocess.run(["bash", ROOT / "scripts" / command[0], *command[1:], tmp_path],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 2 and "not a folder this script made" in result.stderr, result.stderr
    assert (tmp_path / "someone_else_s").exists()


@pytest.mark.parametrize("arguments", [[], ["3.14"], ["--arch", "riscv64", "3.14", "x"], ["3.14", "x", "y"]])
def test_debian_python_refuses_what_it_cannot_take(tmp_path, arguments):
    result = subprocess.run(["bash", ROOT / "scripts" / "debian-python", *arguments],
                            capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert result.returncode == 2 and "usage: scripts/debian-python" in result.stderr, result.stderr
    assert list(tmp_path.iterdir()) == []
