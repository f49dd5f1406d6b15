#!/usr/bin/env bash
# The Debian package as a user meets it: built with cpack, its dependencies as computed, unpacked into a
# scratch root, its batch command run from there, and its menu entry run as a desktop runs it
# (menu_entry_test.sh).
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
    usr/bin/postcode-lookup-batch usr/share/man/man1/postcode-lookup-batch.1.gz \
    usr/share/postcode-lookup/post_offices.tsv usr/share/postcode-lookup/post_offices.LICENSE \
    usr/share/postcode-lookup/division_names.tsv usr/share/postcode-lookup/towns.tsv \
    usr/share/postcode-lookup/divisions.LICENSE \
    usr/share/postcode-lookup/division_pinyin.tsv usr/share/postcode-lookup/character_pinyin.tsv \
    usr/share/postcode-lookup/other_regions.tsv usr/share/postcode-lookup/pinyin.LICENSE \
    usr/share/postcode-lookup/taiwan.LICENSE \
    usr/share/doc/postcode-lookup/copyright \
    usr/share/applications/org.example.PostcodeLookup.desktop \
    usr/share/metainfo/org.example.PostcodeLookup.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/org.example.PostcodeLookup.png \
    usr/share/icons/hicolor/scalable/apps/org.example.PostcodeLookup.svg; do
    [ -f "$scratch/root/$file" ] || fail "the package holds no $file"
done

# The batch command as installed: it finds the installed national data beside it, answers a line of three
# fields and a line it cannot read in order, and says so in its exit status.
batch=$scratch/root/usr/bin/postcode-lookup-batch
gzip -t "$scratch/root/usr/share/man/man1/postcode-lookup-batch.1.gz" || fail "the manual page is not gzip'd"
"$batch" --help | grep -q "^usage: postcode-lookup-batch" || fail "postcode-lookup-batch --help shows no usage"
"$batch" --help | grep -q "$scratch/root/usr/share/postcode-lookup/post_offices.tsv" ||
    fail "postcode-lookup-batch does not read the installed data: $("$batch" --help | grep -A1 -e --data)"
status=0
rows=$(printf '北京\t北京\t东城区\n北京\t\001\t\n' | "$batch" 2>"$scratch/batch.err") || status=$?
[ "$status" -eq 1 ] || fail "postcode-lookup-batch exited with $status, not 1: $(cat "$scratch/batch.err")"
[[ $(sed -n 1p <<<"$rows") == $'北京\t北京\t东城区\t1000'[0-9][0-9]$'\t北京市\t北京市\t东城区\t'*$'\tdivision' ]] ||
    fail "postcode-lookup-batch gave no code for 北京 北京 东城区: $rows"
[[ $(sed -n 2p <<<"$rows") == *$'\tunreadable: a control character' ]] ||
    fail "postcode-lookup-batch did not refuse a line: $rows"
grep -q "reading standard input as UTF-8" "$scratch/batch.err" || fail "no encoding report: $(cat "$scratch/batch.err")"
printf '北京\t北京\t东城区\n' | "$batch" --csv >"$scratch/batch.csv" || fail "postcode-lookup-batch --csv failed"
[ "$(head -c3 "$scratch/batch.csv" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the CSV has no byte-order mark"
echo "postcode-lookup-batch: $(sed -n 1p <<<"$rows")"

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
