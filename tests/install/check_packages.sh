#!/usr/bin/env bash
# Installs the Debian packages and the Python wheel into a fresh Debian root
# (debootstrap, as root; no container) and uses them there as a user would:
# a C program built through pkg-config, the tool on a signal and its manual
# page, `import korvane` from the system interpreter, and the wheel in a new
# virtual environment.
#   check_packages.sh PACKAGE_DIR WHEEL_DIR
# The Debian mirror and suite are this machine's own (its APT sources).
set -euo pipefail
debs=$(cd "$1" && pwd) wheels=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

fail() { echo "check_packages: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (tools/deps.sh package)"
ls "$debs"/*.deb >/dev/null 2>&1 || fail "no Debian package in $debs (make package)"
ls "$wheels"/korvane-*.whl >/dev/null 2>&1 || fail "no wheel in $wheels (make wheel)"

# The first Debian mirror and suite of the machine's APT sources.
mirror="" suite=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  m=$(awk '/^URIs:/ {print $2; exit}' "$f") s=$(awk '/^Suites:/ {print $2; exit}' "$f")
  case "$m" in *debian-security*|"") continue ;; esac
  mirror=$m suite=$s; break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  read -r mirror suite < <(awk '$1 == "deb" && $2 !~ /security/ {print $2, $3; exit}' /etc/apt/sources.list)
fi
[ -n "$mirror" ] && [ -n "$suite" ] || fail "no Debian mirror found in the APT sources"

root=$(mktemp -d /tmp/korvane-root.XXXXXX)
chmod 755 "$root"
cleanup() {
  for m in proc dev/pts dev; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

echo "== debootstrap $suite from the machine's mirror into $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$root.log" 2>&1 \
  || { tail -20 "$root.log"; fail "debootstrap failed"; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

mkdir -p "$root/pkg" "$root/wheel" "$root/work/data"
cp "$debs"/*.deb "$root/pkg/"
cp "$wheels"/korvane-*.whl "$root/wheel/"
cp "$source_dir/data/PieceRegular10.txt" "$root/work/data/"

echo "== apt-get install ./*.deb (and a compiler for the C program)"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends /pkg/*.deb gcc libc6-dev pkg-config python3-venv man-db >/dev/null' \
  || fail "the packages do not install"

cat > "$root/work/app.c" <<'C'
#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/signal_aux.h>
#include <stdio.h>
#include <stdlib.h>
int main(void) {
    double *x = NULL;
    signal_read_result r = read_signal("data/PieceRegular10.txt", &x);
    if (r.kind != SIGNAL_READ_VALUES) return 1;
    double *y = malloc(sizeof(double) * r.count);
    visushrink(x, r.count, 4, "db5", "dwt", "sym", "soft", "all", y);
    printf("korvane %s denoised %d samples\n", korvane_version(), r.count);
    free(x);
    free(y);
    return 0;
}
C

echo "== use them"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -euc '
  cd /work
  cc app.c $(pkg-config --cflags --libs korvane) -o app && ./app
  korvane --version
  korvane denoise data/PieceRegular10.txt -o clean.txt && test "$(wc -l < clean.txt)" = 1024
  korvane denoise data/PieceRegular10.txt -o clean.txt --plot clean.png && test -s clean.png
  man -w korvane >/dev/null
  test -f /usr/share/bash-completion/completions/korvane
  python3 -c "import korvane, numpy; print(\"python3-korvane\", korvane.__version__, korvane.denoise.denoise(numpy.loadtxt(\"data/PieceRegular10.txt\")).shape)"
  apt-get remove -y -qq python3-korvane >/dev/null
  python3 -m venv --system-site-packages /work/env
  /work/env/bin/pip install -q --no-index /wheel/korvane-*.whl
  cd / && /work/env/bin/python -c "import korvane; print(\"wheel\", korvane.__version__, korvane.__file__)"
' || fail "a package does not work after installing"
echo "check_packages: the Debian packages and the wheel install and work in a fresh Debian root"
