#!/usr/bin/env bash
# Builds a sample installation from nothing, with the network's own tools:
#   scripts/install-sample.sh [DIR] [BIN]     (default out/sample, build/bin)
#
# DIR/net      the network: file servers FS1 and FS2
#   FS1\SYS:MHS\MAIL     the Service Manager's mail tree, gateways QB and FAX;
#                        GATES\QB\PUBLIC holds INDROP.EXE, QBPATH.TXT, TR.QBS.
#                        HUBSETUP installs it from FS1\SYS:\, the Service
#                        Manager's program directory (HUBRELAY.EXE, QBSERVIC.BAT,
#                        BOOK.TXT), so that it is SYS:MHS, where HUBCHECK and
#                        QBMHSCON look first
#   FS1\SYS:MHS\EXE      MHSUSER.EXE and MHSVER.COM, for the configuration utility
#   FSn\SYS:QB           the Quillbay data directory of each server: the
#                        programs (links), TEMPLATE.CAT, TR.QBS, BOOK, SYS.QBC,
#                        MHSSRVRS.TXT, PW.QBS, QBUSERS.TXT, and what QBMHSCON
#                        writes there: QBNETDIR.TAB, MHSUSERS.TXT
#   FSn\SYS:MAIL\<id>    the users' note directories; RP and RP\SQ beside them
# DIR/ws/hub   the Service Manager's workstation, logged in to FS1 as MAILER,
#              F: mapped to FS1\SYS:
# DIR/ws/ann, joe (FS1) and bob (FS2): the users' workstations, logged in
# DIR/ws/admin a supervisor of both servers, who registers the users and the
#              group with QBMHSCON (DIR/qbmhscon-FSn.log: what it showed)
# DIR/ids      the users' object IDs, for the scripts that drive the sample
#
# Users: Ann Zed and Joe Smith on FS1, Bob Able on FS2; the group Staff (all
# three). Every password is drawn at random here, passed only on standard
# input, and forgotten: the binderies keep verifiers, PW.QBS the service
# user's password under a pad.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-out/sample}
bin=${2:-$root/build/bin}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
bin=$(cd "$bin" && pwd)
data=$bin/../data
net=$dir/net
[ -e "$net" ] && { echo "$dir already holds an installation" >&2; exit 1; }

qbnet() { "$bin/qbnet" "$net" "$@" >/dev/null; }
# An answer typed a little at a time: setqbc drops keys typed before it asks.
answer() { for _ in $(seq 100); do echo "$1"; sleep 0.1; done; }
secret() { head -c 18 /dev/urandom | base64; }
id_of() { "$bin/qbnet" "$net" show "$1" | awk -v n="$2" '$1 == "user" && $3 == n { print $2 }'; }

qbnet create
qbnet server FS1
qbnet server FS2

# The service user QUILLBAY, with one password on both servers and in PW.QBS.
svc=$(secret)
for fs in FS1 FS2; do
  printf '%s\n' "$svc" | qbnet user "$fs" QUILLBAY
  qbnet mkdir "$fs" 'SYS:QB\BOOK'
  qbnet mkdir "$fs" 'SYS:MAIL\RP\SQ'
  qbnet grant "$fs" QUILLBAY SYS:QB RWOCEFM
  qbnet grant "$fs" QUILLBAY SYS:MAIL RWOCEFM
done

# Users, each logged in on a workstation of its own.
declare -A home=([ANN]=FS1 [JOE]=FS1 [BOB]=FS2)
: >"$dir/ids"
for u in ANN JOE BOB; do
  pw=$(secret)
  printf '%s\n' "$pw" | qbnet user "${home[$u]}" "$u"
  ws=$dir/ws/${u,,}
  qbnet join "$ws"
  printf '%s\r' "$pw" | QBSTATION=$ws "$bin/login" "${home[$u]}/$u" >/dev/null
  echo "$u ${home[$u]} $(id_of "${home[$u]}" "$u")" >>"$dir/ids"
done
id() { awk -v n="$1" '$1 == n { print $3 }' "$dir/ids"; }

# The Service Manager's workstation: MAILER on FS1, where the mail tree is.
pw=$(secret)
printf '%s\n' "$pw" | qbnet user FS1 MAILER
qbnet grant FS1 MAILER SYS: RWOCEFM
hub=$dir/ws/hub
qbnet join "$hub"
printf '%s\r' "$pw" | QBSTATION=$hub "$bin/login" FS1/MAILER >/dev/null
export QBSTATION=$hub
"$bin/map" 'F:=FS1\SYS:' >/dev/null
"$bin/command" /C F: >/dev/null   # the current drive, for the router
# FS2 is set up as its service user, the way the gateway reaches it.
printf '%s\r' "$svc" | "$bin/attach" FS2/QUILLBAY >/dev/null
printf '%s\r%s\r' "$svc" "$svc" | "$bin/qbpw" 'F:\QB\PW.QBS' >/dev/null
unset pw svc

# MHS's own programs, as the configuration utility finds them. MHSVER.COM is
# read as a file, and the host layer opens no link, so it is a copy.
qbnet mkdir FS1 'SYS:MHS\EXE'
exe=$net/FS1/SYS/MHS/EXE
if [ -x "$bin/mhsuser" ]; then ln -s "$bin/mhsuser" "$exe/MHSUSER.EXE"; fi
if [ -x "$bin/mhsver" ]; then cp "$bin/mhsver" "$exe/MHSVER.COM"; fi

# The address book and the server list, made once for both servers.
src=$dir/src
mkdir -p "$src/book"
cat >"$src/book.txt" <<'EOF'
person first=Ann   last=Zed    address="ANN @ SALES"
person first=Joe   last=Smith  address="JOE @ SALES"
person first=Bob   last=Able   address="BOB @ SALES"
person first=Fax   last=Office address="FAXUSER @ FAX"
group  first=Staff             address="STAFF @ SALES" members="Ann Zed; Joe Smith; Bob Able"
EOF
"$bin/qbbook" build "$src/book.txt" "$src/book" >/dev/null
printf '%s\r\n' "; the file servers of this installation" 'FS1 = FS1\SYS:QB' 'FS2 = FS2\SYS:QB' \
  >"$src/MHSSRVRS.TXT"

# Each server's Quillbay data directory.
for fs in FS1 FS2; do
  for p in INDROP1 INDROP2 INDROP3; do
    if [ -x "$bin/${p,,}" ]; then ln -s "$bin/${p,,}" "$net/$fs/SYS/QB/$p.EXE"; fi
  done
  for f in "$data/TEMPLATE.CAT" "$data/TR.QBS" "$src/MHSSRVRS.TXT"; do
    "$bin/ncopy" "C:$f" "$fs\\SYS:QB\\$(basename "$f")" >/dev/null
  done
  for f in QBBOOK.TXT QBBOOK.IDX; do
    "$bin/ncopy" "C:$src/book/$f" "$fs\\SYS:QB\\BOOK\\$f" >/dev/null
  done
  "$bin/setqbc" "$fs\\SYS:QB\\SYS.QBC" AP BOOK < <(answer Y) >/dev/null
done
"$bin/ncopy" 'F:\QB\PW.QBS' 'FS2\SYS:QB\PW.QBS' >/dev/null

# The Service Manager, installed by HUBSETUP on the Service Manager's
# workstation from its program directory F:\ (FS1\SYS:\), with HUBCHECK and
# HUBTREE beside it and its name typed at the prompt: the mail tree, the QB
# gateway with INDROP.EXE and TR.QBS, QBHOST.TXT, QBSERVE.FLG, QBSERVIC.BAT.
"$bin/ncopy" "C:$src/book.txt" 'F:\BOOK.TXT' >/dev/null   # the mark of Quillbay
ln -s "$bin/hubcheck" "$net/FS1/SYS/HUBCHECK.EXE"
ln -s "$bin/hubtree" "$net/FS1/SYS/HUBTREE.EXE"
"$bin/qbscreen" type $'SALES\r'
PATH="$bin:$PATH" COMSPEC="C:$bin/command" "$bin/hubsetup" </dev/null >"$dir/hubsetup.log" 2>&1
grep -q 'installation complete' "$dir/hubsetup.log" || { cat "$dir/hubsetup.log" >&2; exit 1; }
qbnet mkdir FS1 'SYS:MHS\MAIL\PUBLIC'  # NETDIR.TAB
for d in IN IPARCEL OUT OPARCEL PUBLIC; do qbnet mkdir FS1 "SYS:MHS\\MAIL\\GATES\\FAX\\$d"; done

# The registration: QBMHSCON on each server, run by a supervisor of both
# from the server's Quillbay data directory, the operator's keys typed into
# the key queue. It lists QBUSERS.TXT and GROUPS.DEF, the operator gives
# each name its short name (the address book's: ANN, JOE, STAFF, BOB), and
# it makes the mailboxes and writes QBNETDIR.TAB, MHSUSERS.TXT, NETDIR.TAB
# and, on the first server, QBPATH.TXT.
printf '"Ann","Zed","SYS:MAIL\\%s"\r\n"Joe","Smith","SYS:MAIL\\%s"\r\n' "$(id ANN)" "$(id JOE)" \
  >"$net/FS1/SYS/QB/QBUSERS.TXT"
printf '"Bob","Able","SYS:MAIL\\%s"\r\n' "$(id BOB)" >"$net/FS2/SYS/QB/QBUSERS.TXT"
printf 'Staff = Ann Zed, Joe Smith, Bob Able;\r\n' >"$net/FS1/SYS/QB/GROUPS.DEF"
printf 'FS1\\SYS:MHS\r\n' >"$net/FS2/SYS/QB/MHSPATH.TXT"
for fs in FS1 FS2; do
  : >"$net/$fs/SYS/QB/BOOK.IDX"   # the mark of an installed Quillbay
  if [ -x "$bin/qbmhscon" ]; then ln -s "$bin/qbmhscon" "$net/$fs/SYS/QB/QBMHSCON.EXE"; fi
done
pw=$(secret)
adm=$dir/ws/admin
qbnet join "$adm"
for fs in FS1 FS2; do
  printf '%s\n' "$pw" | qbnet user "$fs" ADMIN
  qbnet equals "$fs" ADMIN SUPERVISOR
done
printf '%s\r' "$pw" | QBSTATION=$adm "$bin/login" FS1/ADMIN >/dev/null
printf '%s\r' "$pw" | QBSTATION=$adm "$bin/attach" FS2/ADMIN >/dev/null
unset pw
# Keys into a workstation's queue, two bytes each: a word's characters, or
# BS (Backspace), DOWN, F10.
keys() {
  local q=$1/keys.q w i
  shift
  for w in "$@"; do
    case $w in
      BS) printf '\b\000' >>"$q" ;;
      DOWN) printf '\000P' >>"$q" ;;
      F10) printf '\000D' >>"$q" ;;
      *) for ((i = 0; i < ${#w}; i++)); do printf '%s\000' "${w:i:1}" >>"$q"; done ;;
    esac
  done
}
register() {   # server, then the operator's keys
  local fs=$1 log=$dir/qbmhscon-$1.log
  shift
  QBSTATION=$adm "$bin/map" "G:=$fs\\SYS:QB" >/dev/null
  QBSTATION=$adm "$bin/command" /C G: >/dev/null   # its current directory: the data directory
  keys "$adm" "$@"
  if ! QBSTATION=$adm QB_TIMESCALE=0.01 timeout 120 "$bin/command" /C 'G:\QBMHSCON.EXE' \
    </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    echo "QBMHSCON failed on $fs" >&2
    exit 1
  fi
}
# The list in short-name order: Staff (none yet), AZED, JSMITH; then BABLE.
register FS1 STAFF DOWN BS BS BS BS ANN DOWN BS BS BS BS BS BS JOE F10
register FS2 BS BS BS BS BS BOB F10
"$bin/logout" FS2 >/dev/null
echo "sample installation in $dir"
