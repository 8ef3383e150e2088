#!/bin/sh
# A system bus and polkit of their own, for a test that runs the real pkexec: run as root in new
# mount and process namespaces (unshare --mount --pid --fork --mount-proc), so nothing of it is
# seen outside, and all of it ends with this script. pkexec, set-uid, reads no environment and
# takes the system bus at its fixed place, so that place is a private one here; polkitd is
# started by the bus when pkexec first asks for it, as on a Debian machine.
#
#   PrivatePolkit.sh <folder> <user> <password> <program> [argument]...
#
# Adds <user> with <password> (in private copies of the user databases, kept in <folder>), makes
# that user polkit's only administrator, and runs the program as that user, on this script's
# terminal; ends with the program's status.
set -eu
folder=$1 user=$2 password=$3
shift 3

uid=60999
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
    uid=$((uid - 1))
done
# The user databases and polkit's rules of this namespace lie over /etc as a whole, not file by
# file: a file mounted over /etc/passwd would be dropped from the namespace the moment the
# machine renames a new /etc/passwd into place (useradd does), and with it the user. The shadow
# database, root's only, holds the one password that is asked for.
layer=$folder/etc
mkdir -p "$layer/polkit-1/rules.d" "$folder/home"
chown "$uid:$uid" "$folder/home"
cp /etc/passwd /etc/group "$layer/"
printf '%s:x:%s:%s::%s:/bin/sh\n' "$user" "$uid" "$uid" "$folder/home" >>"$layer/passwd"
printf '%s:x:%s:\n' "$user" "$uid" >>"$layer/group"
(umask 077 && printf '%s:%s:19000:0:99999:7:::\n' "$user" "$(openssl passwd -6 "$password")" >"$layer/shadow")
# Read before the machine's own rules: whatever they name, the administrator is this user.
printf 'polkit.addAdminRule(function(action, subject) { return ["unix-user:%s"]; });\n' "$user" \
    >"$layer/polkit-1/rules.d/00-administrator.rules"
chmod 0644 "$layer/passwd" "$layer/group" "$layer/polkit-1/rules.d/00-administrator.rules"
mount -t overlay overlay -o "lowerdir=$layer:/etc" /etc
mount -t tmpfs -o mode=0755 tmpfs /run/dbus
# Returns once the bus takes connections.
dbus-daemon --system --fork --print-address=1 >/dev/null

status=0
setpriv --reuid="$uid" --regid="$uid" --clear-groups -- env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME="$folder/home" USER="$user" LOGNAME="$user" "$@" || status=$?
exit "$status"
