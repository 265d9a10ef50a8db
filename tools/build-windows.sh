#!/usr/bin/env bash
# Cross-builds the Windows plug-in, Corvane.dll (VST 2 and AAX entry points in one 64-bit DLL),
# into build-windows/ with mingw-w64, from a Debian bookworm machine, as root:
#
#   tools/build-windows.sh             - the DLL
#   tools/build-windows.sh --tests     - the DLL and the Windows test programs
#
# It installs the Debian packages it lacks, builds libpng, libjpeg-turbo and libmysofa for Windows
# from Debian's source packages once (cached by version in CORVANE_WINDOWS_CACHE, by default
# ~/.cache/corvane-windows), then configures and builds. CORVANE_WINDOWS_BUILD_DIR and
# CORVANE_JOBS override the build folder and the number of parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

build_tests=0
case "${1:-}" in
    "") ;;
    --tests) build_tests=1 ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

build_dir=${CORVANE_WINDOWS_BUILD_DIR:-build-windows}
jobs=${CORVANE_JOBS:-$(nproc)}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
cache_root=${CORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-windows}
mingw_sysroot=/usr/x86_64-w64-mingw32

started=$SECONDS
step() { echo "== [$((SECONDS - started)) s] $*"; }

step "Debian packages"
tools/install-deps.sh windows

# The libraries are keyed by the versions Debian offers for them and by the compiler, so a
# Debian update or a change of this recipe builds them afresh; anything else reuses them.
recipe_version=1
candidate() { apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'; }
png_version=$(candidate libpng16-16)
jpeg_version=$(candidate libjpeg62-turbo)
gcc_version=$(x86_64-w64-mingw32-gcc-posix -dumpversion)
deps_key=$(echo "png-${png_version}_jpeg-${jpeg_version}_gcc-${gcc_version}_r${recipe_version}" | tr ':~+' '___')
deps_prefix=$cache_root/$deps_key
# Corvane Monitor's SOFA reader, in a folder of its own (so that the image libraries stay as
# they are cached).
mysofa_recipe_version=1
mysofa_version=$(candidate libmysofa1)
mysofa_key=$(echo "mysofa-${mysofa_version}_gcc-${gcc_version}_r${mysofa_recipe_version}" | tr ':~+' '___')
mysofa_prefix=$cache_root/$mysofa_key

deb_src_entry=/etc/apt/sources.list.d/corvane-windows-deb-src.sources
work=
cleanup() { rm -f "$deb_src_entry"; [ -z "$work" ] || rm -rf "$work"; }
trap cleanup EXIT

# Source packages come from the archive that the machine's own binary packages come from,
# through a deb-src entry that lives only as long as the download.
fetch_sources() {  # <folder> <source package...>
    local into=$1 uri codename
    shift
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    if [ -z "$uri" ]; then
        uri=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
    fi
    uri=${uri:-http://deb.debian.org/debian}
    # shellcheck source=/dev/null
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

    cat > "$deb_src_entry" <<EOF
Types: deb-src
URIs: $uri
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get update -q -o Dir::Etc::sourcelist="$deb_src_entry" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0
    (cd "$into" && apt-get source -q --download-only "$@")
    rm -f "$deb_src_entry"
    for dsc in "$into"/*.dsc; do
        (cd "$into" && dpkg-source -q -x "$(basename "$dsc")")
    done
}

build_libpng() {
    local source=$1 work=$2 prefix=$3
    cmake -S "$source" -B "$work/png" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DZLIB_LIBRARY="$mingw_sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_sysroot/include" >/dev/null
    nice -n 10 cmake --build "$work/png" -j "$jobs" >/dev/null
    cmake --install "$work/png" >/dev/null
}

build_libjpeg() {
    local source=$1 work=$2 prefix=$3
    cmake -S "$source" -B "$work/jpeg" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    # The library alone: its command-line programs are of no use here.
    nice -n 10 cmake --build "$work/jpeg" -j "$jobs" --target jpeg-static >/dev/null

    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
    # jpegint.h too: the framework's loader asks for the library's internals.
    cp "$source"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$work/jpeg/jconfig.h" "$prefix/include/"

    # mingw's rpcndr.h declares the same "boolean" (unsigned char), and jconfig.h then leaves
    # out its own. The framework includes jpeglib.h inside a namespace and names the type
    # there, so it must always be declared; repeating the same typedef is harmless.
    sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1 \/* always: the framework names jpeglib'"'"'s own boolean *\//' "$prefix/include/jconfig.h"
    grep -q "typedef unsigned char boolean" "$prefix/include/jconfig.h"
}

# libmysofa with its own CMake: the static library alone, with mingw's zlib; its export header
# made for a static library (no dllimport in its declarations).
build_libmysofa() {
    local source=$1 work=$2 prefix=$3
    cmake -S "$source" -B "$work/mysofa" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTS=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DCMAKE_C_FLAGS=-DMYSOFA_STATIC_DEFINE \
        -DZLIB_LIBRARY="$mingw_sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_sysroot/include" >/dev/null
    nice -n 10 cmake --build "$work/mysofa" -j "$jobs" --target mysofa-static >/dev/null

    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$(find "$work/mysofa" -name libmysofa.a | head -n 1)" "$prefix/lib/"
    cp "$source/src/hrtf/mysofa.h" "$prefix/include/"
}

if [ -f "$deps_prefix/BUILT" ]; then
    step "libpng and libjpeg-turbo for Windows: cached in $deps_prefix"
else
    step "libpng and libjpeg-turbo for Windows: building into $deps_prefix"
    mkdir -p "$cache_root"
    work=$(mktemp -d "$cache_root/work.XXXXXX")
    mkdir -p "$work/sources" "$work/prefix"
    fetch_sources "$work/sources" libpng1.6 libjpeg-turbo
    build_libpng "$(find "$work/sources" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)" "$work" "$work/prefix"
    build_libjpeg "$(find "$work/sources" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)" "$work" "$work/prefix"
    (cd "$work/sources" && ls ./*.dsc) > "$work/prefix/SOURCES"
    touch "$work/prefix/BUILT"
    rm -rf "$deps_prefix"
    mv "$work/prefix" "$deps_prefix"
    rm -rf "$work"
    work=
fi

if [ -f "$mysofa_prefix/BUILT" ]; then
    step "libmysofa for Windows: cached in $mysofa_prefix"
else
    step "libmysofa for Windows: building into $mysofa_prefix"
    mkdir -p "$cache_root"
    work=$(mktemp -d "$cache_root/work.XXXXXX")
    mkdir -p "$work/sources" "$work/prefix"
    fetch_sources "$work/sources" libmysofa
    build_libmysofa "$(find "$work/sources" -maxdepth 1 -type d -name 'libmysofa-*' | head -n 1)" "$work" "$work/prefix"
    (cd "$work/sources" && ls ./*.dsc) > "$work/prefix/SOURCES"
    touch "$work/prefix/BUILT"
    rm -rf "$mysofa_prefix"
    mv "$work/prefix" "$mysofa_prefix"
    rm -rf "$work"
    work=
fi

# pluginval for Windows, from the validators' sources beside the repository, hosting VST 2 through
# our own header: the third-party validator the Linux builds pass, run on Corvane.dll under Wine.
# Cached by its sources, our header, the compiler and this recipe.
pluginval_exe=
pluginval_tarball=../shared/validators/pluginval-src.tar.xz
if [ "$build_tests" = 1 ]; then
    if [ -f "$pluginval_tarball" ]; then
        pluginval_key=$( (sha256sum "$pluginval_tarball" tests/windows/pluginval/CMakeLists.txt plugin/vst2sdk/pluginterfaces/vst2.x/*.h; echo "$gcc_version") | sha256sum | cut -c1-16)
        pluginval_dir=$cache_root/pluginval-$pluginval_key
        if [ -f "$pluginval_dir/pluginval.exe" ]; then
            step "pluginval for Windows: cached in $pluginval_dir"
        else
            step "pluginval for Windows: building into $pluginval_dir"
            mkdir -p "$cache_root"
            pluginval_work=$(mktemp -d "$cache_root/pluginval-work.XXXXXX")
            tar -xJf "$pluginval_tarball" -C "$pluginval_work"
            pluginval_source=$(find "$pluginval_work" -maxdepth 2 -name VERSION -printf '%h\n' | head -n 1)
            cmake -S tests/windows/pluginval -B "$pluginval_work/build" \
                -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
                -DCORVANE_MINGW_PREFIX="$deps_prefix" \
                -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
                -DPLUGINVAL_SOURCE="$pluginval_source" -DCORVANE_VST2_HEADERS="$repo/plugin/vst2sdk" \
                >"$pluginval_work/configure.log" 2>&1 || { cat "$pluginval_work/configure.log"; rm -rf "$pluginval_work"; exit 1; }
            nice -n 10 cmake --build "$pluginval_work/build" -j "$jobs" >"$pluginval_work/build.log" 2>&1 ||
                { tail -n 60 "$pluginval_work/build.log"; rm -rf "$pluginval_work"; exit 1; }
            rm -rf "$pluginval_dir"
            mkdir -p "$pluginval_dir"
            cp "$(find "$pluginval_work/build" -name pluginval.exe | head -n 1)" "$pluginval_dir/pluginval.exe"
            rm -rf "$pluginval_work"
        fi
        pluginval_exe=$pluginval_dir/pluginval.exe
    else
        step "pluginval for Windows: SKIPPED, $pluginval_tarball not found"
    fi
fi

step "Configuring $build_dir"
mkdir -p "$build_dir"
cmake -S . -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCORVANE_MINGW_PREFIX="$deps_prefix;$mysofa_prefix" \
    -DCORVANE_WINDOWS_PLUGINVAL="$pluginval_exe" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DCORVANE_BUILD_TESTS=OFF \
    -DCORVANE_BUILD_BENCHMARKS=OFF \
    -DCORVANE_ROBOTO_REGULAR_TTF=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf \
    >"$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; exit 1; }

targets=(Corvane_VST CorvaneMonitor_VST)
if [ "$build_tests" = 1 ]; then
    targets+=(corvane_windows_tests)
fi

step "Building ${targets[*]} (-j $jobs)"
nice -n 10 cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

dll=$(find "$build_dir/plugin" -name Corvane.dll -path '*VST*' | head -n 1)
step "Built $dll"
monitor_dll=$(find "$build_dir/monitor" -name 'Corvane Monitor.dll' -path '*VST*' | head -n 1)
step "Built $monitor_dll"
