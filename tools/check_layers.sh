#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own.
#
# The folders of src/ form layers, lowest first:
#   checks, formats < models < conversion < entry, pictures
#     < dialogue, cli, web < main (src/main.cpp)
# A file may include headers of its own folder and of lower layers only;
# folders on the same layer (checks and formats, entry and pictures, dialogue,
# cli and web) do not include each other.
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

faults=0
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
    [ "$target" = "$folder" ] && continue
    target_rank=$(rank_of "$target")
    if [ "$target_rank" -lt 0 ] || [ "$target_rank" -ge "$own_rank" ]; then
      echo "$relative:$line_number: includes \"$header\", which is not below $folder/" >&2
      faults=$((faults + 1))
    fi
  done <"$file"
done < <(find "$src_dir" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$faults" -ne 0 ]; then
  echo "check_layers: $faults include(s) against the layer order" >&2
  exit 1
fi
echo "check_layers: every include follows the layer order"
