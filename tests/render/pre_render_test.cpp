// Smart pre-render through EntryPointFunc: the record it leaves in the pre-render data, the
// request it passes on, the rectangles it reports, and what each failure leaves behind.
#include <cstring>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "render/render_settings.h"
#include "tests/support/render_fixture.h"

namespace {

using ::testing::ElementsAre;
using velm::RenderSettings;
using velm_test::Controls;

class PreRenderTest : public velm_test::RenderTest {
 protected:
  // Call this after PreRender and before Render, because the render ends with the host releasing
  // the handle. The cast only reaches the output accessor; nothing in the request is changed.
  RenderSettings Record(const headless::SmartRequest& request) {
    auto* self = const_cast<headless::SmartRequest*>(&request);
    auto handle = static_cast<PF_Handle>(self->pre_render_output().pre_render_data);
    RenderSettings record;
    // A failed EXPECT does not stop the function, so on a size mismatch this filler is what gets
    // returned; it keeps an uncopied record from passing for a plausible one.
    std::memset(&record, 0xEE, sizeof record);
    const std::vector<unsigned char> bytes = host_->handles().Bytes(handle);
    EXPECT_EQ(bytes.size(), sizeof record) << "the record's handle holds 36 bytes";
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
  }
  // Taken before and after an operation, so that a leak shows up as a difference whatever the
  // fixture itself already holds.
  std::size_t LiveHandles() const { return host_->handles().Live().size(); }
};

// The record's fields by value: its packed doubles cannot be bound to references.
struct Settings {
  double scale_x;
  A_long count, mode;
  double start_fraction, end_fraction;
  A_long per;
  // Doubles are compared exactly on purpose: the start 1.2% case depends on telling
  // 0.011999969482421876 from 0.011999969482421874.
  bool operator==(const Settings& o) const {
    return scale_x == o.scale_x && count == o.count && mode == o.mode &&
           start_fraction == o.start_fraction && end_fraction == o.end_fraction && per == o.per;
  }
};
std::ostream& operator<<(std::ostream& os, const Settings& s) {
  // Seventeen significant digits distinguish any two doubles; at the default six, both candidates
  // for the 1.2% start would print as 0.012.
  return os << std::setprecision(17) << "{scale_x " << s.scale_x << ", count " << s.count
            << ", mode " << s.mode << ", start " << s.start_fraction << ", end " << s.end_fraction
            << ", per " << s.per << "}";
}
// Copies each packed field out by value, so that gtest can then bind references to properly
// aligned members.
Settings Fields(const RenderSettings& r) {
  return Settings{r.scale_x, r.count, r.mode, r.start_fraction, r.end_fraction, r.per};
}

struct RecordCase {
  const char* label;
  // The two percentages are 16.16 fixed point: 0x320000 is 50.0, which times 0.01 becomes the
  // fraction 0.5 in the record.
  Controls controls;
  // The record's scale_x is numerator over denominator as a double, sign included: {3, 4} gives
  // 0.75 and {-1, 3} gives -1/3.
  PF_RationalScale downsample_x;
  RenderSettings expected;
};

TEST_P(PreRenderTest, WritesTheRecordFromTheParametersAtTheCurrentTime) {
  const RecordCase cases[] = {
      {"defaults", {}, {1, 1}, {1.0, 1, 1, 0.0, 1.0, 1}},
      {"half resolution", {}, {1, 2}, {0.5, 1, 1, 0.0, 1.0, 1}},
      {"quarter resolution", {}, {1, 4}, {0.25, 1, 1, 0.0, 1.0, 1}},
      {"start 50%", {1, 1, 0x320000, 0x640000, 1}, {1, 1}, {1.0, 1, 1, 0.5, 1.0, 1}},
      // The product with 0.01; a division by 100 would give 0.011999969482421874.
      {"start 1.2%",
       {1, 1, 0x13333, 0x640000, 1},
       {1, 1},
       {1.0, 1, 1, 0.011999969482421876, 1.0, 1}},
      {"current mode", {16, 2, 0, 0x320000, -7}, {3, 4}, {0.75, 16, 2, 0.0, 0.5, -7}},
      {"limits", {100, 1, 0x640000, 0, 1000}, {-1, 3}, {-1.0 / 3.0, 100, 1, 1.0, 0.0, 1000}},
  };
  // Each round reads the record before rendering, since the last check expects the handle to be
  // gone once Render returns.
  for (const RecordCase& c : cases) {
    Set(c.controls);
    instance_->downsample_x = c.downsample_x;
    auto request = Request();
    ASSERT_EQ(request->PreRender(), PF_Err_NONE) << c.label;
    auto handle = static_cast<PF_Handle>(request->pre_render_output().pre_render_data);
    ASSERT_NE(handle, nullptr) << c.label;
    EXPECT_EQ(host_->handles().LockCount(handle), 0) << c.label << ": the record is left unlocked";
    EXPECT_EQ(Fields(Record(*request)), Fields(c.expected)) << c.label;
    ASSERT_EQ(request->Render(), PF_Err_NONE) << c.label;
    EXPECT_FALSE(host_->handles().IsLive(handle))
        << c.label << ": the host releases it through the pre-render's deleter after the render";
  }
}

TEST_P(PreRenderTest, ReadsValuesAsTheyStandAtTheCurrentTime) {
  Set({});
  const A_long now = instance_->current_time;
  // The split has one value now and another one tick later, so reading at the wrong time would
  // yield 4 instead of 9. The per value was set eight ticks earlier and still holds now.
  instance_->values.Set(velm::PARAM_SPLIT, 9, now);
  instance_->values.Set(velm::PARAM_SPLIT, 4, now + 1);
  instance_->values.Set(velm::PARAM_PER, -3, now - 8);
  auto request = Request();
  ASSERT_EQ(request->PreRender(), PF_Err_NONE);
  const Settings r = Fields(Record(*request));
  EXPECT_EQ(r.count, 9);
  EXPECT_EQ(r.per, -3);
  const auto checkouts = host_->log().Calls("checkout_param");
  // A fatal assertion, because the loop below takes its bound from this list and would pass
  // unnoticed on an empty one. Parameters are expected in index order, 1 to 5.
  ASSERT_EQ(checkouts.size(), 5u);
  for (std::size_t i = 0; i < checkouts.size(); ++i) {
    EXPECT_EQ(checkouts[i].args,
              (std::vector<std::int64_t>{static_cast<std::int64_t>(i) + 1, now, kTimeStep, 100}))
        << "checkout " << i;
  }
  EXPECT_EQ(request->Render(), PF_Err_NONE);
}

TEST_P(PreRenderTest, MakesItsHostCallsInOrder) {
  auto request = Request();
  ASSERT_EQ(request->PreRender(), PF_Err_NONE);
  const std::string p = "checkout_param", l = "checkout_layer", i = "checkin_param";
  // The handle is created and locked before any parameter is checked out, and the five parameters
  // stay checked out across the layer checkout. Clean-up then runs the other way: check-ins,
  // unlock, and the suite last, since unlocking still needs it.
  EXPECT_THAT(host_->log().Ops(),
              ElementsAre("AcquireSuite", "host_new_handle", "host_lock_handle", p, p, p, p, p, l,
                          i, i, i, i, i, "host_unlock_handle", "ReleaseSuite"));
  const auto calls = host_->log().Calls();
  EXPECT_EQ(calls[0].text, kPFHandleSuite);
  // The two plug-in variants ask for different versions of the handle suite: 1 for the 32-bit one,
  // 2 for the other.
  EXPECT_EQ(calls[0].args, std::vector<std::int64_t>{Is32() ? 1 : 2});
  // Three 8-byte doubles and three 4-byte integers make 36 with no padding; natural alignment
  // would round the record up to 40.
  EXPECT_EQ(calls[1].args, std::vector<std::int64_t>{36});
  // Index 8 is the layer checkout: suite, new handle and lock take 0 to 2, and the five parameters
  // 3 to 7.
  EXPECT_EQ(calls[8].args,
            (std::vector<std::int64_t>{0, 0, instance_->current_time, kTimeStep, 100}))
      << "the input layer under checkout id 0, at the current time";
  EXPECT_EQ(request->Render(), PF_Err_NONE);
}

TEST_P(PreRenderTest, AsksForTheInputOverTheRequestedAreaKeepingRgbOfZeroAlpha) {
  // Starting from both 0 and 1 shows that the flag is set outright, neither toggled nor merely
  // passed on.
  for (PF_Boolean preserve : {PF_Boolean{0}, PF_Boolean{1}}) {
    auto request = Request();
    PF_RenderRequest& asked = request->pre_render_input().output_request;
    asked.rect = PF_LRect{3, 4, 30, 20};
    asked.field = 2;
    asked.channel_mask = 0x7;
    asked.preserve_rgb_of_zero_alpha = preserve;
    // An odd value in a reserved slot catches a request built field by field instead of copied
    // whole.
    asked.reserved[1] = 99;
    // Snapshot from before the call; it serves as the base for the expected request and as proof
    // that the host's own copy did not change.
    const PF_RenderRequest before = asked;
    ASSERT_EQ(request->PreRender(), PF_Err_NONE);
    ASSERT_EQ(request->layer_requests().size(), 1u);
    PF_RenderRequest expected = before;
    expected.preserve_rgb_of_zero_alpha = 1;
    EXPECT_EQ(std::memcmp(&request->layer_requests()[0].request, &expected, sizeof expected), 0)
        << "the host's request with preserve_rgb_of_zero_alpha set, from " << int{preserve};
    EXPECT_EQ(std::memcmp(&asked, &before, sizeof before), 0) << "the host's request is untouched";
    EXPECT_EQ(request->Render(), PF_Err_NONE);
  }
}

struct UnionCase {
  const char* label;
  PF_LRect before;   // in the pre-render output as the host passed it
  PF_LRect checked;  // what the layer checkout answered
  PF_LRect after;
};

// An empty output is replaced by the checkout's rectangle, even when that is empty too; otherwise
// an empty checkout is ignored, and two non-empty ones are merged by minimum left and top, maximum
// right and bottom. Empty means right <= left or bottom <= top. In "both grow", top is min(0, -10)
// = -10 and right is max(100, 200) = 200.
TEST_P(PreRenderTest, UnitesTheCheckoutsRectanglesWithTheOutputs) {
  const UnionCase cases[] = {
      {"empty output takes the checkout's", {0, 0, 0, 0}, {2, 3, 40, 30}, {2, 3, 40, 30}},
      {"both grow", {0, 0, 100, 100}, {50, -10, 200, 80}, {0, -10, 200, 100}},
      {"zero-width checkout changes nothing", {0, 0, 100, 100}, {10, 10, 10, 50}, {0, 0, 100, 100}},
      {"zero-height checkout changes nothing", {0, 0, 100, 100}, {-5, 7, 500, 7}, {0, 0, 100, 100}},
      {"empty output takes an empty checkout", {5, 5, 5, 5}, {1, 2, 0, 0}, {1, 2, 0, 0}},
      {"inverted output counts as empty", {10, 10, 0, 50}, {1, 1, 2, 2}, {1, 1, 2, 2}},
      {"inside changes nothing", {0, 0, 100, 100}, {10, 10, 20, 20}, {0, 0, 100, 100}},
      {"last row and column", {0, 0, 40, 30}, {39, 29, 41, 31}, {0, 0, 41, 31}},
  };
  for (const UnionCase& c : cases) {
    auto request = Request();
    PF_CheckoutResult answer{};
    answer.result_rect = c.checked;
    // Unlike any result_rect in the table, so mixing up the two rectangles of the answer would
    // show.
    answer.max_result_rect = PF_LRect{-1, -2, 77, 88};
    request->checkout_result = answer;
    request->pre_render_output().result_rect = c.before;
    request->pre_render_output().max_result_rect = PF_LRect{0, 0, 0, 0};
    ASSERT_EQ(request->PreRender(), PF_Err_NONE) << c.label;
    const PF_LRect got = request->pre_render_output().result_rect;
    EXPECT_EQ((std::vector<A_long>{got.left, got.top, got.right, got.bottom}),
              (std::vector<A_long>{c.after.left, c.after.top, c.after.right, c.after.bottom}))
        << c.label;
    const PF_LRect max = request->pre_render_output().max_result_rect;
    EXPECT_EQ((std::vector<A_long>{max.left, max.top, max.right, max.bottom}),
              (std::vector<A_long>{-1, -2, 77, 88}))
        << c.label << ": max_result_rect comes from the checkout's max_result_rect";
    EXPECT_EQ(request->Render(), PF_Err_NONE);
  }
}

TEST_P(PreRenderTest, ReportsTheLayersOwnAreaByDefault) {
  auto request = Request();
  // This area sticks out of the layer on the left and at the bottom. The reported result is the
  // overlap, with -5 raised to 0 and 50 cut to kHeight, while the maximum stays the whole layer
  // regardless of the request.
  request->pre_render_input().output_request.rect = PF_LRect{-5, 10, 20, 50};
  ASSERT_EQ(request->PreRender(), PF_Err_NONE);
  const PF_PreRenderOutput& out = request->pre_render_output();
  EXPECT_EQ((std::vector<A_long>{out.result_rect.left, out.result_rect.top, out.result_rect.right,
                                 out.result_rect.bottom}),
            (std::vector<A_long>{0, 10, 20, kHeight}));
  EXPECT_EQ((std::vector<A_long>{out.max_result_rect.left, out.max_result_rect.top,
                                 out.max_result_rect.right, out.max_result_rect.bottom}),
            (std::vector<A_long>{0, 0, kWidth, kHeight}));
  EXPECT_EQ(request->Render(), PF_Err_NONE);
}

struct FailureCase {
  const char* label;
  // Names the host call to fail, which occurrence of it, and the error it returns; the null-handle
  // cases use error 0.
  headless::Fault fault;
  PF_Err expected;
  // Attempts are counted, so a checkout that failed is included, and it is expected to be checked
  // in like the others.
  int checkouts, checkins;  // checkout_param and checkin_param calls
  bool layer_checked_out;
  // Tells whether the failure came late enough for the output rectangles to be filled in already.
  bool rects_written;
};

// Whatever fails, no handle survives and pre_render_data is left null: nothing a render could
// be handed points at a disposed handle.
TEST_P(PreRenderTest, FailuresLeaveNoHandleBehind) {
  std::vector<FailureCase> cases;
  // Checking out stops at the first failure, and the host's error is returned unchanged. For k = 3
  // that means error 0x703, three checkouts and three check-ins, with no layer request.
  for (int k = 1; k <= 5; ++k) {
    cases.push_back({"checkout_param fails",
                     {"checkout_param", k, false, 0x700 + k},
                     0x700 + k,
                     k,
                     k,
                     false,
                     false});
  }
  // By this point all five parameters are out, so all five go back in. The layer call itself is
  // counted, but its failed answer does not reach the output rectangles.
  cases.push_back(
      {"checkout_layer fails", {"checkout_layer", 1, false, 0x777}, 0x777, 5, 5, true, false});
  // The third check-in fails, yet the remaining two still happen, so no parameter stays checked
  // out. The rectangles are already written, but the error still costs the record its handle.
  cases.push_back(
      {"a check-in fails", {"checkin_param", 3, false, 0x778}, 0x778, 5, 5, true, true});
  // The host reports no error of its own here, only a null handle, so the out-of-memory code comes
  // from the plug-in. No parameter has been touched yet.
  cases.push_back({"host_new_handle gives null",
                   {"host_new_handle", 1, false, 0},
                   PF_Err_OUT_OF_MEMORY,
                   0,
                   0,
                   false,
                   false});
  // Here the handle already exists when locking fails, so it has to be disposed of although it was
  // never locked.
  cases.push_back({"host_lock_handle gives null",
                   {"host_lock_handle", 1, false, 0},
                   PF_Err_OUT_OF_MEMORY,
                   0,
                   0,
                   false,
                   false});
  for (const FailureCase& c : cases) {
    const std::string label =
        std::string(c.label) + " (occurrence " + std::to_string(c.fault.occurrence) + ")";
    // Dropping the previous fault and log entries keeps the cases independent: the counts below
    // cover this pre-render alone.
    host_->faults().Clear();
    host_->faults().Add(c.fault);
    host_->log().Clear();
    const std::size_t live_before = LiveHandles();
    auto request = Request();
    // A zero rectangle makes a write visible: right stays 0 if nothing was written and becomes
    // kWidth if the layer's area was.
    request->pre_render_output().result_rect = PF_LRect{0, 0, 0, 0};
    EXPECT_EQ(request->PreRender(), c.expected) << label;
    EXPECT_EQ(request->pre_render_output().pre_render_data, nullptr) << label;
    EXPECT_EQ(LiveHandles(), live_before) << label << ": the record's handle is disposed of";
    EXPECT_EQ(host_->log().Count("checkout_param"), c.checkouts) << label;
    EXPECT_EQ(host_->log().Count("checkin_param"), c.checkins) << label;
    EXPECT_EQ(host_->log().Count("checkout_layer"), c.layer_checked_out ? 1 : 0) << label;
    EXPECT_EQ(request->pre_render_output().result_rect.right, c.rects_written ? kWidth : 0)
        << label;
    // Holds on every failure path: a suite that was acquired is released again, including when the
    // error arrives halfway.
    EXPECT_EQ(host_->log().Count("AcquireSuite"), host_->log().Count("ReleaseSuite")) << label;
  }
}

// A pre-render need not be followed by a render: the host releases the data it dropped, once,
// through the deleter the pre-render set (the host's own host_dispose_handle).
TEST_P(PreRenderTest, DataNoRenderReadsIsReleasedOnceByTheHost) {
  const std::size_t live_before = LiveHandles();
  {
    // The inner scope ends the request's life before the last checks, so its second handle has to
    // be gone by then as well.
    auto request = Request();
    ASSERT_EQ(request->PreRender(), PF_Err_NONE);
    // Kept aside because the next pre-render overwrites this field, and the old handle is needed
    // to ask whether it still lives.
    const auto first = static_cast<PF_Handle>(request->pre_render_output().pre_render_data);
    EXPECT_NE(request->pre_render_output().delete_pre_render_data_func, nullptr);
    ASSERT_EQ(request->PreRender(), PF_Err_NONE) << "a second pre-render, no render between";
    EXPECT_FALSE(host_->handles().IsLive(first)) << "the first one's data is released";
    EXPECT_TRUE(host_->HoldsPreRenderData(
        static_cast<PF_Handle>(request->pre_render_output().pre_render_data)));
  }
  EXPECT_EQ(LiveHandles(), live_before) << "the dropped request's data is released too";
  EXPECT_EQ(host_->log().Count("host_dispose_handle"), 0) << "the plug-in releases none itself";
  EXPECT_THAT(host_->Violations(), ::testing::IsEmpty()) << "and none twice";
}

TEST_P(PreRenderTest, AMissingHandleSuiteEndsItWith516BeforeAnyHandle) {
  // The refused version has to match what this variant requests, otherwise the acquisition would
  // succeed. The suite is obtained before the record is allocated, so this failure leaves nothing
  // to undo.
  host_->faults().RefuseSuite(kPFHandleSuite, Is32() ? 1 : 2);
  auto request = Request();
  EXPECT_EQ(request->PreRender(), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(host_->log().Count("host_new_handle"), 0);
  EXPECT_EQ(request->pre_render_output().pre_render_data, nullptr);
}

// Runs each test above for both plug-in variants; Is32() tells them apart where the expected suite
// version differs.
VELM_INSTANTIATE_FOR_BOTH_VARIANTS(PreRenderTest);

}  // namespace
