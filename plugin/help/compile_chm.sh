#!/usr/bin/env bash
# Compiles one language's help project into a CHM file whose context aliases open their pages.
#   compile_chm.sh CHMCMD SOURCE_DIR STAGE_DIR OUT_FILE
#
# chmcmd stores each [ALIAS] target as the absolute path of the page in the folder it compiled
# in ("/home/.../setup.html"), and a viewer asks the CHM for that path: on Windows the context
# opens an error page. Compiled in a folder that is "/", the stored target is "/setup.html", the
# page's own path inside the CHM. So the project is copied into STAGE_DIR and chmcmd runs with
# STAGE_DIR as its root: a user and mount namespace of its own (no privileges needed) binds the
# system's /usr into the stage (for chmcmd and its C library) and changes root there. The
# namespace ends with chmcmd; nothing outside the stage is touched.
set -euo pipefail

chmcmd=$(readlink -f "$1")
src=$2
stage=$3
out=$4

rm -rf "$stage"
mkdir -p "$stage/usr"
cp -r "$src"/. "$stage/"
# chmcmd and its C library: /usr, and /lib, /lib32, /lib64 as the system has them (links into
# /usr on a merged-/usr system, folders of their own otherwise).
binds=usr
for dir in lib lib32 lib64; do
  if [ -L "/$dir" ]; then
    ln -s "$(readlink "/$dir")" "$stage/$dir"
  elif [ -d "/$dir" ]; then
    mkdir "$stage/$dir"
    binds="$binds $dir"
  fi
done
case "$chmcmd" in
  /usr/*) ;;
  *) echo "compile_chm.sh: chmcmd must lie under /usr (found $chmcmd)" >&2; exit 1 ;;
esac

if ! unshare --user --map-root-user --mount sh -c '
    stage=$1 chmcmd=$2; shift 2
    for dir in "$@"; do mount --rbind "/$dir" "$stage/$dir" || exit 1; done
    cd "$stage" && exec chroot . "$chmcmd" --verbosity 0 help.hhp' \
  sh "$stage" "$chmcmd" $binds; then
  echo "compile_chm.sh: chmcmd could not run in a namespace rooted at $stage" \
    "(unprivileged user namespaces switched off?)" >&2
  exit 1
fi
cp "$stage/help.chm" "$out"
