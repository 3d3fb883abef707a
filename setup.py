"""Builds the korvane Python package with the project's CMake build.

The extension korvane._core and libkorvane come from one CMake configuration
(tests off, KORVANE_PYTHON_WHEEL on: the extension finds the library in its
own directory); both are copied into the package. The CMake build tree is
build/pip under the source tree, and setuptools' own scratch stays in build/
as well.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.egg_info import egg_info

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(korvane\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the extension target with CMake, then copies the
    extension and the shared library into the package being built."""

    def build_extension(self, ext):
        build_dir = os.path.join(HERE, "build", "pip")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        subprocess.check_call([
            "cmake", "-S", HERE, "-B", build_dir,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKORVANE_BUILD_TESTS=OFF",
            "-DKORVANE_BUILD_PYTHON=ON",
            "-DKORVANE_BUILD_CLI=OFF",
            "-DKORVANE_PYTHON_WHEEL=ON",
            "-DPython3_EXECUTABLE=" + sys.executable,
        ])
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "korvane_python", "-j", jobs])

        target = os.path.abspath(self.get_ext_fullpath(ext.name))
        package_dir = os.path.dirname(target)
        os.makedirs(package_dir, exist_ok=True)
        built = os.path.join(build_dir, "python", "korvane", os.path.basename(target))
        shutil.copyfile(built, target)
        shutil.copymode(built, target)
        lib_dir = os.path.join(build_dir, "lib")
        shutil.copyfile(os.path.join(lib_dir, "libkorvane.so.1"), os.path.join(package_dir, "libkorvane.so.1"))


class EggInfoInBuild(egg_info):
    """Keeps the metadata setuptools writes out of the source tree."""

    def initialize_options(self):
        super().initialize_options()
        self.egg_base = os.path.relpath(os.path.join(HERE, "build", "pip-egg-info"), os.getcwd())
        os.makedirs(self.egg_base, exist_ok=True)


setup(
    version=project_version(),
    packages=["korvane", "korvane.pywt"],
    package_dir={"": "python"},
    package_data={"korvane.pywt": ["ecg.dat"]},
    ext_modules=[CMakeExtension("korvane._core")],
    cmdclass={"build_ext": CMakeBuild, "egg_info": EggInfoInBuild},
    zip_safe=False,
)
