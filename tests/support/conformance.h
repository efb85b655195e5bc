// Checks any effect library must pass, whatever it does.
#pragma once

#include <string>
#include <vector>

#include "headless/driver/host.h"

namespace velm_test {

// Commands outside the effect's table answer 0, change no byte of out_data and call nothing in
// the host. Returns what was wrong, one line per problem.
std::vector<std::string> UnhandledCommandProblems(headless::Host& host);

// Commands that cannot fail while the host supplies every service (About, and CompletelyGeneral
// with a text) answer 0. Returns what was wrong, one line per problem.
std::vector<std::string> InfallibleCommandProblems(headless::Host& host);

}  // namespace velm_test
