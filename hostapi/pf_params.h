// Parameter definitions of the effect host interface.
#pragma once

#include "hostapi/pf_world.h"

typedef A_long PF_ParamType;
enum : PF_ParamType {
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_POPUP = 7,
};

enum : A_short {
  PF_ValueDisplayFlag_NONE = 0,
  PF_ValueDisplayFlag_PERCENT = 1,
};

enum { PF_MAX_EFFECT_PARAM_NAME_LEN = 31 };

#include "hostapi/pack_begin.h"

struct PF_SliderDef {
  A_long value;
  A_char value_str[32];
  A_char value_desc[32];
  A_long valid_min, valid_max;
  A_long slider_min, slider_max;
  A_long dephault;
};

struct PF_FixedSliderDef {
  PF_Fixed value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_Fixed valid_min, valid_max;
  PF_Fixed slider_min, slider_max;
  PF_Fixed dephault;
  A_short precision;
  A_short display_flags;
};

struct PF_PopupDef {
  A_long value;
  A_short num_choices;
  A_short dephault;
  const A_char* namesptr;  // choices separated by '|', in popup order
};

// The kinds of parameter this effect never declares (angle, checkbox, colour, point, float
// slider, arbitrary data, path, button, 3D point), as storage of the largest one's size and
// alignment: the float slider's 88 bytes of doubles (80 in the packed 12.x layout, which has no
// 3D point).
struct PF_OtherParamDefs {
  PF_FpLong storage[VELM_HOSTAPI_LEGACY32 ? 10 : 11];
};

union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FixedSliderDef fd;
  PF_PopupDef pd;
  PF_OtherParamDefs other;
};

struct PF_ParamDef {
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDefPtr* PF_ParamList;

#include "hostapi/pack_end.h"
