#pragma once
// The three standard descriptors, made sure of before any file is opened.
// A program started with one of them closed would hand that number to the
// first file it opens, and what it prints would land in that file: a
// message in the middle of a tile. A closed one is put back as /dev/null
// opened for reading only, so that reading it gives nothing and writing
// to it fails, as writing to a closed descriptor does.

namespace map2dmf {

void ReserveStandardStreams();

}  // namespace map2dmf
