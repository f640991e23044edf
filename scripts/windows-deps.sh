#!/usr/bin/env bash
# The libraries of the Windows board, cross-built here from Debian's own
# source packages with Debian's MinGW-w64 (the POSIX-threads compilers), as
# DLLs, so that the LGPL ones stay replaceable as shipped:
#   scripts/windows-deps.sh            builds what is missing, prints the prefix
# Each library goes into a prefix of its own under the cache
# ($TAVRIK_DEPS_CACHE, by default ~/.cache/tavrik, outside the clone), named
# by a hash of its Debian version, its recipe below, the toolchain and the
# libraries it builds on; a prefix whose hash matches is reused as it is. The
# board sees all of them merged (hard links) into one prefix,
# mingw-<hash of every library's hash>, whose path is the last line printed.
# Progress goes to stderr, each build's log beside its prefix.
set -euo pipefail
shopt -s inherit_errexit

TAVRIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$TAVRIK_ROOT/scripts/setup.sh"
TAVRIK_PACKAGES=(mingw-w64 dpkg-dev curl cmake ninja-build pkg-config perl python3 qt6-base-dev qt6-base-dev-tools
  autoconf automake libtool make xz-utils)
tavrik_install_packages >&2

cache="${TAVRIK_DEPS_CACHE:-$HOME/.cache/tavrik}"
host=x86_64-w64-mingw32
jobs="$(nproc)"
mkdir -p "$cache/src"

say() { echo "windows-deps: $*" >&2; }

# The versions Debian bookworm ships; `apt-get source` fetches exactly these.
declare -A version=(
  [qt6-base]=6.4.2+dfsg-10
  [mpg123]=1.31.2-1+deb12u1
  [lame]=3.100-6
  [libsndfile]=1.2.0-1+deb12u1
  [libsdl2]=2.26.5+dfsg-1
  [libebur128]=1.2.6-1
)
# In build order; a library's hash takes in the hashes of those before it
# that it builds on.
order=(qt6-base mpg123 lame libsndfile libsdl2 libebur128)
# TAVRIK_DEPS_ONLY="qt6-base ..." builds only those (while working on a recipe).
if [[ -n "${TAVRIK_DEPS_ONLY:-}" ]]; then read -ra order <<<"$TAVRIK_DEPS_ONLY"; fi
declare -A needs=([libsndfile]="mpg123 lame")
# Rough build times from scratch on two cores, for the warning.
declare -A minutes=([qt6-base]=30 [mpg123]=1 [lame]=1 [libsndfile]=1 [libsdl2]=2 [libebur128]=1)

toolchain="$cache/mingw-w64-posix.cmake"
toolchain_text="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host \$ENV{TAVRIK_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"
printf '%s' "$toolchain_text" | cmp -s - "$toolchain" || printf '%s' "$toolchain_text" >"$toolchain"

# The unpacked, Debian-patched source tree of a package, fetched once.
source_of() {
  local package="$1" dir
  dir="$cache/src/$package-${version[$package]}"
  if [[ ! -f "$dir/.unpacked" ]]; then
    if ! apt-cache showsrc "$package=${version[$package]}" 2>/dev/null | grep -q '^Package:'; then
      # bookworm's sources, in a file of their own beside the system's lists.
      if [[ "$(id -u)" -ne 0 ]]; then
        say "needs Debian's bookworm sources (deb-src); run this once as root"
        exit 1
      fi
      printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" >/etc/apt/sources.list.d/tavrik-bookworm-src.sources
      apt-get update -qq >&2
    fi
    rm -rf "$dir" && mkdir -p "$dir"
    # The files apt-get source would fetch, each checked against the SHA-256
    # sum of Debian's signed index. An upstream signature (.asc) is not
    # always on the mirrors; the sum of the tarball it signs is checked.
    # Where a mirror lacks Debian's packaging of a package (seen here for
    # libebur128), the upstream tarball is built alone, and the script says
    # so.
    local uri name size sum packaging=yes
    while read -r uri name size sum; do
      uri="${uri//\'/}"
      if ! curl -fsL -o "$dir/$name" "$uri"; then
        [[ "$name" == *.asc ]] && continue
        if [[ "$name" == *.debian.tar.* ]]; then
          say "$package: Debian's packaging ($name) is not on this mirror: building the upstream source alone"
          packaging=no
          continue
        fi
        say "cannot fetch $uri"
        exit 1
      fi
      echo "${sum#SHA256:}  $dir/$name" | sha256sum --check --quiet
    done < <(apt-get source -qq --print-uris "$package=${version[$package]}" | grep "^'")
    if [[ "$packaging" == yes ]]; then
      (cd "$dir" && dpkg-source --no-check -x ./*.dsc >&2)
    else
      (cd "$dir" && mkdir upstream && tar -xf ./*.orig.tar.* -C upstream --strip-components=1)
      touch "$dir/.upstream-only"
    fi
    touch "$dir/.unpacked"
  fi
  # The one directory dpkg-source unpacked into.
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# ---- the recipes: each builds from the source tree $src in $build into $prefix

build_qt6-base() {
  # Core, Gui, Widgets, Test and the Windows platform plugin with the jpeg, gif
  # and ico image readers; nothing the board does not use. Debian's host Qt
  # (the same 6.4.2) provides moc, rcc and uic. Debian's +dfsg tarball drops
  # the Wintab headers (tablet events off), and its cross patch turns on
  # androiddeployqt. With Direct2D off, the DirectWrite font database is not
  # compiled, but the platform plugin asks only for directwrite3 before
  # using it.
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # With OpenGL off, dynamic OpenGL stays on by Qt's rules (it is turned off
  # only by INPUT_opengl=no), and the platform plugin then asks a context
  # that does not exist whether OpenGL is software.
  sed -i '/^static inline bool isSoftwareGl()/,/^}/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
  cmake -G Ninja -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_vulkan=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF -DFEATURE_tabletevent=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_pdf=OFF -DFEATURE_sql_sqlite=OFF
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build"
}

# Autotools packages: the POSIX-threads compilers, DLLs only.
configure_mingw() {
  (cd "$build" && "$src/configure" --host="$host" --prefix="$prefix" --enable-shared --disable-static \
    CC="$host-gcc-posix" CXX="$host-g++-posix" "$@")
}

build_mpg123() {
  # libmpg123 is what libsndfile decodes MP3 with; the install also brings
  # libout123 and libsyn123, which the board does not ship.
  configure_mingw --with-cpu=x86-64 --with-audio=dummy --with-default-audio=dummy
  make -C "$build" -j "$jobs"
  make -C "$build" install
}

build_lame() {
  # libsndfile's MPEG support writes through LAME as well; it cannot be
  # built without it. LAME's export list names lame_init_old, which the
  # library no longer has: the MinGW linker refuses that.
  sed -i '/^lame_init_old$/d' "$src/include/libmp3lame.sym"
  configure_mingw --disable-frontend --disable-gtktest --disable-analyzer-hooks
  make -C "$build" -j "$jobs"
  make -C "$build" install
}

cmake_mingw() {
  cmake -G Ninja -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build"
}

build_libsndfile() {
  # WAV, AIFF, FLAC-less: the formats libsndfile reads by itself, and MPEG
  # through mpg123 and LAME.
  cmake_mingw -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DINSTALL_PKGCONFIG_MODULE=ON -DBUILD_REGTEST=OFF
}

build_libsdl2() {
  # The audio drivers WASAPI, winmm, DirectSound, disk and dummy. SDL's video
  # subsystem stays: without it the DLL does not link.
  cmake_mingw -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
}

build_libebur128() {
  cmake_mingw -DBUILD_STATIC_LIBS=OFF -DENABLE_TESTS=OFF
}


# ---- the licences and notices the board ships, into share/licenses/<package>/
# of each prefix: Debian's copyright file (every author and licence of the
# source package), the package's own licence texts, and for Qt the notices of
# the third-party code built into it. Which of Qt's bundled libraries that
# is comes from the build's log: a folder of src/3rdparty with a compiled
# object, or included by a source file that was compiled.
declare -A licence_files=(
  [qt6-base]="LICENSES/LGPL-3.0-only.txt LICENSES/GPL-3.0-only.txt LICENSES/GPL-2.0-only.txt"
  [mpg123]="COPYING" [lame]="COPYING LICENSE" [libsndfile]="COPYING" [libsdl2]="LICENSE.txt"
  [libebur128]="COPYING"
)
collect_notices() {
  local package="$1" prefix="$2" src="$3" into file
  into="$prefix/share/licenses/$package"
  rm -rf "$into" && mkdir -p "$into"
  if [[ -f "$src/debian/copyright" ]]; then
    cp "$src/debian/copyright" "$into/debian-copyright.txt"
  fi
  for file in ${licence_files[$package]}; do
    [[ -f "$src/$file" ]] && cp "$src/$file" "$into/$(basename "$file")"
  done
  if [[ "$package" == qt6-base ]]; then
    python3 - "$src" "$prefix.log" "$into" <<'PYTHON'
import json, os, re, shutil, sys
src, log, into = sys.argv[1:4]
compiled = set()
for line in open(log, encoding="utf-8", errors="replace"):
    m = re.search(r"Building (?:C|CXX) object (\S+)\.obj", line)
    if m:
        # src/gui/CMakeFiles/Gui.dir/text/x.cpp -> src/gui/text/x.cpp
        path = re.sub(r"CMakeFiles/[^/]+\.dir/", "", m.group(1)).replace("__/", "../")
        compiled.add(os.path.normpath(path))
# C sources that compiled files include as sources (tinycbor's), by name.
third = os.path.join(src, "src/3rdparty")
sources = {}
for name in os.listdir(third):
    for root, _, files in os.walk(os.path.join(third, name)):
        for file in files:
            if file.endswith((".c", ".cc")):
                sources.setdefault(file, set()).add(name)
used = set()
for path in compiled:
    m = re.match(r"src/3rdparty/([^/]+)/", path)
    if m:
        used.add(m.group(1))
    full = os.path.join(src, path)
    if os.path.isfile(full):
        text = open(full, errors="replace").read()
        for inc in re.findall(r'#\s*include\s*[<"][./]*3rdparty/([^/">]+)', text):
            used.add(inc)
        for inc in re.findall(r'#\s*include\s*[<"]([^/">]+\.cc?)[">]', text):
            if len(sources.get(inc, ())) == 1:
                used |= sources[inc]
lines = []
for name in sorted(used):
    folder = os.path.join(src, "src/3rdparty", name)
    attribution = os.path.join(folder, "qt_attribution.json")
    if not os.path.isfile(attribution):
        continue
    out = os.path.join(into, "3rdparty", name)
    os.makedirs(out, exist_ok=True)
    shutil.copy(attribution, out)
    entries = json.load(open(attribution, encoding="utf-8"), strict=False)
    for entry in entries if isinstance(entries, list) else [entries]:
        lines.append("%s %s: %s (%s)" % (entry.get("Name", name), entry.get("Version", ""),
                                          entry.get("License", ""), entry.get("Copyright", "").splitlines()[0] if entry.get("Copyright") else ""))
        licence = entry.get("LicenseFile")
        if licence and os.path.isfile(os.path.join(folder, licence)):
            shutil.copy(os.path.join(folder, licence), out)
open(os.path.join(into, "3rdparty.txt"), "w").write(
    "Third-party code built into this Qt (qtbase %s):\n" % os.path.basename(src) + "\n".join(lines) + "\n")
PYTHON
  fi
}

# ---- the driver

deps_prefixes=""
declare -A key
for package in "${order[@]}"; do
  recipe="$(declare -f "build_$package")"
  upstream=""
  for dep in ${needs[$package]:-}; do upstream+="${key[$dep]}"; done
  key[$package]="$(printf '%s\n' "${version[$package]}" "$recipe" "$toolchain_text" "$upstream" |
    sha256sum | cut -c1-12)"
done

missing=0
for package in "${order[@]}"; do
  [[ -f "$cache/mingw-$package-${key[$package]}/.built" ]] || missing=$((missing + ${minutes[$package]}))
done
if ((missing > 0)); then
  say "building the missing libraries from Debian's sources: about $missing minutes on two idle cores"
fi

for package in "${order[@]}"; do
  prefix="$cache/mingw-$package-${key[$package]}"
  if [[ ! -f "$prefix/.built" ]]; then
    src="$(source_of "$package")"
    build="$cache/build/$package"
    log="$prefix.log"
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    # Each recipe patches its own copy of the tree, never the fetched one.
    rm -rf "$build.src" && cp -a "$src" "$build.src"
    src="$build.src"
    say "$package ${version[$package]}: building (log: $log)"
    started=$SECONDS
    # In a job of its own, so that the recipe stops at its first failing step.
    (TAVRIK_DEPS_PREFIXES="$deps_prefixes" "build_$package") >"$log" 2>&1 &
    if ! wait $!; then
      tail -n 30 "$log" >&2
      say "$package: the build failed; see $log"
      exit 1
    fi
    touch "$prefix/.built"
    say "$package: built in $((SECONDS - started)) s"
    # ninja's record of each step's time, kept with the log.
    [[ -f "$build/.ninja_log" ]] && cp "$build/.ninja_log" "$prefix.ninja_log"
    rm -rf "$build" "$build.src"
  fi
  # The notices, collected again whenever their recipe changes.
  notices_key="$(declare -f collect_notices | sha256sum | cut -c1-12)"
  if [[ ! -f "$prefix/share/licenses/$package/.$notices_key" ]]; then
    collect_notices "$package" "$prefix" "$(source_of "$package")"
    touch "$prefix/share/licenses/$package/.$notices_key"
  fi
  deps_prefixes+="$prefix;"
done

# One prefix for the board: every library's files, hard-linked, made afresh
# each time (it takes a moment) so that it always holds the notices as
# collected now.
all="$(for package in "${order[@]}"; do echo "${key[$package]}"; done | sha256sum | cut -c1-12)"
merged="$cache/mingw-$all"
rm -rf "$merged.new"
mkdir -p "$merged.new"
for package in "${order[@]}"; do
  cp -alf "$cache/mingw-$package-${key[$package]}/." "$merged.new/"
done
rm -f "$merged.new/.built"
# Where the exact sources of what the board ships come from.
{
  echo "The libraries shipped with this board were built from Debian's source packages (bookworm),"
  echo "fetched with \`apt-get source PACKAGE=VERSION\` (Debian's patches applied), by the script"
  echo "scripts/windows-deps.sh of the board's own source, which also holds the few changes made"
  echo "for the cross-build (in its recipes):"
  echo
  for package in "${order[@]}"; do
    if [[ -f "$cache/src/$package-${version[$package]}/.upstream-only" ]]; then
      echo "  $package ${version[$package]} (its upstream tarball alone: Debian's packaging was not on the mirror)"
    else
      echo "  $package ${version[$package]}"
    fi
  done
  echo
  echo "Compilers and the MinGW-w64 runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll):"
  dpkg-query -W -f '  ${source:Package} ${source:Version} (Debian package ${Package})\n' \
    gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev
} >"$merged.new/share/licenses/SOURCES.txt"
rm -rf "$merged"
mv "$merged.new" "$merged"
say "libraries ready in $((SECONDS)) s"
echo "$merged"
