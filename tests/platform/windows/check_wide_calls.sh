#!/bin/sh
# Usage: check_wide_calls.sh NM LIBRARY...
# The board's Windows libraries reach files only through the UTF-16 API
# (through wide_text.h) and std::filesystem paths made from UTF-8. Two kinds
# of call compile under MinGW-w64 all the same, and go wrong only at run time:
#   - POSIX descriptor calls (open, read, fstat, ...), which MinGW's C runtime
#     maps onto its own descriptors;
#   - calls that take a narrow path (fopen, stat, rename, an fstream opened
#     with a char path, a Windows function's ...A variant), which read the
#     path in the ANSI code page, so a board in a folder named in Chinese
#     would miss its files wherever that code page is not 936.
# This lists every such call the libraries make, and fails on any.
nm="$1"
shift
status=0
for library in "$@"; do
  # "U symbol" lines; a symbol reached through the import table has the
  # prefix __imp_.
  found="$("$nm" -u -C "$library" | sed -n 's/^ *U //p' | sed 's/^__imp_//' | grep -E \
    -e '^_?(open|wopen|sopen|sopen_s|wsopen|wsopen_s|creat|read|write|close|lseek|lseeki64|dup|dup2|pread|pwrite|fcntl|fstat|fstat64|fstati64|fstat32|fstat64i32|pipe|fork|mmap)$' \
    -e '^_?(fopen|fopen_s|freopen|stat|stat32|stat64|stati64|stat64i32|access|access_s|unlink|remove|rename|mkdir|rmdir|chdir|getcwd|chmod|utime|utime64|opendir|findfirst|findfirst64|findfirsti64)$' \
    -e '^std::basic_(filebuf|ifstream|ofstream|fstream)<char, std::char_traits<char> >::(open|basic_[a-z]*fstream)\((char const\*|std::__cxx11::basic_string<char)' \
    -e '^[A-Z][A-Za-z0-9]*[a-z0-9]A$')"
  if [ -n "$found" ]; then
    echo "$library calls what Windows builds must not:"
    echo "$found" | sed 's/^/  /'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$# libraries: no POSIX descriptor call, no narrow path"
exit "$status"
