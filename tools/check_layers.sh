#!/usr/bin/env bash
# The include order of src/: layers between folders, one way within a folder.
#
# The folders of src/ form layers, lowest first:
#   checks, formats < models < conversion < entry, pictures
#     < dialogue, cli, web < main (src/main.cpp)
# A file may include headers of its own folder and of lower layers only;
# folders on the same layer (checks and formats, entry and pictures, dialogue,
# cli and web) do not include each other.
#
# Within a folder, a module (NAME.hpp with NAME.cpp) may include another, but
# not one that includes it back: a.cpp including b.hpp while b.hpp or b.cpp
# includes a.hpp is refused, so that every folder reads from the bottom up.
#
# Usage: tools/check_layers.sh [SOURCE-DIR]   (default: src beside this script)
set -euo pipefail

src_dir=${1:-"$(dirname "$0")/../src"}

rank_of() {
  case "$1" in
    checks | formats) echo 0 ;;
    models) echo 1 ;;
    conversion) echo 2 ;;
    entry | pictures) echo 3 ;;
    dialogue | cli | web) echo 4 ;;
    main) echo 5 ;;
    *) echo -1 ;;
  esac
}

# The module of a file: its folder and its name without the extension.
module_of() {
  local path=$1
  path=${path%.*}
  echo "$path"
}

faults=0
# One "FROM-MODULE TO-MODULE WHERE" line per include within a folder.
within_folder=$(mktemp)
trap 'rm -f "$within_folder"' EXIT

while IFS= read -r -d '' file; do
  relative=${file#"$src_dir"/}
  if [[ $relative == */* ]]; then folder=${relative%%/*}; else folder=main; fi
  own_rank=$(rank_of "$folder")
  if [ "$own_rank" -lt 0 ]; then
    echo "$relative: the folder \"$folder\" has no place in the layers" >&2
    faults=$((faults + 1))
    continue
  fi
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    # A header named without a folder is one of the file's own folder.
    if [[ $header == */* ]]; then target=${header%%/*}; else target=$folder; fi
    if [ "$target" = "$folder" ]; then
      if [[ $header == */* ]]; then included=$header; else included=$folder/$header; fi
      from=$(module_of "$relative")
      to=$(module_of "$included")
      [ "$from" = "$to" ] || printf '%s %s %s:%s\n' "$from" "$to" "$relative" "$line_number" >>"$within_folder"
      continue
    fi
    target_rank=$(rank_of "$target")
    if [ "$target_rank" -lt 0 ] || [ "$target_rank" -ge "$own_rank" ]; then
      echo "$relative:$line_number: includes \"$header\", which is not below $folder/" >&2
      faults=$((faults + 1))
    fi
  done <"$file"
done < <(find "$src_dir" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

# Each pair of modules that include each other, named once, with an include
# of each direction.
while read -r first second first_place second_place; do
  echo "$first_place and $second_place: $first and $second include each other; one of them must not" >&2
  faults=$((faults + 1))
done < <(awk '
  { key = $1 " " $2; if (!(key in place)) place[key] = $3 }
  END {
    for (key in place) {
      split(key, pair, " ")
      back = pair[2] " " pair[1]
      if (pair[1] < pair[2] && (back in place)) print pair[1], pair[2], place[key], place[back]
    }
  }' "$within_folder" | sort)

if [ "$faults" -ne 0 ]; then
  echo "check_layers: $faults include(s) against the layer order" >&2
  exit 1
fi
echo "check_layers: every include follows the layer order"
