"""Write a loadable DuckDB extension: the linked library followed by the 512-byte footer DuckDB reads.

    write_footer.py LIBRARY EXTENSION --platform linux_amd64 --extension-version v0.1.0 --c-api-version v1.2.0

DuckDB reads the last 512 bytes of the file: eight 32-byte fields, then a 256-byte signature
(zeros: the extension is unsigned). Read from the end of the fields, they are the magic "4", the
platform the file was built for (which must be the loading DuckDB's exactly), the oldest C API
version the extension needs, the extension's version and its ABI ("C_STRUCT": the stable C API);
the first three fields are empty. The file is written anew, so a relink never gets a second footer.
"""

import argparse
import pathlib

FIELD = 32
SIGNATURE = 256


def footer(platform: str, extension_version: str, c_api_version: str) -> bytes:
    fields = ["", "", "", "C_STRUCT", extension_version, c_api_version, platform, "4"]
    for text in fields:
        if len(text.encode()) > FIELD:
            raise ValueError(f"a footer field holds at most {FIELD} bytes: {text!r}")
    return b"".join(text.encode().ljust(FIELD, b"\0") for text in fields) + bytes(SIGNATURE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", type=pathlib.Path)
    parser.add_argument("extension", type=pathlib.Path)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--extension-version", required=True)
    parser.add_argument("--c-api-version", required=True)
    arguments = parser.parse_args()
    arguments.extension.write_bytes(arguments.library.read_bytes() + footer(
        arguments.platform, arguments.extension_version, arguments.c_api_version))


if __name__ == "__main__":
    main()
