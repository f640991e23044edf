# The Windows board's build, shared by ./package-windows and
# ./test-windows-board. Sourced after scripts/setup.sh, not run.
#
#   tavrik_windows_board   the libraries (scripts/windows-deps.sh, cached
#                          outside the clone), then Tavrik.exe cross-built
#                          into build-windows-board/; sets TAVRIK_WINDOWS_BUILD
#   tavrik_windows_folder DIR
#                          the portable folder installed into DIR (stripped,
#                          its DLLs too),
#                          checked: every DLL an executable or DLL there
#                          imports is in the folder or is one of Windows' own
#                          (in a fresh Wine prefix's system32, or an API set)

tavrik_windows_board() {
  local started=$SECONDS prefix
  prefix="$("$TAVRIK_ROOT/scripts/windows-deps.sh" | tail -n 1)"
  echo "Libraries for Windows ready after $((SECONDS - started)) s: $prefix"
  TAVRIK_WINDOWS_BUILD="$TAVRIK_ROOT/build-windows-board"
  started=$SECONDS
  cmake -S "$TAVRIK_ROOT" -B "$TAVRIK_WINDOWS_BUILD" -DCMAKE_TOOLCHAIN_FILE="$TAVRIK_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIK_WERROR=ON -DTAVRIK_WINDOWS_PREFIX="$prefix" -DTAVRIK_BUILD_TESTS=OFF \
    >/dev/null
  cmake --build "$TAVRIK_ROOT/build-windows-board" --parallel "$(nproc)" --target Tavrik
  echo "Tavrik.exe cross-built in $((SECONDS - started)) s"
}

tavrik_windows_folder() {
  local folder="$1" file dll missing=0 system32
  rm -rf "$folder"
  cmake --install "$TAVRIK_WINDOWS_BUILD" --prefix "$folder" --strip >/dev/null
  # The DLLs too: Debian's libstdc++-6.dll alone carries 23 MB of symbols.
  find "$folder" -iname '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  # Windows' own DLLs are those a fresh Wine prefix has in its system32.
  system32="$(winepath -u 'C:\windows\system32' 2>/dev/null)"
  while IFS= read -r file; do
    while IFS= read -r dll; do
      # api-ms-win-* names API sets, which Windows' loader (10 and later,
      # which Qt 6 needs) maps to its own DLLs; they are no files.
      [[ "${dll,,}" == api-ms-win-* ]] && continue
      if ! find "$folder" -maxdepth 1 -iname "$dll" | grep -q . && ! find "$system32" -maxdepth 1 -iname "$dll" | grep -q .; then
        echo "$file imports $dll, which is neither in the folder nor in Windows"
        missing=1
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done < <(find "$folder" -iname '*.exe' -o -iname '*.dll')
  return "$missing"
}
