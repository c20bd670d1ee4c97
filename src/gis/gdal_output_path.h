#pragma once
// A file of the program's file system under a name that GDAL can write as
// if it were one of its own: GDAL's writes to the name go to the file, so
// that a file GDAL formats is still created, replaced and held as every
// file the program writes is. GDAL only ever appends to it: a driver that
// wants to read it back or write elsewhere than at its end fails there.

#include <exception>
#include <string>

#include "platform/file_system.h"

namespace map2dmf {

class GdalOutputPath {
 public:
  // The name ends with extension (".geojson"), for drivers that look at it.
  GdalOutputPath(OutputFile& file, const std::string& extension);
  ~GdalOutputPath();
  GdalOutputPath(const GdalOutputPath&) = delete;
  GdalOutputPath& operator=(const GdalOutputPath&) = delete;

  // The name to hand GDAL.
  const std::string& path() const { return path_; }
  // The file system's failure that a write through the name met, if any:
  // GDAL sees only a short write, the message ("Disk full", ...) is here.
  void rethrowWriteFailure() const;

  // For the handler: the file, and the failure it met.
  OutputFile& file() { return file_; }
  void noteWriteFailure(std::exception_ptr failure) { writeFailure_ = std::move(failure); }

 private:
  OutputFile& file_;
  std::string path_;
  std::exception_ptr writeFailure_;
};

}  // namespace map2dmf
