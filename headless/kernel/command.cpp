/*
 * Names plug-in commands for messages and tells which of them act on an instance, using two
 * stateless switches over PF_Cmd.
 */
#include "headless/kernel/command.h"

namespace headless {

// The result is a string literal, so callers need not copy or free it, and an unlisted command
// gets a generic phrase, not null.
const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT: return "ABOUT";
    case PF_Cmd_GLOBAL_SETUP: return "GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN: return "GLOBAL_SETDOWN";
    case PF_Cmd_PARAMS_SETUP: return "PARAMS_SETUP";
    case PF_Cmd_SEQUENCE_SETUP: return "SEQUENCE_SETUP";
    case PF_Cmd_SEQUENCE_RESETUP: return "SEQUENCE_RESETUP";
    case PF_Cmd_SEQUENCE_FLATTEN: return "SEQUENCE_FLATTEN";
    case PF_Cmd_SEQUENCE_SETDOWN: return "SEQUENCE_SETDOWN";
    case PF_Cmd_USER_CHANGED_PARAM: return "USER_CHANGED_PARAM";
    case PF_Cmd_UPDATE_PARAMS_UI: return "UPDATE_PARAMS_UI";
    case PF_Cmd_COMPLETELY_GENERAL: return "COMPLETELY_GENERAL";
    case PF_Cmd_SMART_PRE_RENDER: return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER: return "SMART_RENDER";
    default: return "an unhandled command";
  }
}

// PF_Cmd_SEQUENCE_FLATTEN gives false along with the global commands, although its name puts it
// among the sequence ones.
bool NeedsInstance(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER: return true;
    default: return false;
  }
}

}  // namespace headless
