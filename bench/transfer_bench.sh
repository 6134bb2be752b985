#!/usr/bin/env bash
# Transfer throughput of korvel's command-line mode against curl and lftp, all against one
# vsftpd on 127.0.0.1 in the same run: a binary download to disk, an upload, an ASCII download.
# Usage: bench/transfer_bench.sh [size_MiB=1024] [runs=5] [--blocks | --blocks-only]
#   --blocks also measures korvel's receive and send block sizes ("RBP" / "SBP").
# Needs: build/korvel (scripts/build), vsftpd (scripts/install-deps), curl, lftp; run as root
# (vsftpd binds port 21, which korvel's command-line mode always uses).
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE_MIB=${1:-1024}
RUNS=${2:-5}
BLOCKS=${3:-}
KORVEL=${KORVEL:-$PWD/build/bin/korvel}
VSFTPD=${VSFTPD:-/opt/korvel-tools/vsftpd/usr/sbin/vsftpd}
[ -x "$KORVEL" ] || { echo "build korvel first: scripts/build" >&2; exit 2; }
[ -x "$VSFTPD" ] || { echo "vsftpd missing: scripts/install-deps" >&2; exit 2; }

# The server's files live in memory (/dev/shm) so its disk does not set the pace; the clients
# read and write files on disk (/tmp).
work=$(mktemp -d /tmp/korvel-bench.XXXXXX)
srv=$(mktemp -d /dev/shm/korvel-bench.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work" "$srv"
}
trap cleanup EXIT
anon="$srv/anon"; pub="$anon/pub"; out="$work/out"
mkdir -p "$pub" "$out" "$work/empty" "$work/config"
chmod 755 "$anon" "$work/empty"; chmod 777 "$pub" "$out"; chown ftp "$pub"

cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=21
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$anon
ftp_username=ftp
nopriv_user=nobody
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
local_enable=NO
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate_network=NO
isolate=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=40000
pasv_max_port=40100
port_enable=YES
connect_from_port_20=NO
xferlog_enable=NO
max_per_ip=0
max_clients=0
CONF
"$VSFTPD" "$work/vsftpd.conf" >"$work/vsftpd.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/21) 2>/dev/null && break; sleep 0.1; done

echo "making ${SIZE_MIB} MiB test files" >&2
head -c $((SIZE_MIB * 1048576)) /dev/urandom > "$pub/data.bin"
# Text in the network form (CR LF): vsftpd sends it as stored.
python3 - "$pub/text.txt" "$SIZE_MIB" <<'PY'
import sys
line = b"The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
block = line * (1048576 // len(line) + 1)
with open(sys.argv[1], "wb") as f:
    f.write(block[:1048576] * int(sys.argv[2]))
PY
cp "$pub/data.bin" "$work/upload.bin"
chmod 644 "$pub"/*

export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config"
ini="$work/korvel.ini"
printf '[_config_]\nPASVMODE=1\n' > "$ini"
printf '[_config_]\n' > "$work/empty.ini"

# One timed run: prints "wall user sys" (seconds) on stdout.
timed() {
  local t="$work/time.txt"
  /usr/bin/time -f "%e %U %S" -o "$t" "$@" >/dev/null 2>"$work/last.err" || {
    echo "FAILED: $*" >&2; cat "$work/last.err" >&2; return 1; }
  cat "$t"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

declare -A WALL CPU
run_case() {  # name, command...
  local name=$1; shift
  local walls=() cpus=()
  for _ in $(seq "$RUNS"); do
    rm -f "$out"/* "$pub"/up.* 2>/dev/null || true
    sync
    read -r w u s < <(timed "$@")
    walls+=("$w"); cpus+=("$(echo "$u + $s" | bc -l)")
  done
  WALL[$name]=$(printf '%s\n' "${walls[@]}" | median)
  CPU[$name]=$(printf '%s\n' "${cpus[@]}" | median)
  echo "$name: wall ${walls[*]} -> median ${WALL[$name]} s; cpu median ${CPU[$name]} s" >&2
}

URL=ftp://127.0.0.1/pub
if [ "$BLOCKS" != "--blocks-only" ]; then

run_case korvel_get "$KORVEL" -i "$ini" "127.0.0.1:/pub/data.bin" "local:$out/data.bin"
cmp "$pub/data.bin" "$out/data.bin"
run_case curl_get curl -s "$URL/data.bin" -o "$out/data.bin"
run_case lftp_get lftp -c "set xfer:clobber on; open 127.0.0.1; get /pub/data.bin -o $out/data.bin"

run_case korvel_put "$KORVEL" -i "$ini" "local:$work/upload.bin" "127.0.0.1:/pub/up.bin"
run_case curl_put curl -s -T "$work/upload.bin" "$URL/up.bin"
run_case lftp_put lftp -c "open 127.0.0.1; put $work/upload.bin -o /pub/up.bin"

run_case korvel_ascii "$KORVEL" -i "$ini" "127.0.0.1:/pub/text.txt" "local:$out/text.txt" -ascii
run_case curl_ascii curl -s -B "$URL/text.txt" -o "$out/text.txt"
run_case lftp_ascii lftp -c "set xfer:clobber on; open 127.0.0.1; get -a /pub/text.txt -o $out/text.txt"

gib=$(echo "$SIZE_MIB / 1024" | bc -l)
row() {  # label, korvel, curl, lftp
  local kw=${WALL[$2]} cw=${WALL[$3]} lw=${WALL[$4]}
  local best=$cw; (( $(echo "$lw < $cw" | bc -l) )) && best=$lw
  printf '| %s | %.0f | %.0f | %.0f | %.2f | %.2f | %.2f | %.2f |\n' "$1" \
    "$(echo "$SIZE_MIB / $kw" | bc -l)" "$(echo "$SIZE_MIB / $cw" | bc -l)" \
    "$(echo "$SIZE_MIB / $lw" | bc -l)" "$(echo "$best / $kw" | bc -l)" \
    "$(echo "${CPU[$2]} / $gib" | bc -l)" "$(echo "${CPU[$3]} / $gib" | bc -l)" \
    "$(echo "${CPU[$4]} / $gib" | bc -l)"
}
echo
echo "Medians of $RUNS runs, ${SIZE_MIB} MiB, vsftpd on 127.0.0.1, passive mode."
echo
echo "| transfer | korvel MiB/s | curl MiB/s | lftp MiB/s | korvel vs faster peer | korvel CPU s/GiB | curl CPU s/GiB | lftp CPU s/GiB |"
echo "|---|---|---|---|---|---|---|---|"
row "binary download" korvel_get curl_get lftp_get
row "binary upload" korvel_put curl_put lftp_put
row "ASCII download" korvel_ascii curl_ascii lftp_ascii
fi

if [ -n "$BLOCKS" ]; then
  echo
  echo "| block size | download MiB/s | upload MiB/s |"
  echo "|---|---|---|"
  for b in 4096 16384 65536 131072 262144 524288 1048576; do
    printf '[_config_]\nPASVMODE=1\nRBP=%s\nSBP=%s\n' "$b" "$b" > "$ini"
    run_case "get_$b" "$KORVEL" -i "$ini" "127.0.0.1:/pub/data.bin" "local:$out/data.bin"
    run_case "put_$b" "$KORVEL" -i "$ini" "local:$work/upload.bin" "127.0.0.1:/pub/up.bin"
    printf '| %s | %.0f | %.0f |\n' "$b" "$(echo "$SIZE_MIB / ${WALL[get_$b]}" | bc -l)" \
      "$(echo "$SIZE_MIB / ${WALL[put_$b]}" | bc -l)"
  done
fi
