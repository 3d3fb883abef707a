#!/usr/bin/env bash
# Installs the Debian packages the project builds with, if any are missing.
# As root it runs apt-get itself; otherwise it prints the command to run.
# Arguments add to the list: the words "docs" (the API reference: Doxygen,
# Sphinx), "package" (the Debian packages and their install test: dpkg-dev,
# debootstrap) and "abi" (the ABI check: abigail-tools), or package names.
set -euo pipefail

extra=()
for a in "$@"; do
  case "$a" in
    docs) extra+=(doxygen python3-sphinx groff-base zsh) ;;
    package) extra+=(dpkg-dev debootstrap) ;;
    abi) extra+=(abigail-tools) ;;
    *) extra+=("$a") ;;
  esac
done

packages=(make cmake g++ pkg-config libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev libgsl-dev libhwy-dev libboost-dev
  python3-numpy python3-scipy python3-skimage
  python3-dev pybind11-dev python3-pytest python3-pywt python3-dask python3-distributed
  python3-venv python3-pip python3-setuptools python3-wheel
  libcli11-dev libsndfile1-dev libpng-dev libplplot-dev plplot-driver-cairo fonts-dejavu-core hyperfine
  libjpeg62-turbo-dev libtiff-dev ${extra[@]+"${extra[@]}"})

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
