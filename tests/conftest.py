import subprocess
import sys
import textwrap

import hypothesis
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


@pytest.fixture(scope="session")
def spark_session():
    """One local Spark session for the whole run (starting and stopping one per module raced on a
    loaded machine); it listens on 127.0.0.1 only and is stopped at the end, whatever happens."""
    pytest.importorskip("pyspark")
    from spark_sessions import session

    spark = session("local[2]")
    try:
        yield spark
    finally:
        spark.stop()


# Property tests run the same examples on every run, so a failure always reproduces.
hypothesis.settings.register_profile(
    "pykoristar", max_examples=400, deadline=None, derandomize=True, database=None, print_blob=True
)
hypothesis.settings.load_profile("pykoristar")


class Figures:
    """Figures that tests show (calls made, inputs tried, memory before and after), printed at the end."""

    def __init__(self):
        self.rows = []

    def record(self, topic, subject, text):
        self.rows.append((topic, subject, text))


FIGURES = Figures()


@pytest.fixture(scope="session")
def figures():
    return FIGURES


def pytest_terminal_summary(terminalreporter):
    topic_shown = None
    for topic, subject, text in FIGURES.rows:
        if topic != topic_shown:
            terminalreporter.section(topic, sep="-")
            topic_shown = topic
        terminalreporter.write_line(f"{subject:<32} {text}")
