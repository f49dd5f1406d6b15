#!/usr/bin/env bash
# The Debian package as a user meets it: built with cpack, its dependencies as computed, unpacked into a
# scratch root, and its menu entry run as a desktop runs it (menu_entry_test.sh).
# usage: package_test.sh BUILD_DIR SCRATCH_DIR SERVICE_URL
set -euo pipefail

build_dir=$1
scratch=$2
service_url=$3
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/packages" "$scratch/root"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack did not make the package"; }
package=$(ls "$scratch"/packages/postcode-lookup_*.deb)

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in fonts-wqy-microhei libqt6widgets6 libqt6gui6 libcurl4 libmicrohttpd12 libasound2; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed"
done

dpkg -x "$package" "$scratch/root"
for file in usr/bin/postcode-lookup usr/bin/postcode-lookup-launcher usr/bin/postcode-service \
    usr/share/postcode-lookup/post_offices.tsv usr/share/postcode-lookup/post_offices.LICENSE \
    usr/share/doc/postcode-lookup/copyright \
    usr/share/applications/org.example.PostcodeLookup.desktop \
    usr/share/metainfo/org.example.PostcodeLookup.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/org.example.PostcodeLookup.png \
    usr/share/icons/hicolor/scalable/apps/org.example.PostcodeLookup.svg; do
    [ -f "$scratch/root/$file" ] || fail "the package holds no $file"
done

# The menu entry starts the bundled service on the program's address when that is a port of 127.0.0.1.
if ! [[ $service_url =~ ^http://127\.0\.0\.1:([0-9]+)/?$ ]]; then
    echo "SKIP: the program asks $service_url, which the bundled service cannot serve"
    exit 0
fi
port=${BASH_REMATCH[1]}
# In a network namespace of its own the port is free, whatever this machine runs on it.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    unshare --net -- "$here/menu_entry_test.sh" "$scratch/root" "$scratch" "$port" --own-network
elif ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    "$here/menu_entry_test.sh" "$scratch/root" "$scratch" "$port"
else
    echo "SKIP: something already listens on 127.0.0.1:$port, and no network namespace can be made here"
fi
