// An effect taken through global and parameter setup, with helpers to make set-up instances and
// to read and write the global record the way the plug-in keeps it.
#pragma once

#include <cstring>
#include <string>

#include "headless/driver/host.h"
#include "lifecycle/global_record.h"
#include "params/param_ids.h"
#include "tests/support/plugin_variants.h"

namespace velm_test {

class EffectTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_EQ(host_->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    ASSERT_EQ(host_->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  }

  std::string HandleSuiteName() const {
    return std::string("PF Handle Suite/") + (Is32() ? "1" : "2");
  }
  std::string ParamUtilsSuiteName() const {
    return std::string("PF Param Utils Suite/") + (Is32() ? "1" : "2");
  }

  // A new instance after a successful sequence setup.
  headless::Instance& NewSetUpInstance() {
    headless::Instance& instance = host_->NewInstance();
    EXPECT_EQ(host_->Send(PF_Cmd_SEQUENCE_SETUP, &instance), PF_Err_NONE);
    return instance;
  }

  // An instance whose sequence data already holds a snapshot of its parameters.
  headless::Instance& NewInstanceWithSnapshot() {
    headless::Instance& instance = NewSetUpInstance();
    EXPECT_EQ(host_->Send(PF_Cmd_UPDATE_PARAMS_UI, &instance), PF_Err_NONE);
    EXPECT_EQ(host_->handles().Size(instance.sequence_data), 16u);
    return instance;
  }

  velm::GlobalRecord ReadGlobalRecord() const {
    velm::GlobalRecord record{};
    const std::vector<unsigned char> bytes = host_->handles().Bytes(host_->global_data());
    EXPECT_EQ(bytes.size(), sizeof record);
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
  }
  void SetReady(A_Boolean ready) {
    static_cast<velm::GlobalRecord*>(*host_->global_data())->ready = ready;
  }

  // The snapshot bytes that the host would write for the instance now.
  std::vector<unsigned char> StateBytes(const headless::Instance& instance) const {
    const PF_State state = host_->ParamState(instance, instance.current_time);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
    return std::vector<unsigned char>(bytes, bytes + sizeof state);
  }
};

}  // namespace velm_test
