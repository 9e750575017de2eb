#!/bin/sh
# Copies a finished profile ($1) from the temporary folder to its destination ($2). A
# destination folder the user may not write (the system's profile folder) is written
# with the administrator's consent, which the desktop asks for.
src=$1
dst=$2
if [ -w "$(dirname -- "$dst")" ]; then
  exec cp -- "$src" "$dst"
fi
exec pkexec cp -- "$src" "$dst"
