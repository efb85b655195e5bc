// Everything of the host interface in one include.
#pragma once

#include "hostapi/aegp_suites.h"
#include "hostapi/entry.h"
#include "hostapi/pf_basic.h"
#include "hostapi/pf_data.h"
#include "hostapi/pf_params.h"
#include "hostapi/pf_smart.h"
#include "hostapi/pf_suites.h"
#include "hostapi/pf_world.h"
#include "hostapi/sp_basic.h"
