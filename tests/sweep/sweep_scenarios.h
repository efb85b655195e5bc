// The scenarios the fault sweep runs: one per handled command (and per case of it worth telling
// apart), each bringing a fresh host to the moment before the command and then sending it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless/driver/smart_request.h"
#include "tests/support/coded_layer.h"
#include "tests/support/plugin_variants.h"

namespace velm_sweep {

// What a command left that a later clean run must reproduce, by name.
using Observation = std::map<std::string, std::string>;

// A host brought to the moment before a scenario's command.
struct Stage {
  std::unique_ptr<headless::Host> host;
  headless::Instance* instance = nullptr;
  std::shared_ptr<velm_test::CodedLayer> layer;
  std::unique_ptr<headless::SmartRequest> request;
};

// One sending of the command.
struct Sent {
  PF_Err result = PF_Err_NONE;
  std::string return_msg;
  A_long out_flags = 0;
  Observation seen;
  // Fields of out_data, in_data, params or the extra that changed where the command may not.
  std::vector<std::string> trespasses;
};

struct Scenario {
  std::string name;
  std::string command;  // the oracle's key
  // Brings a new host to the command, clean (no fault planned).
  std::function<void(Stage&)> prepare;
  // Runs clean before every sending of the command (the pre-render before a render).
  std::function<void(Stage&)> lead_in;
  // Sends the command once.
  std::function<Sent(Stage&)> send;
  // Whether a clean re-run may follow a run that left this state (a host sends global setup
  // only to a library without global data).
  std::function<bool(const Stage&)> may_rerun;
  int min_call_sites = 0;  // committed: the sweep fails when it finds fewer
};

std::vector<Scenario> AllScenarios(bool is32);

}  // namespace velm_sweep
