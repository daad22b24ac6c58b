#!/usr/bin/env bash
# Builds FreeType instrumented like the fuzz tree (coverage, ASan, UBSan),
# from the Debian source package of the installed libfreetype6 with its
# patches, into build-fuzz/freetype. scripts/fuzz.sh links the fuzz tree
# against it when it is there, so font_file_fuzz sees into the font parsers.
#
#   scripts/fuzz_freetype.sh
#
# The source index is fetched into a scratch folder of its own: the
# machine's apt setup is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
prefix="$(pwd)/$build_dir/freetype"
version=$(dpkg-query -W -f '${Version}' libfreetype6)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/lists/partial"
cat >"$work/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1)
apt-get "${apt[@]}" update >/dev/null
(cd "$work" && apt-get "${apt[@]}" source --download-only "freetype=$version" >/dev/null 2>&1)
dpkg-source -x "$work"/freetype_*.dsc "$work/src" >/dev/null

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_FLAGS="$flags" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
ninja -C "$work/build" -j "${JOBS:-3}" install >/dev/null
echo "instrumented FreeType $version in $prefix"
