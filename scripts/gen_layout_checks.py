#!/usr/bin/env python3
"""Writes tests/layout/host_layout_facts.h: one static_assert per size, member offset and slot of
the host structures and tables that hostapi/ declares, from the facts tables of the host's binary
interface (the 64-bit one, and the 12.x-era 32-bit one for the packed 32-bit layout).

Usage: gen_layout_checks.py FACTS64.json FACTS32_OLD.json OUT.h
A member the facts name and hostapi/ does not declare under that name must be listed in RENAMED
or MERGED below; anything else stops the script, so that no member is silently left unchecked.
"""
import json
import sys

# facts name -> our type
TYPES = {
    "_PF_UtilCallbacks": "PF_UtilCallbacks",
    "PF_HandleSuite1": "PF_HandleSuite",
    "PF_ParamUtilsSuite1": "PF_ParamUtilsSuite",
    "PF_ANSICallbacksSuite1": "PF_ANSISuite1",
    "AEGP_UtilitySuite3": "AEGP_UtilitySuite7",
    "AEGP_StreamSuite2": "AEGP_StreamSuite7",
}

STRUCTS = [
    "A_Time", "PF_RationalScale", "PF_LRect", "PF_Point", "PF_Pixel", "PF_Pixel16",
    "PF_PixelFloat", "PF_SpecVersion", "PF_State", "PF_SoundFormatInfo", "PF_SoundWorld",
    "PF_LayerDef", "PF_SliderDef", "PF_FixedSliderDef", "PF_PopupDef", "PF_ParamDefUnion",
    "PF_ParamDef", "PF_InData", "PF_OutData", "PF_RenderRequest", "PF_CheckoutResult",
    "PF_PreRenderInput", "PF_PreRenderOutput", "PF_PreRenderExtra", "PF_SmartRenderInput",
    "PF_SmartRenderExtra", "PF_CompositeMode", "PF_SampPB", "PF_InteractCallbacks",
    "PF_ANSICallbacksBlock", "PF_ColorCallbacks", "_PF_UtilCallbacks", "PF_PreRenderCallbacks",
    "PF_SmartRenderCallbacks", "SPBasicSuite",
]

SUITES = [
    "PF_HandleSuite1", "PF_ANSICallbacksSuite1", "PF_Sampling8Suite1", "PF_Sampling16Suite1",
    "PF_SamplingFloatSuite1", "PF_WorldSuite2", "PF_ParamUtilsSuite1", "AEGP_UtilitySuite3",
    "AEGP_PFInterfaceSuite1", "AEGP_StreamSuite2", "AEGP_DynamicStreamSuite2",
    "AEGP_EffectSuite2",
]

ANSI = ["atan", "atan2", "ceil", "cos", "exp", "fabs", "floor", "fmod", "hypot", "log", "log10",
        "pow", "sin", "sqrt", "tan", "sprintf", "strcpy", "asin", "acos"]

# (facts type, facts member) -> our member designator
RENAMED = {
    ("PF_State", "reservedAL"): "words",
    ("PF_PopupDef", "u"): "namesptr",
    ("PF_ParamDef", "name_do_not_use_directly"): "name",
    ("PF_LayerDef", "reserved_long1"): "reserved2",
    ("PF_LayerDef", "reserved_long4"): "reserved3",
    ("PF_LayerDef", "reserved_long2"): "reserved4",
    ("PF_LayerDef", "reserved_long3"): "reserved5",
    ("PF_LayerDef", "reserved"): "reserved2",  # the 12.x layout's long[8]
    ("PF_ANSICallbacksBlock", "unused_longA"): "reserved",
    ("PF_ANSICallbacksBlock", "ansi_procs"): "reserved",
    ("_PF_UtilCallbacks", "get_batch_func_is_deprecated"): "get_batch_func",
    ("PF_ParamUtilsSuite1", "PF_GetCurrentStateObsolete"): "PF_GetCurrentState",
    ("PF_ParamUtilsSuite1", "PF_HasParamChangedObsolete"): "PF_HasParamChanged",
    ("PF_ParamUtilsSuite1", "PF_HaveInputsChangedOverTimeSpanObsolete"):
        "PF_HaveInputsChangedOverTimeSpan",
}
for name in ANSI:
    RENAMED[("PF_ANSICallbacksBlock", name)] = "calls." + name

# Members that hostapi/ keeps inside a neighbour's storage: checked through that neighbour and the
# structure's size.
MERGED = {
    ("PF_ParamDefUnion", "ad"), ("PF_ParamDefUnion", "bd"), ("PF_ParamDefUnion", "cd"),
    ("PF_ParamDefUnion", "td"), ("PF_ParamDefUnion", "fs_d"), ("PF_ParamDefUnion", "arb_d"),
    ("PF_ParamDefUnion", "path_d"), ("PF_ParamDefUnion", "button_d"),
    ("PF_ParamDefUnion", "point3d_d"),  # all in our `other`
}

# The 12.x-era layout of structures its headers lack: the smart-render ones as the 13.x
# members laid out with 2-byte packing, without the GPU members that came later.
LEGACY_WITHOUT = {
    "PF_PreRenderInput": {"gpu_data", "what_gpu", "device_index"},
    "PF_SmartRenderInput": {"gpu_data", "what_gpu", "device_index"},
}
BYTE_TYPES = ("PF_Boolean", "A_char", "A_u_char", "c_char")


def our(t):
    return TYPES.get(t, t)


def member(t, m):
    if (t, m) in MERGED:
        return None
    return RENAMED.get((t, m), m)


def packed2(members):
    """Offsets under 2-byte packing from the members' 32-bit sizes."""
    off, out = 0, []
    for m in members:
        align = 1 if m["type"].strip("`").startswith(BYTE_TYPES) else 2
        off = (off + align - 1) // align * align
        out.append((m["name"], off, m["size32"]))
        off += m["size32"]
    return out, (off + 1) // 2 * 2


def emit_struct(lines, t, size, members):
    lines.append(f"VELM_PIN_SIZE({our(t)}, {size});")
    for name, off, msize in members:
        m = member(t, name)
        if m is None:
            continue
        lines.append(f"VELM_PIN({our(t)}, {m}, {off}, {msize});")


def main():
    facts64 = json.load(open(sys.argv[1]))
    old = json.load(open(sys.argv[2]))
    wide, legacy = [], []
    counts = {"wide": 0, "legacy": 0}
    for t in STRUCTS:
        s = facts64["structs"].get(t) or facts64["suites"][t]
        emit_struct(wide, t, s["size64"],
                    [(m["name"], m["off64"], m["size64"]) for m in s["members"]])
        item = old["items"].get(t, {})
        if item.get("status") == "present":
            emit_struct(legacy, t, item["size32"],
                        [(m["name"], m["off32"], m["size32"]) for m in item["members"]])
        elif t in ("PF_LRect", "PF_State"):
            emit_struct(legacy, t, s["size32"],
                        [(m["name"], m["off32"], m["size32"]) for m in s["members"]])
        else:
            kept = [m for m in s["members"] if m["name"] not in LEGACY_WITHOUT.get(t, set())]
            laid, size = packed2(kept)
            emit_struct(legacy, t, size, laid)
    rect = old["extras"]["PF_Rect"]
    emit_struct(legacy, "PF_Rect", rect["size32"],
                [(m["name"], m["off32"], m["size32"]) for m in rect["members"]])
    for t in SUITES:
        s = facts64["suites"][t]
        slots = s["slots"]
        wide.append(f"VELM_PIN_SIZE({our(t)}, {len(slots) * 8});")
        legacy.append(f"VELM_PIN_SIZE({our(t)}, {len(slots) * 4});")
        for slot in slots:
            m = member(t, slot["name"])
            wide.append(f"VELM_PIN({our(t)}, {m}, {slot['slot'] * 8}, 8);")
            legacy.append(f"VELM_PIN({our(t)}, {m}, {slot['slot'] * 4}, 4);")
    counts["wide"], counts["legacy"] = len(wide), len(legacy)
    with open(sys.argv[3], "w") as out:
        out.write("// Generated by scripts/gen_layout_checks.py from the facts tables of the host's\n"
                  "// binary interface; do not edit. Every size, member offset and slot that\n"
                  "// hostapi/ declares, pinned to the host's value.\n")
        out.write("#pragma once\n\n#include \"tests/layout/layout_pins.h\"\n\n")
        out.write("#if VELM_HOSTAPI_LEGACY32\n")
        out.write("\n".join(legacy))
        out.write("\n#else\n")
        out.write("\n".join(wide))
        out.write("\n#endif\n")
    print(f"pinned: {counts['wide']} in the 64-bit layout, {counts['legacy']} in the 32-bit one")


if __name__ == "__main__":
    main()
