#!/usr/bin/env bash
# Installs the Debian packages a job needs, skipping those already installed.
#   tools/install-deps.sh render   - what building and running corvane-render needs
#   tools/install-deps.sh test     - everything the test suite needs
#   tools/install-deps.sh windows  - cross-building Corvane.dll and testing it under Wine
set -euo pipefail

build_packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev
    libfftw3-dev  # Corvane Monitor's convolution on Linux
    libmysofa-dev  # SOFA HRTF sets for Corvane Monitor (its runtime package brings the KEMAR set)
    python3 python3-pil python3-cairo fonts-roboto-unhinted
)

test_packages=(
    googletest libgtest-dev libbenchmark-dev fst-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool imagemagick x11-utils openbox
    libglib2.0-bin  # gsettings: the framework reads the desktop scale through it (HiDPI test)
    ardour
    liblo-tools
    iproute2  # ip: an address of its own in the network namespace of a host test
    lv2-dev sordi  # lv2_validate and the sord_validate it runs
    jalv jackd2 python3-jack-client liblilv-dev  # a lilv host on a private JACK server
    iem-plugin-suite-vst  # the reference binaural decoder that the monitor's cost is measured against
    python3-h5py python3-numpy  # the SOFA files the reader's tests read, written at test time
)

# The cross build still runs the build machine's own tools (CMake, the framework's juceaide, the
# artwork generator and its font). libpng and libjpeg-turbo are built from Debian's source
# packages (dpkg-dev), GoogleTest from its sources (googletest); Wine and Xvfb run the tests.
windows_packages=(
    cmake ccache juce-modules-source python3 python3-pil python3-cairo fonts-roboto-unhinted
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    dpkg-dev googletest
    wine wine64 xvfb xauth imagemagick icoutils
)

case "${1:-}" in
    render) wanted=("${build_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
    windows) wanted=("${windows_packages[@]}") ;;
    *) echo "usage: $0 render|test|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
