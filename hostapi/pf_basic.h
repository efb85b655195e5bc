// Basic types, command numbers, error codes and flags of the effect host interface.
// These declarations are the project's own, written from what the host offers.
#pragma once

#include <cstdint>

#include "hostapi/abi.h"

typedef std::int32_t A_long;
typedef std::uint32_t A_u_long;
typedef std::int16_t A_short;
typedef std::uint16_t A_u_short;
typedef std::uint8_t A_u_char;
typedef char A_char;
typedef std::uint8_t A_Boolean;
typedef std::uint8_t PF_Boolean;
typedef std::int64_t A_longlong;
typedef std::uint64_t A_u_longlong;
typedef std::int32_t A_Err;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_FpLong PF_FpLong;
typedef A_FpShort PF_FpShort;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_long PF_ParamIndex;
typedef A_long PF_Fixed;
// Handle sizes were 32-bit in the 12.x interface and are 64-bit since.
#if VELM_HOSTAPI_LEGACY32
typedef A_u_long A_HandleSize;
#else
typedef A_u_longlong A_HandleSize;
#endif
typedef A_long PF_Quality;
typedef A_long PF_Field;
typedef A_long PF_InFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ParamFlags;
typedef A_long PF_ChangeFlags;
typedef A_long PF_WorldFlags;
typedef A_long PF_ChannelMask;
typedef A_long A_AppID;

// A host memory handle: the address of a slot that holds the address of the data block.
typedef void** PF_Handle;

// The host's opaque reference to one effect instance for the duration of a command.
struct PF_ProgressInfo;
typedef PF_ProgressInfo* PF_ProgPtr;

// Commands.
enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

// Error codes.
enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
};

// out_data->out_flags.
enum : A_long {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_WIDE_TIME_INPUT = 0x2,
  PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
  PF_OutFlag_REFRESH_UI = 0x20000,
  PF_OutFlag_DEEP_COLOR_AWARE = 0x2000000,
  PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x4000000,
};

// out_data->out_flags2.
enum : A_long {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
};

// Parameter indices with a special meaning.
enum : PF_ParamIndex {
  PF_ParamIndex_CHECK_ALL_EXCEPT_LAYER_PARAMS = -3,
};

enum : PF_Quality { PF_Quality_LO = 0, PF_Quality_HI = 1 };
enum : PF_Field { PF_Field_FRAME = 0 };
enum : PF_InFlags { PF_InFlag_NONE = 0 };

#include "hostapi/pack_begin.h"

// The host's interface version, major then minor.
struct PF_SpecVersion {
  A_short major;
  A_short minor;
};

// Horizontal or vertical downsample factor num / den.
struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

// The host's opaque parameter state, compared by PF_HasParamChanged.
struct PF_State {
  A_long words[4];
};

// Absolute time as value / scale seconds.
struct A_Time {
  A_long value;
  A_u_long scale;
};

#include "hostapi/pack_end.h"
