"""Spark sessions and a standalone cluster for the tests, on 127.0.0.1 only, always stopped."""

import contextlib
import os
import pathlib
import socket
import subprocess
import sys

import pyspark

LOOPBACK = "127.0.0.1"


def session(master):
    from pyspark.sql import SparkSession

    os.environ["PYSPARK_PYTHON"] = os.environ["PYSPARK_DRIVER_PYTHON"] = sys.executable
    os.environ["SPARK_LOCAL_IP"] = LOOPBACK
    spark = (SparkSession.builder.master(master).appName("pykoristar-tests")
             .config("spark.driver.host", LOOPBACK).config("spark.driver.bindAddress", LOOPBACK)
             .config("spark.ui.enabled", "false").config("spark.ui.showConsoleProgress", "false")
             .config("spark.sql.shuffle.partitions", "2")
             .getOrCreate())
    spark.sparkContext.setLogLevel("ERROR")
    return spark


def free_port():
    with socket.socket() as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def standalone_cluster(workers=2):
    """A master and `workers` workers of one core each on 127.0.0.1, stopped whatever happens."""
    spark_class = pathlib.Path(pyspark.__file__).parent / "bin" / "spark-class"
    environment = dict(os.environ, SPARK_LOCAL_IP=LOOPBACK, PYSPARK_PYTHON=sys.executable,
                       SPARK_NO_DAEMONIZE="1")
    port = free_port()
    master = f"spark://{LOOPBACK}:{port}"
    processes = []
    try:
        processes.append(subprocess.Popen(
            [str(spark_class), "org.apache.spark.deploy.master.Master", "--host", LOOPBACK, "--port", str(port),
             "--webui-port", str(free_port())], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(workers):
            processes.append(subprocess.Popen(
                [str(spark_class), "org.apache.spark.deploy.worker.Worker", master, "--host", LOOPBACK,
                 "--cores", "1", "--memory", "1g", "--webui-port", str(free_port())],
                env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        yield master
    finally:
        for process in processes:
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
