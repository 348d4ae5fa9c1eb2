// Packages: files and folders bundled into one ".vpa" file or a
// self-extracting program, optionally with a password, optionally split
// into volumes of a fixed size. All numbers in the format are little-endian.
//
// Volume 0:  head (84-byte kind-10 coded header, or program image + hole
//            list), the data area (every file coded as its own run of mode-8
//            blocks with the package key), the instruction section, the
//            directory (mode-8 blocks, package key) and the trailer.
// Volume k:  the next part of the data area, the next volume's name or the
//            filler, its 16-bit length, the file checksum.
//
// Entry names are GBK, as the system keeps all text; they become disk names
// (UTF-8) only at the file-system edge (DiskPath).
//
// The parts:
//   package_paths.h          file times, folder paths, files found on disk
//   package_list.h           the format's constants and the package file list
//   package_progress.h       what packing and unpacking report and ask
//   package_self_extractor.h the self-extractor program records
//   package_writer.h         the pack settings and the writer's pieces
//   package_packing.h        packing a list into volumes
//   package_reader.h         reading a package's trailer and directory
//   package_unpack.h         releasing a package's entries
#pragma once

#include "document/packages/package_list.h"
#include "document/packages/package_packing.h"
#include "document/packages/package_paths.h"
#include "document/packages/package_progress.h"
#include "document/packages/package_reader.h"
#include "document/packages/package_self_extractor.h"
#include "document/packages/package_unpack.h"
#include "document/packages/package_writer.h"
