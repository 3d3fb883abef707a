#!/usr/bin/env bash
# Installs the Debian packages the project builds with, if any are missing.
# As root it runs apt-get itself; otherwise it prints the command to run.
# Arguments add to the list: the words "docs" (the API reference: Doxygen,
# Sphinx), "package" (the Debian packages and their install test: dpkg-dev,
# debootstrap) and "abi" (the ABI check: abigail-tools), or package names.
# The words "core" (the library, its tests and benchmarks), "cli" (the
# command-line tool's libraries) and "python" (the Python package's) choose
# the parts to install; "cli" and "python" bring "core" with them. With none
# of the three, every part is installed.
set -euo pipefail

extra=()
want_core=0 want_cli=0 want_python=0
for a in "$@"; do
  case "$a" in
    core) want_core=1 ;;
    cli) want_core=1 want_cli=1 ;;
    python) want_core=1 want_python=1 ;;
    docs) extra+=(doxygen python3-sphinx groff-base zsh) ;;
    package) extra+=(dpkg-dev debootstrap) ;;
    abi) extra+=(abigail-tools) ;;
    *) extra+=("$a") ;;
  esac
done

if [ $want_core -eq 0 ]; then
  want_core=1 want_cli=1 want_python=1
fi
core_packages=(make cmake g++ pkg-config libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev libgsl-dev libhwy-dev libboost-dev)
python_packages=(python3-numpy python3-scipy python3-skimage
  python3-dev pybind11-dev python3-pytest python3-pywt python3-dask python3-distributed
  python3-venv python3-pip python3-setuptools python3-wheel)
python_packages+=(python-pywt-doc)   # PyWavelets' documented examples, run against korvane.pywt
cli_packages=(libcli11-dev libsndfile1-dev libpng-dev libplplot-dev plplot-driver-cairo fonts-dejavu-core hyperfine
  libjpeg62-turbo-dev libtiff-dev)

packages=()
[ $want_core -eq 1 ] && packages+=("${core_packages[@]}")
[ $want_python -eq 1 ] && packages+=("${python_packages[@]}")
[ $want_cli -eq 1 ] && packages+=("${cli_packages[@]}")
packages+=(${extra[@]+"${extra[@]}"})

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}"
  echo "Install them with:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  exit 1
fi
