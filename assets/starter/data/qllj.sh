#!/bin/bash
# Tavrik's clean-up ("清理系统垃圾"): removes what is safe to remove and
# nothing else, and only after the user says yes:
#   - what interrupted writes and copies of the board left in its data/ and
#     mp3/ folders (settings temporaries ".<name>.ini.XXXXXX" that no write
#     holds, ".seeding-<n>" copies, the custom skin's "皮肤.jpg.part", the
#     unnamed sound "mp3/.mp3");
#   - the user's thumbnail cache;
#   - the files in the user's trash.
# It never asks for root and never follows a symbolic link out of these
# places. The board passes its data folder in TAVRIK_DATA_ROOT; run by hand,
# the folder that holds this script's data/ is cleaned.
set -u
# Names are matched letter by letter, whatever the locale's ranges say.
alnum='[abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]'

here="$(cd "$(dirname "$0")" && pwd)"
root="${TAVRIK_DATA_ROOT:-$(dirname "$here")}"

if [[ -z "${HOME:-}" || "${HOME:0:1}" != "/" ]]; then
  echo "HOME is not set to an absolute folder; nothing is cleaned."
  read -r -p "Press Enter to close. " _ || true
  exit 1
fi
cache="${XDG_CACHE_HOME:-}"
[[ "${cache:0:1}" == "/" ]] || cache="$HOME/.cache"
share="${XDG_DATA_HOME:-}"
[[ "${share:0:1}" == "/" ]] || share="$HOME/.local/share"

leftovers=()   # single files of the board's
thumbnails=()  # files of the thumbnail cache
trashed=()     # entries of the trash: files/ and info/
bytes=0

size_of() {  # bytes of a file or a whole trashed folder, links not followed
  if [[ -d "$1" && ! -L "$1" ]]; then
    du -sb -0 -- "$1" 2>/dev/null | cut -z -f1 | tr -d '\0' 
  else
    stat -c %s -- "$1" 2>/dev/null || echo 0
  fi
}

add() {  # add ARRAY PATH
  local -n list="$1"
  list+=("$2")
  bytes=$((bytes + $(size_of "$2")))
}

# A settings temporary that a write still holds is locked; leave it.
not_in_use() {
  flock -n -x "$1" true 2>/dev/null
}

is_leftover() {  # FOLDER-KIND NAME
  local name="$2"
  case "$1" in
    data)
      [[ "$name" =~ ^\..+\.ini\.$alnum{6}$ || "$name" =~ ^\.seeding-[0123456789]+$ ]] ;;
    zdpf)
      [[ "$name" == "皮肤.jpg.part" || "$name" =~ ^\.seeding-[0123456789]+$ ]] ;;
    mp3)
      [[ "$name" == ".mp3" || "$name" =~ ^\.seeding-[0123456789]+$ ]] ;;
  esac
}

scan_board_folder() {  # KIND FOLDER
  local folder="$2" path
  [[ -d "$folder" && ! -L "$folder" ]] || return 0
  while IFS= read -r -d '' path; do
    if is_leftover "$1" "$(basename -- "$path")"; then
      if [[ "$1" != data ]] || not_in_use "$path"; then
        add leftovers "$path"
      fi
    fi
  done < <(find "$folder" -mindepth 1 -maxdepth 1 \( -type f -o -type l \) -print0)
}

scan_board_folder data "$root/data"
scan_board_folder zdpf "$root/data/zdpf"
scan_board_folder mp3 "$root/mp3"

for folder in "$cache/thumbnails" "$HOME/.thumbnails"; do
  [[ -d "$folder" && ! -L "$folder" ]] || continue
  while IFS= read -r -d '' path; do
    add thumbnails "$path"
  done < <(find "$folder" -mindepth 1 \( -type f -o -type l \) -print0)
done

trash="$share/Trash"
for part in files info expunged; do
  folder="$trash/$part"
  [[ -d "$folder" && ! -L "$folder" ]] || continue
  while IFS= read -r -d '' path; do
    add trashed "$path"
  done < <(find "$folder" -mindepth 1 -maxdepth 1 -print0)
done
if [[ -f "$trash/directorysizes" && ! -L "$trash/directorysizes" ]]; then
  add trashed "$trash/directorysizes"
fi

echo "Tavrik clean-up"
echo
if ((${#leftovers[@]})); then
  echo "Leftovers of interrupted writes and copies of the board:"
  printf '  %q\n' "${leftovers[@]}"
fi
if ((${#thumbnails[@]})); then
  echo "The thumbnail cache: ${#thumbnails[@]} files in $cache/thumbnails or ~/.thumbnails"
fi
if ((${#trashed[@]})); then
  echo "The trash ($trash):"
  printf '  %q\n' "${trashed[@]}"
fi
total=$((${#leftovers[@]} + ${#thumbnails[@]} + ${#trashed[@]}))
if ((total == 0)); then
  echo "Nothing to clean."
  read -r -p "Press Enter to close. " _ || true
  exit 0
fi
echo
noun=entries
((total == 1)) && noun=entry
echo "$total $noun, $(numfmt --to=iec --suffix=B "$bytes") would be freed."
read -r -p "Remove them? [y/N] " answer || answer=""
if [[ "$answer" != [yY] && "$answer" != [yY][eE][sS] ]]; then
  echo "Nothing was removed."
  read -r -p "Press Enter to close. " _ || true
  exit 0
fi

failed=0
for path in "${leftovers[@]}"; do
  if [[ "$path" == "$root/data/"* && "$(dirname -- "$path")" == "$root/data" ]] && ! not_in_use "$path"; then
    continue  # a write began meanwhile
  fi
  rm -f -- "$path" || failed=$((failed + 1))
done
for path in "${thumbnails[@]}"; do
  rm -f -- "$path" || failed=$((failed + 1))
done
for path in "${trashed[@]}"; do
  rm -rf -- "$path" || failed=$((failed + 1))
done
if ((failed)); then
  echo "Done; $failed of them could not be removed."
else
  echo "Done; $(numfmt --to=iec --suffix=B "$bytes") freed."
fi
read -r -p "Press Enter to close. " _ || true
