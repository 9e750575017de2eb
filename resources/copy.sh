#!/bin/sh
# Copies a finished profile from the job's private temporary folder into the system's
# profile folder:  sh copy.sh <profile> <destination>
# The profile must be a plain file, no link, in a folder only its owner may enter (mode
# 700); the destination must be no link and no folder. A destination folder the user may
# not write is written through pkexec, which asks for an administrator's password and runs
# this script again; that run writes only directly into the system's profile folder.
# Exit codes: 0 copied; 2 wrong arguments; 3 profile refused; 4 destination refused;
# 5 pkexec is missing; others: the copy failed.
set -u
system_folder=/usr/share/color/icc

checked() {
  case $1 in /*) ;; *) return 3 ;; esac
  case $2 in /*) ;; *) return 4 ;; esac
  [ -f "$1" ] && [ ! -L "$1" ] || return 3
  src_dir=$(dirname -- "$1")
  [ -d "$src_dir" ] && [ ! -L "$src_dir" ] || return 3
  [ "$(stat -c %a -- "$src_dir")" = 700 ] || return 3
  case $(basename -- "$2") in . | ..) return 4 ;; esac
  [ ! -L "$2" ] || return 4
  [ ! -e "$2" ] || [ -f "$2" ] || return 4
  dst_dir=$(dirname -- "$2")
  return 0
}

# Copies the profile $1 to $2 in the folder $dst_dir without ever cutting the earlier
# profile of that name: the bytes go to a hidden file in the same folder, reach the disk,
# and only then is that file renamed over the destination. A copy that fails (a full disk,
# the file-size limit) or is ended by a signal the shell sees removes the hidden file and
# leaves the earlier profile as it was; only a kill of the shell itself (SIGKILL) can
# leave the hidden file behind, never a cut profile under the destination's name.
replace() {
  tmp=$(mktemp -- "$dst_dir/.$(basename -- "$2" | cut -c1-100).XXXXXX") || return 6
  trap 'rm -f -- "$tmp"' EXIT
  trap 'exit 1' HUP INT TERM XFSZ
  cat -- "$1" > "$tmp" && chmod 644 -- "$tmp" && sync -- "$tmp" && mv -f -T -- "$tmp" "$2" || return 1
  trap - EXIT
  return 0
}

if [ "${1-}" = --as-admin ]; then
  [ $# -eq 3 ] || exit 2
  checked "$2" "$3" || exit $?
  # Only the user who asked may hand over a profile, and only into the system folder.
  [ -n "${PKEXEC_UID-}" ] && [ "$(stat -c %u -- "$src_dir")" = "$PKEXEC_UID" ] || exit 3
  [ "$dst_dir" = "$system_folder" ] || exit 4
  mkdir -p -- "$system_folder" || exit 6
  replace "$2" "$3"
  exit $?
fi

[ $# -eq 2 ] || exit 2
checked "$1" "$2" || exit $?
if [ -d "$dst_dir" ] && [ -w "$dst_dir" ]; then
  # The rename replaces a file of that name instead of writing through it.
  replace "$1" "$2"
  exit $?
fi
command -v pkexec > /dev/null 2>&1 || exit 5
self=$(cd -- "$(dirname -- "$0")" && pwd)/$(basename -- "$0")
exec pkexec /bin/sh "$self" --as-admin "$1" "$2"
