#!/usr/bin/env bash
# One letter made into a PDF through each PDF back-end (PDFCreator, PDF995, Adobe), chosen by the
# setting QUORIN/PDF of the drive's settings file, with the page counts pdfinfo reads. It sets up
# the stand-ins of PDF995 (its "Path" key, settings file and printer) and of Distiller (its
# InstallPath key, acrodist.exe and the "Adobe PDF" printer) with "comhost reg", and runs their
# printer drivers until it ends. The drive must already hold the settings file, the database and
# the PDFCreator stand-in's registration (as tools/demo.sh and the pdf_backends test make them).
# Environment: QUORIN_DRIVE, QUORIN_BUILD (the build folder). Not a setup of real printers.
set -euo pipefail
build=${QUORIN_BUILD:?QUORIN_BUILD names the build folder}
: "${QUORIN_DRIVE:?QUORIN_DRIVE names the drive}"
comhost="$build/tools/comhost/comhost"
standins="$build/printing/standins"
ini="$QUORIN_DRIVE/quorin/quorin.ini"
devices='HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Devices'

# PDF995: where it is installed, its settings file (the back-end changes it for a job and gives
# it back) and its printer.
"$comhost" reg set 'HKEY_LOCAL_MACHINE\SOFTWARE\PDF995' Path 'C:\pdf995\'
mkdir -p "$QUORIN_DRIVE/pdf995/pdf995/res"
printf '[Parameters]\r\nQuiet=0\r\nAutolaunch=1\r\nOutput File=\r\nProcessPDF=\r\n' \
  > "$QUORIN_DRIVE/pdf995/pdf995/res/pdf995.ini"
"$comhost" reg set "$devices" PDF995 'winspool,SPOOL:\quorin\pdf995\spool\'
# Distiller 8: its InstallPath, the program the back-end looks for there, and its printer.
"$comhost" reg set 'HKEY_CURRENT_USER\Software\Adobe\Acrobat Distiller\8.0\InstallPath' '' 'C:\adobe'
mkdir -p "$QUORIN_DRIVE/adobe"
printf '#!/bin/sh\n# acrodist.exe of the Distiller stand-in: the back-end only looks for it.\n' \
  > "$QUORIN_DRIVE/adobe/acrodist.exe"
"$comhost" reg set "$devices" 'Adobe PDF' 'winspool,SPOOL:\quorin\adobe\spool\'

# The two printer drivers take their printers' jobs while this script runs.
drivers=()
stop_drivers() {
  local pid
  for pid in "${drivers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${drivers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_drivers EXIT
"$standins/pdf_printer_driver.exe" "$QUORIN_DRIVE" pdf995 "${QUORIN_GHOSTSCRIPT:-gs}" &
drivers+=($!)
"$standins/pdf_printer_driver.exe" "$QUORIN_DRIVE" distiller "${QUORIN_GHOSTSCRIPT:-gs}" &
drivers+=($!)

# The settings file keeps its other lines; only its PDF line is replaced.
set_backend() {
  local kept
  kept=$(grep -iv '^PDF=' "$ini" || true)
  printf '%s\nPDF=%s\n' "$kept" "$1" > "$ini"
}
for backend in PDFCREATOR PDF995 ADOBE; do
  set_backend "$backend"
  made=$("$build/tools/pdfprint/quorin_pdfprint" "Carta gerada por $backend")
  IFS=$'\t' read -r word windows host <<<"$made"
  echo "$word: $windows"
  pdfinfo "$host" | grep -E '^Pages:'
  pdftotext "$host" - | sed -n 1p
done
set_backend PDFCREATOR
