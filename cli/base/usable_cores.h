// The cores this process may run on (fewer than the machine's under taskset or a container).
#pragma once

namespace cli {

int UsableCores();

}  // namespace cli
