#!/usr/bin/env bash
# Builds the small Windows program files that the version-resource reader is tested on.
# Needs binutils-mingw-w64-x86-64 and -i686 (as, ld, windres). Run from anywhere; writes beside itself.
#   full64.exe    PE32+, version 8.1.2.608, Swedish translation, three string values
#   max32.dll     PE32 DLL, version 65535.65535.65535.65535, US/1252 translation, no CompileDate
#   notrans64.exe PE32+, version block without VarFileInfo
#   plain64.exe   PE32+, an RCDATA resource but no version block
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
P=x86_64-w64-mingw32
# windres preprocesses with a C preprocessor; the host one does (no mingw gcc needed).
RC_PP=(--preprocessor=cpp)

printf '.text\n.globl start\nstart:\n ret\n' >"$work/start.s"

cat >"$work/full.rc" <<'RC'
#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION 8,1,2,608
PRODUCTVERSION 8,1,0,0
FILEOS 0x4
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "041D04B0"
    BEGIN
      VALUE "FileDescription", "Vimo Verktyg för åäö\0"
      VALUE "CompileDate", "2024-03-05\0"
      VALUE "LegalCopyright", "Copyright © Vimo\0"
      VALUE "FileVersion", "8.1.2.608\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x041D, 1200
  END
END
RC

cat >"$work/max.rc" <<'RC'
1 VERSIONINFO
FILEVERSION 65535,65535,65535,65535
PRODUCTVERSION 1,0,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "Max DLL\0"
      VALUE "LegalCopyright", "\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC

cat >"$work/notrans.rc" <<'RC'
1 VERSIONINFO
FILEVERSION 1,2,3,4
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "No translation\0"
    END
  END
END
RC

printf '1 RCDATA\nBEGIN\n  "just data\\0"\nEND\n' >"$work/plain.rc"

build64() { # rc-file output
  $P-windres "${RC_PP[@]}" -c 65001 --target=pe-x86-64 -i "$work/$1" -o "$work/$1.o"
  $P-as --64 -o "$work/start64.o" "$work/start.s"
  $P-ld -m i386pep --no-insert-timestamp -e start --subsystem console -s -o "$here/$2" "$work/start64.o" "$work/$1.o"
}

build64 full.rc full64.exe
build64 notrans.rc notrans64.exe
build64 plain.rc plain64.exe

P32=i686-w64-mingw32
$P32-windres "${RC_PP[@]}" -i "$work/max.rc" -o "$work/max.o"
$P32-as --32 -o "$work/start32.o" "$work/start.s"
$P32-ld --dll --no-insert-timestamp -e start -s -o "$here/max32.dll" "$work/start32.o" "$work/max.o"

ls -l "$here"/*.exe "$here"/*.dll
