/*
 * Pushes a GDAL error handler for the life of each session, which gathers warnings in that
 * session's list and leaves failures to be read through LastError(). Handlers stack up per thread,
 * so sessions must end on the thread they began on, the last begun first.
 */
#include "gis/gdal_session.h"

#include "gis/gis_available.h"

#ifdef MAP2DMF_HAVE_GDAL

#include <cpl_error.h>
#include <gdal.h>

#include <algorithm>
#include <mutex>

namespace map2dmf {
namespace {

// Past this many, further warnings are counted only: a damaged file can
// give one per feature.
constexpr std::size_t kMostWarnings = 20;

void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* message) {
  if (level != CE_Warning || !message) return;
  static_cast<GdalSession*>(CPLGetErrorHandlerUserData())->warn(std::string("GDAL: ") + message);
}

}  // namespace

GdalSession::GdalSession() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLPushErrorHandlerEx(Collect, this);
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

bool GisAvailable() { return true; }

void GdalSession::warn(const std::string& message) {
  if (std::find(warnings_.begin(), warnings_.end(), message) != warnings_.end()) return;
  // With the limit of 20, the 21st distinct message is replaced by the notice; the list then holds
  // 21 entries and takes no more.
  if (warnings_.size() < kMostWarnings) {
    warnings_.push_back(message);
  } else if (warnings_.size() == kMostWarnings) {
    warnings_.push_back("further warnings are not shown");
  }
}

std::string GdalSession::LastError() {
  const char* message = CPLGetLastErrorMsg();
  return message && *message ? message : "GDAL gives no reason";
}

}  // namespace map2dmf

#endif
