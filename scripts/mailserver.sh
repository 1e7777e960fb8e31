#!/usr/bin/env bash
# The tests' and the demo's mail server: a Postfix instance of our own under
# DIR, on loopback only (internet/postfix/main.cf and master.cf).
#
#   scripts/mailserver.sh start DIR [BIN]   configure under DIR and start
#   scripts/mailserver.sh stop DIR          stop it
#
# Under DIR: etc/ (the configuration), spool/, data/, maillog, mailboxes/
# (Maildir directories of the local Internet mailboxes), and mail, a
# symlink to the mail tree whose gateway gates\inet receives the mail for
# the Quillbay domain (a test points it at its own mail tree). BIN holds the
# built programs (default build/bin). Settings from the environment:
#   QB_MAIL_PORT      the SMTP port on 127.0.0.1 (10025)
#   QB_MAIL_USER      the user the accept program and the mailboxes run as (nobody)
#   QB_MAIL_DOMAIN    the Quillbay domain (qb.test)
#   QB_MAILBOX_DOMAIN the domain of the local mailboxes (ext.test)
#   QB_MAILBOXES      the local mailboxes' names (anne bob carol)
# Needs root, as Postfix's own start does.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"
run="${2:-}"
[ -n "$cmd" ] && [ -n "$run" ] || { echo "usage: $0 start|stop DIR [BIN]" >&2; exit 64; }
mkdir -p "$run"
run="$(cd "$run" && pwd)"

case "$cmd" in
start)
    bin="$(cd "${3:-$here/build/bin}" && pwd)"
    port="${QB_MAIL_PORT:-10025}"
    user="${QB_MAIL_USER:-nobody}"
    qb_domain="${QB_MAIL_DOMAIN:-qb.test}"
    mailbox_domain="${QB_MAILBOX_DOMAIN:-ext.test}"
    uid="$(id -u "$user")"
    gid="$(id -g "$user")"
    postfix -c "$run/etc" stop >/dev/null 2>&1 || true
    mkdir -p "$run/etc" "$run/spool" "$run/data" "$run/mailboxes"
    for f in main.cf master.cf; do
        sed -e "s|@RUN@|$run|g" -e "s|@BIN@|$bin|g" -e "s|@USER@|$user|g" \
            -e "s|@UID@|$uid|g" -e "s|@GID@|$gid|g" -e "s|@LISTEN@|127.0.0.1:$port|g" \
            -e "s|@QB_DOMAIN@|$qb_domain|g" -e "s|@MAILBOX_DOMAIN@|$mailbox_domain|g" \
            "$here/internet/postfix/$f" > "$run/etc/$f"
    done
    : > "$run/etc/mailboxes"
    for m in ${QB_MAILBOXES:-anne bob carol}; do
        echo "$m@$mailbox_domain $m/" >> "$run/etc/mailboxes"
    done
    echo "$qb_domain quillbay:" > "$run/etc/transport"
    chown -R "$uid:$gid" "$run/mailboxes"
    chown postfix "$run/data"
    [ -e "$run/mail" ] || [ -L "$run/mail" ] || ln -s "$run/no-mail" "$run/mail"
    postfix -c "$run/etc" check
    postfix -c "$run/etc" start
    echo "mail server on 127.0.0.1:$port, configuration $run/etc" \
         "(sendmail -C $run/etc), mailboxes $run/mailboxes"
    ;;
stop)
    if [ -f "$run/etc/main.cf" ]; then
        postfix -c "$run/etc" stop
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR [BIN]" >&2
    exit 64
    ;;
esac
