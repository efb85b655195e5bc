// The 8-bit text callbacks of utils and "PF ANSI Suite". A write into the command's return_msg
// is bounded to its 256 bytes and reported when it would have run past them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "headless/services/services.h"
#include "headless/services/unprovided_slot.h"

namespace headless {
namespace {

// Taken from the member itself, so it follows the struct. It counts the terminating zero: 256
// bytes hold at most 255 characters.
constexpr std::size_t kReturnMsgSize = sizeof(PF_OutData::return_msg);

// Compares addresses, not text, so what the buffer holds at the time does not matter.
bool IsReturnMsg(CommandLedger& ledger, const char* buffer) {
  return buffer == ledger.command().out_data.return_msg;
}

// Both numbers in the message leave out the terminator, so a text of 256 characters is reported
// against room for 255.
void ReportOverrun(CommandLedger& ledger, const char* op, std::size_t length) {
  ledger.kernel().reporter().Raise(
      CheckId::kReturnMsgOverrun,
      std::string(op) + " would have written " + std::to_string(length) +
          " characters into return_msg, which holds " + std::to_string(kReturnMsgSize - 1));
}

// Common body of both sprintf services. The log gets the format string, not the finished text, and
// a fault from Enter is not acted on. The caller owns args and must end it, since its value is
// unusable after the call.
A_long FormatInto(const char* op, A_char* buffer, const A_char* format, va_list args) {
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr || buffer == nullptr || format == nullptr) return 0;
  ledger->kernel().Enter(op, {}, format);
  if (IsReturnMsg(*ledger, buffer)) {
    // vsnprintf returns the length the whole text would have had, even when it cuts the text, and
    // that shows the overrun.
    const int length = std::vsnprintf(buffer, kReturnMsgSize, format, args);
    // The cast to int matters: vsnprintf returns a negative number on an encoding error, which an
    // unsigned comparison would take for a huge length.
    if (length >= static_cast<int>(kReturnMsgSize)) {
      ReportOverrun(*ledger, op, static_cast<std::size_t>(length));
      // Returns what was stored, not what was asked for. A text of 300 characters is reported as
      // 300, and the caller gets 255.
      return static_cast<A_long>(kReturnMsgSize - 1);
    }
    return length;
  }
  return std::vsprintf(buffer, format, args);
}

// Common body of both strcpy services. Like strcpy it returns dst, also when it copies nothing
// because a pointer is null or there is no ledger.
A_char* CopyInto(const char* op, A_char* dst, const A_char* src) {
  CommandLedger* ledger = ServiceLedger(op);
  if (ledger == nullptr || dst == nullptr || src == nullptr) return dst;
  ledger->kernel().Enter(op, {}, src);
  if (IsReturnMsg(*ledger, dst)) {
    const std::size_t length = std::strlen(src);
    // 255 characters still fit with their terminator, and 256 are the first to be reported.
    if (length >= kReturnMsgSize) ReportOverrun(*ledger, op, length);
    // The text goes in as an argument of "%s", so percent signs in src are copied as they are. The
    // result is cut to fit and ends in a zero.
    std::snprintf(dst, kReturnMsgSize, "%s", src);
    return dst;
  }
  return std::strcpy(dst, src);
}

// A variadic function cannot pass its arguments on directly, hence the va_list step. The suite has
// a twin of this function because a plain function pointer has no other way to carry the name to
// log.
int UtilsSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const A_long length = FormatInto("utils.sprintf", buffer, format, args);
  va_end(args);
  return length;
}

int SuiteSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const A_long length = FormatInto("ansi_suite.sprintf", buffer, format, args);
  va_end(args);
  return length;
}

A_char* UtilsStrcpy(A_char* dst, const A_char* src) { return CopyInto("utils.strcpy", dst, src); }
A_char* SuiteStrcpy(A_char* dst, const A_char* src) {
  return CopyInto("ansi_suite.strcpy", dst, src);
}

// The ANSI table with this host's sprintf and strcpy, every other slot a stub reported as Table.
template <const char* Table>
PF_ANSICallbacks AnsiCallbacks(decltype(PF_ANSICallbacks::sprintf) sprintf_service,
                               decltype(PF_ANSICallbacks::strcpy) strcpy_service) {
  return PF_ANSICallbacks{
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, atan),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, atan2),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, ceil),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, cos),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, exp),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, fabs),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, floor),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, fmod),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, hypot),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, log),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, log10),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, pow),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, sin),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, sqrt),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, tan),
      .sprintf = sprintf_service,
      .strcpy = strcpy_service,
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, asin),
      VELM_UNPROVIDED(Table, PF_ANSICallbacks, acos),
  };
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kAnsiSuiteName[] = "\"PF ANSI Suite\" v1";
constexpr char kUtilsAnsiName[] = "utils->ansi";
const PF_ANSISuite1 kAnsiSuite = AnsiCallbacks<kAnsiSuiteName>(SuiteSprintf, SuiteStrcpy);

}  // namespace

void InstallAnsiServices(Kernel& kernel) { kernel.OfferSuite(kPFANSISuite, 1, &kAnsiSuite); }

// Differs from kAnsiSuite in the names that are logged and reported, not in behaviour.
PF_ANSICallbacks UtilsAnsiCallbacks() {
  return AnsiCallbacks<kUtilsAnsiName>(UtilsSprintf, UtilsStrcpy);
}

}  // namespace headless
