#!/bin/sh
# Makes the help document EFAD2HLP.VTD (GBK text, CR LF line ends) that is
# installed beside the program, from its UTF-8 source. Run from the
# repository root.
set -e
sed 's/$/\r/' tools/help/EFAD2HLP.utf8.txt | iconv -f UTF-8 -t GBK > app/shipped/EFAD2HLP.VTD
