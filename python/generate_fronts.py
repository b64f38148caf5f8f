#!/usr/bin/env python3
"""Write the fronts that the list gives: the build's files, the repository's, or the areas.

Usage: generate_fronts.py package INCLUDE OUTPUT   the package's generated files, into OUTPUT (the build)
       generate_fronts.py repository ROOT          the files kept in the repository (make regenerate)
       generate_fronts.py areas INCLUDE            the areas of the list, one a line (CMake reads them)

INCLUDE is the folder of the list, core/include/ks. The reader and one emitter per output live in
python/generate/ (its docstring lists them). Nothing here is imported at run time, and nothing
runs the extension: a cross build writes the same files.
"""

import argparse
import importlib.util
import pathlib
import sys


def _load_generators():
    """python/generate, loaded as a package by its path: a sys.path entry for python/ would make
    the unbuilt source package importable in the caller's process."""
    folder = pathlib.Path(__file__).resolve().parent / "generate"
    spec = importlib.util.spec_from_file_location("_koristar_generate", folder / "__init__.py",
                                                  submodule_search_locations=[str(folder)])
    package = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = package
    spec.loader.exec_module(package)
    return {name: importlib.import_module(f"{spec.name}.{name}") for name in (
        "reader", "array_functions", "array_stubs", "catalogue_module", "numba_overloads", "c_header",
        "scalar_stubs", "readme", "sensitivities_header")}


generators = _load_generators()
reader = generators["reader"]
read = reader.read


def package_files(include):
    """{file name: text} of the package's generated files."""
    library, areas, functions, _ = read(include)
    stubs = generators["array_stubs"]
    files = {"_ufuncs.pyi": stubs.UFUNCS_STUB.format(ufuncs="".join(f"{f.name}: np.ufunc\n" for f in functions)),
             "_catalogue.py": generators["catalogue_module"].catalogue_module(library, areas, functions),
             "_numba_overloads.py": generators["numba_overloads"].numba_module(functions)}
    for area, description in areas.items():
        chosen = [function for function in functions if function.area == area]
        files[f"{area}.py"] = generators["array_functions"].module(area, description, chosen)
        files[f"{area}.pyi"] = stubs.module_stub(area, description, chosen)
    return files


def regenerate(root):
    """{path: text} of the files kept in the repository that the list gives (make regenerate)."""
    include = root / "core" / "include" / "ks"
    library, areas, functions, _ = read(include)
    scalar, readme = generators["scalar_stubs"], generators["readme"]
    stubs = root / "python" / "pykoristar-stubs"
    files = {include / "c_api_functions.h": generators["c_header"].c_declarations(functions),
             include / "sensitivities.hpp": generators["sensitivities_header"].cpp_declarations(areas, functions),
             stubs / "__init__.pyi": scalar.scalar_package_stub(library, areas)}
    for area, description in areas.items():
        files[stubs / f"{area}.pyi"] = scalar.scalar_stub(area, description, functions)
    for page in (root / "README.md", root / "docs" / "index.md"):
        text = readme.rewritten(page.read_text(), readme.COUNT, rf"\g<1>{len(functions)}\g<2>", page)
        if page.name == "README.md":
            text = readme.rewritten(text, readme.README_TABLE,
                                    lambda m: m.group(1) + readme.readme_table(functions) + m.group(2), page)
        files[page] = text
    contract = root / "docs" / "numerical-contract.md"
    files[contract] = readme.rewritten(contract.read_text(), readme.GUARD_TABLE,
                                       lambda m: m.group(1) + readme.guard_table(functions) + m.group(2), contract)
    files[root / "python" / "pykoristar_vectorized" / "__init__.pyi"] = \
        generators["array_stubs"].package_stub(areas)
    return files


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    package = commands.add_parser("package", help="the package's generated files, into OUTPUT")
    package.add_argument("include", type=pathlib.Path)
    package.add_argument("output", type=pathlib.Path)
    repository = commands.add_parser("repository", help="the files kept in the repository (make regenerate)")
    repository.add_argument("root", type=pathlib.Path)
    areas = commands.add_parser("areas", help="the areas of the list, one a line")
    areas.add_argument("include", type=pathlib.Path)
    arguments = parser.parse_args(argv)
    if arguments.command == "package":
        arguments.output.mkdir(parents=True, exist_ok=True)
        for name, text in package_files(arguments.include).items():
            (arguments.output / name).write_text(text)
    elif arguments.command == "repository":
        for path, text in regenerate(arguments.root).items():
            path.write_text(text)
    else:
        print("\n".join(read(arguments.include)[1]))


if __name__ == "__main__":
    main()
