#!/bin/sh
# see_also_check.sh DOC_DIR
#
# Each program's manual page in DOC_DIR names the pages of the other two
# under SEE ALSO, one .BR line each. Exit status 0 when they all do, 1 (with
# a line per missing name) otherwise.
set -u
programs="aud-screen aud-screen-export aud-screen-history"
status=0
for page in $programs; do
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH /p' "$1/$page.1" | sed 's/\\-/-/g') || exit 1
  for other in $programs; do
    [ "$other" = "$page" ] && continue
    if ! printf '%s\n' "$see_also" | grep -qx "\.BR $other (1),\{0,1\}"; then
      echo "$page(1): SEE ALSO does not name $other(1)"
      status=1
    fi
  done
done
exit $status
