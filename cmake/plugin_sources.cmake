# The effect's sources: one list for every build of the plug-in.
set(VELM_PLUGIN_SOURCES
  entry/about.cpp
  entry/completely_general.cpp
  entry/entry_point.cpp
  host/aegp_references.cpp
  host/param_checkout.cpp
  host/suite_cache.cpp
  host/world_suite.cpp
  lifecycle/global_setup.cpp
  lifecycle/sequence_setup.cpp
  params/params_setup.cpp
  params/update_parameter_ui.cpp
  render/frame_plan.cpp
  render/pre_render.cpp
  render/smart_render.cpp
  render/union_lrect.cpp
)
