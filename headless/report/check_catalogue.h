// Every check the headless host makes: an id, the rule a plug-in breaks when it fires, and what
// the plug-in should do instead. A check is raised only through its id (Reporter::Raise), so that
// its strictness can be set and a test can prove that each one still fires.
#pragma once

#include <array>
#include <cstddef>

namespace headless {

enum class CheckId {
  // The command as a whole.
  kCommandWithoutInstance,
  kCommandOrder,
  kExceptionEscaped,
  // Data handles the host keeps after a command.
  kDataHandleNotLive,
  kDataHandleReplaced,
  kSequenceDataKept,
  kPreRenderDataNotLive,
  kPreRenderDataAfterFailure,
  kPreRenderDataWithoutDeleter,
  kPreRenderDataReleased,
  kStrayHandle,
  // What a command leaves behind.
  kSuiteKept,
  kParamNotCheckedIn,
  kReferenceKept,
  kHandleLeaked,
  kHandleLeftLocked,
  // Handles.
  kUnknownHandle,
  kDisposedHandle,
  kUnlockOfUnlocked,
  kBlockOverrun,
  // Suites and callback tables.
  kSuiteNotHeld,
  kUnprovidedSlot,
  // Arguments of the services.
  kForeignEffectRef,
  kNoInstanceForService,
  kNullArgument,
  kParamIndexOutOfRange,
  kNotALayer,
  kZeroTimeScale,
  kUnsupportedParamIndex,
  kShortState,
  kReturnMsgOverrun,
  // Parameters.
  kLayerWithoutSource,
  kLayerFrameWritten,
  kCheckinWithoutCheckout,
  // AEGP.
  kUnknownPluginId,
  kUnknownReference,
  kDisposedReference,
  // Worlds and the smart-render callbacks.
  kUnknownWorld,
  kReadOnlyWorld,
  kCopyAcrossDepths,
  kCopyScales,
  kSamplerDepth,
  kWorldWithoutPixels,
  kCallbackOutsideItsCommand,
  kUnknownCheckoutId,
  kInputOverrun,
  kInputChanged,
  kOutputOverrun,
  kCount
};

inline constexpr std::size_t kCheckCount = static_cast<std::size_t>(CheckId::kCount);

struct Check {
  CheckId id;
  const char* name;  // short and stable, shown with every report: "handle-leaked"
  const char* rule;  // what a plug-in must do, in one line
  const char* fix;   // what a report of it tells the plug-in to do instead (may be empty)
};

// Every check, in id order.
const std::array<Check, kCheckCount>& CheckCatalogue();
const Check& CheckOf(CheckId id);

}  // namespace headless
