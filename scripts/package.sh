#!/bin/bash
# Builds the Debian package build-deb/quillbell_<version>_<arch>.deb from the sources.
# Needs the build packages of scripts/debian-packages.txt (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-deb -j"$(nproc)"
(cd build-deb && cpack -G DEB)
ls "$PWD"/build-deb/quillbell_*.deb
