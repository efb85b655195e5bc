// Compiled into every build, the plug-in-only cross builds included: a declaration in hostapi/
// that moves a member, a slot or a size away from the host's layout stops the build here.
#include "tests/layout/host_layout_facts.h"
