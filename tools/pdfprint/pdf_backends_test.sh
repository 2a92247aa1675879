#!/usr/bin/env bash
# The demo's PDF part on a fresh drive: the settings file and database, the PDFCreator stand-in
# registered, then tools/demo/pdf_backends.sh; each back-end must have made a one-page PDF with
# its letter. QUORIN_BUILD names the build folder, QUORIN_SOURCE_DIR the source tree.
set -euo pipefail
build=${QUORIN_BUILD:?}
src=${QUORIN_SOURCE_DIR:?}
drive=$(mktemp -d "${TMPDIR:-/tmp}/quorin-pdf-backends-XXXXXX")
trap 'rm -rf "$drive"' EXIT
export QUORIN_DRIVE=$drive
mkdir -p "$drive/quorin/temp"
printf '[quorin]\nDBMS=SQLITE\nDatabase=\\quorin\\quorin.db\n' > "$drive/quorin/quorin.ini"
"$build/tools/setup/quorin_setup" "$drive/quorin/quorin.db" >/dev/null
"$build/tools/comhost/comhost" register "$build/printing/standins/libQuorinPdfStandins.so" >/dev/null
out=$(QUORIN_BUILD="$build" bash "$src/tools/demo/pdf_backends.sh")
echo "$out"
status=0
for backend in PDFCREATOR PDF995 ADOBE; do
  block=$(printf '%s\n' "$out" | grep -A2 "^$backend: ")
  if ! printf '%s\n' "$block" | grep -Eq '^Pages: +1$' ||
     ! printf '%s\n' "$block" | grep -qx "Carta gerada por $backend"; then
    echo "FAIL: $backend made no one-page PDF with its letter" >&2
    status=1
  fi
done
# The setting is back on PDFCreator, the settings file's other lines kept, PDF995's flag cleared.
grep -qx 'PDF=PDFCREATOR' "$drive/quorin/quorin.ini" || { echo "FAIL: the PDF setting" >&2; status=1; }
grep -qx 'DBMS=SQLITE' "$drive/quorin/quorin.ini" || { echo "FAIL: the settings file lost a line" >&2; status=1; }
if "$build/tools/comhost/comhost" reg get 'HKEY_LOCAL_MACHINE\SOFTWARE\Quorin\PDF995' generating 2>/dev/null; then
  echo "FAIL: PDF995's flag was left set" >&2
  status=1
fi
exit $status
