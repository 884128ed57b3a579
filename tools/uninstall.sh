#!/usr/bin/env bash
# Removes what `cmake --install build --prefix PREFIX` installed, after a move of the tree too:
# the install writes PREFIX/share/doc/tazzle/installed-files, every file relative to the prefix
# with its SHA-256, and every folder that it made. A listed file is removed only when it is
# still the file that was installed (same contents, a plain file inside PREFIX); a folder only
# when it is empty. Nothing else is touched, and never a player's file: with the prefix ~/.local
# the pack's folder share/tazzle/ is also where the saves live, and it stays while they do.
# usage: tools/uninstall.sh PREFIX [DOCDIR]   (DOCDIR relative to PREFIX, default share/doc/tazzle)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/uninstall.sh PREFIX [DOCDIR]" >&2
  exit 2
fi
[ -d "$1" ] || { echo "tools/uninstall.sh: $1 is not a folder" >&2; exit 1; }
prefix="$(cd "$1" && pwd -P)"
record="$prefix/${2:-share/doc/tazzle}/installed-files"
header="# tazzle installed-files 1: removed by tools/uninstall.sh PREFIX"
if [ ! -f "$record" ] || [ "$(head -n 1 "$record")" != "$header" ]; then
  echo "tools/uninstall.sh: $record is missing or is not a record of an install; nothing removed" >&2
  exit 1
fi

# A path of the record: relative, without . or .. parts, and not a player's file.
acceptable() {
  case "/$1/" in
    //* | */./* | */../* | *//*) return 1 ;;
  esac
  case "$(basename "$1")" in
    config.dat | save.00[0-9]* | window.cfg | *.bad | *.tmp) return 1 ;;
  esac
  # Its folder, with every link resolved, lies inside the prefix.
  local parent
  parent="$(cd "$prefix/$(dirname "$1")" 2>/dev/null && pwd -P)" || return 1
  [ "$parent" = "$prefix" ] || [[ "$parent" == "$prefix"/* ]]
}

removed=0
kept=()
files=()
dirs=()
while IFS= read -r line; do
  case "$line" in
    "#"*) ;;
    "file "*)
      rest="${line#file }"
      sum="${rest%% *}"
      path="${rest#* }"
      [ "$path" = "${2:-share/doc/tazzle}/installed-files" ] && continue
      if ! acceptable "$path"; then
        kept+=("$path (not a path this uninstall removes)")
      elif [ ! -e "$prefix/$path" ] && [ ! -L "$prefix/$path" ]; then
        :
      elif [ -L "$prefix/$path" ] || [ ! -f "$prefix/$path" ]; then
        kept+=("$path (no longer a plain file)")
      elif [ "$(sha256sum <"$prefix/$path" | cut -d' ' -f1)" != "$sum" ]; then
        kept+=("$path (changed since the install)")
      else
        files+=("$path")
      fi ;;
    "dir "*) dirs+=("${line#dir }") ;;
    *) echo "tools/uninstall.sh: $record: a line it does not know: $line; nothing removed" >&2; exit 1 ;;
  esac
done <"$record"

for path in "${files[@]}"; do
  rm -f -- "$prefix/$path"
  removed=$((removed + 1))
done
rm -f -- "$record"

# The folders, deepest first; rmdir leaves any that still hold something.
while IFS= read -r dir; do
  [ -n "$dir" ] || continue
  acceptable "$dir" && [ -d "$prefix/$dir" ] && [ ! -L "$prefix/$dir" ] || continue
  if rmdir -- "$prefix/$dir" 2>/dev/null; then
    :
  else
    kept+=("$dir/ (holds other files)")
  fi
done < <(for d in "${dirs[@]}"; do echo "$(tr -dc / <<<"$d" | wc -c) $d"; done | sort -rn | cut -d' ' -f2-)

echo "tools/uninstall.sh: removed $removed files from $prefix"
if [ ${#kept[@]} -gt 0 ]; then
  echo "kept:"
  printf '  %s\n' "${kept[@]}"
fi
