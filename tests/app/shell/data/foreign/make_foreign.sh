#!/bin/sh
# Makes the foreign-format files the open tests read, with LibreOffice's own
# headless converter, from source.txt (UTF-8 text) and source.csv (UTF-8
# table). Run in this folder; the results are committed.
set -eu
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
run() { soffice -env:UserInstallation=file://"$profile" --headless --norestore "$@"; }
run --infilter="Text (encoded):UTF8" --convert-to doc:"MS Word 97" source.txt
run --infilter="Text (encoded):UTF8" --convert-to docx:"MS Word 2007 XML" source.txt
run --infilter="CSV:44,34,76" --convert-to xls:"MS Excel 97" source.csv
