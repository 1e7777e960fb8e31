#!/usr/bin/env bash
# Adds the Internet gateway INET to a sample installation (install-sample.sh)
# and points a running test mail server (mailserver.sh) at it:
#   scripts/install-internet.sh SAMPLE MAILSERVER [BIN]
# - FS1\SYS:MHS\MAIL\GATES\INET with its five directories; in PUBLIC the
#   settings INTERNET.INI (Quillbay domain qb.test, users in SALES, the
#   server's sendmail), ALIASES.TXT (ANNE @ INET is anne@ext.test), and the
#   programs OUTDROP.EXE and INDROP.EXE (the inbound program; OUTDROP again
#   while that is not built, so that the router runs the gateway at all);
# - the Internet correspondents in the address book of both servers: Anne
#   Ext (ANNE @ INET, by the alias), Ghost Mail (GHOST @ INET
#   {ghost@ext.test}, a mailbox the server does not have) and Nemo Nowhere
#   (NEMO @ INET, no Internet address at all);
# - the gateway directory open to the server's unprivileged accept program,
#   and MAILSERVER/mail pointing at its mail tree.
set -euo pipefail
cd "$(dirname "$0")/.."
sample=$(cd "$1" && pwd)
server=$(cd "$2" && pwd)
bin=$(cd "${3:-build/bin}" && pwd)
gate=$sample/net/FS1/SYS/MHS/MAIL/GATES/INET

# The five directories, and the spool the accept program writes, made here
# so that the modes below hold whichever side comes first.
for d in IN IPARCEL OUT OPARCEL PUBLIC spool/tmp; do mkdir -p "$gate/$d"; done
printf '%s\r\n' "; the sample's Internet gateway" "Domain = qb.test" "Local-workgroup = SALES" \
  "Sendmail = /usr/sbin/sendmail -C $server/etc" >"$gate/PUBLIC/INTERNET.INI"
printf '%s\r\n' "ANNE @ INET   anne@ext.test" >"$gate/PUBLIC/ALIASES.TXT"
ln -sfn "$bin/outdrop" "$gate/PUBLIC/OUTDROP.EXE"
if [ -x "$bin/inetin" ]; then ln -sfn "$bin/inetin" "$gate/PUBLIC/INDROP.EXE"
else ln -sfn "$bin/outdrop" "$gate/PUBLIC/INDROP.EXE"; fi

book=$sample/src/book.txt
if ! grep -q 'ANNE @ INET' "$book"; then
  cat >>"$book" <<'EOB'
person first=Anne  last=Ext     address="ANNE @ INET"
person first=Ghost last=Mail    address="GHOST @ INET {ghost@ext.test}"
person first=Nemo  last=Nowhere address="NEMO @ INET"
EOB
fi
"$bin/qbbook" build "$book" "$sample/src/book" >/dev/null
for fs in FS1 FS2; do
  cp "$sample/src/book/QBBOOK.TXT" "$sample/src/book/QBBOOK.IDX" "$sample/net/$fs/SYS/QB/BOOK/"
done

# The mail server's pipe runs the accept program as an unprivileged user.
p=$gate
while [ "$p" != / ]; do chmod o+x "$p"; p=$(dirname "$p"); done
chmod -R a+rwX "$gate"
ln -sfn "$(dirname "$(dirname "$gate")")" "$server/mail.new"
mv -T "$server/mail.new" "$server/mail"
