/*
 * Gathers GDAL's warnings and failures for as long as a session object lives. The constructor
 * pushes a handler that carries the object and the destructor pops it, so nested sessions must end
 * in reverse order. While holding_ is set, both kinds go to a batch for takeHeld; otherwise
 * warnings are kept and failures dropped.
 */
#include "gis/gdal_session.h"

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
  if ((level != CE_Warning && level != CE_Failure) || !message) return;
  static_cast<GdalSession*>(CPLGetErrorHandlerUserData())->collect(level == CE_Failure, message);
}

}  // namespace

GdalSession::GdalSession() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLPushErrorHandlerEx(Collect, this);
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

void GdalSession::warn(const std::string& message) {
  if (std::find(warnings_.begin(), warnings_.end(), message) != warnings_.end()) return;
  if (warnings_.size() < kMostWarnings) {
    warnings_.push_back(message);
  } else if (warnings_.size() == kMostWarnings) {
    // Added once: the size is then 21, and later messages match neither branch.
    warnings_.push_back("further warnings are not shown");
  }
}

void GdalSession::collect(bool failure, const std::string& message) {
  if (holding_) {
    if (held_.messages.size() < kMostWarnings) held_.messages.push_back(message);
    // A failure is noted even when its message is past the limit.
    held_.failed = held_.failed || failure;
  } else if (!failure) {
    warn("GDAL: " + message);
  }
}

GdalSession::Held GdalSession::takeHeld() {
  Held held = std::move(held_);
  // A moved-from value has no promised content, so the next batch starts from a fresh one.
  held_ = {};
  return held;
}

std::string GdalSession::LastError() {
  const char* message = CPLGetLastErrorMsg();
  return message && *message ? message : "GDAL gives no reason";
}

}  // namespace map2dmf

#endif
