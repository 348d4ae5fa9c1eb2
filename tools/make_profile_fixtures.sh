#!/bin/sh
# Makes the profile fixtures of tests/app/profile/data from the UTF-8 source kept
# beside them: the GBK copy and, from it, the UTF-16 copy (with its byte
# order mark), as a user's editor would write them.
set -e
cd "$(dirname "$0")/../tests/app/profile/data"
iconv -f UTF-8 -t GBK sample.utf8.txt | sed 's/$/\r/' > sample_gbk.PRO
iconv -f GBK -t UTF-16 sample_gbk.PRO > sample_utf16.PRO
