// SmartRender through the headless host on 1920 x 1080 layers, Split 4, 16 and 100 in each
// depth, with nothing on the layer's frames, with box sums or with block means (aid 0, 1, 2),
// beside the floor: a plain loop that
// box-averages the same frames into the same cells with no host call. Each reports time per
// output pixel and source bytes read per second; SmartRender also reports the memory-bandwidth
// floor (the source bytes the sheet reads over a single-thread read bandwidth measured in the
// same run) and its time as a multiple of it. The sums and means are built off the clock, as the
// renderer builds its means on its decoding workers; BM_BuildBoxSums and BM_BuildBlockMeans
// report what one frame's cost.
// Run with --benchmark_enable_random_interleaving and repetitions on a shared machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "headless/area_sampler.h"
#include "headless/block_means.h"
#include "headless/driver/host.h"
#include "headless/driver/smart_request.h"
#include "render/frame_plan.h"

namespace {

using headless::Depth;
using headless::OwnedWorld;
using headless::WorldShape;

constexpr A_long kWidth = 1920, kHeight = 1080;
constexpr A_long kTimeStep = 1, kFrames = 240;
constexpr int kDistinctFrames = 4;  // frames are drawn from a pool, to keep memory bounded

Depth DepthOf(std::int64_t arg) { return static_cast<Depth>(arg); }
const char* DepthName(Depth d) {
  return d == Depth::k8 ? "8-bit" : d == Depth::k16 ? "16-bit" : "float";
}

template <typename Pixel>
void Paint(OwnedWorld& world, int seed) {
  using Value = decltype(Pixel::alpha);
  for (A_long y = 0; y < world.shape().height; ++y) {
    Pixel* row = world.At<Pixel>(0, y);
    for (A_long x = 0; x < world.shape().width; ++x) {
      const auto v = [&](int salt) {
        const int code = (x * 7 + y * 13 + seed * 31 + salt * 17) & 0xFF;
        if constexpr (std::is_same_v<Value, float>)
          return static_cast<Value>(code / 255.0f);
        else if constexpr (std::is_same_v<Value, A_u_short>)
          return static_cast<Value>(code * 128);
        else
          return static_cast<Value>(code);
      };
      row[x] = Pixel{v(0), v(1), v(2), v(3)};
    }
  }
}

class PoolLayer : public headless::LayerSource {
 public:
  // What each frame carries for the sampler, on the lattice of side grid.
  enum Aid { kNoAid, kBoxSums, kBlockMeans };
  explicit PoolLayer(Depth depth, Aid aid = kNoAid, A_long grid = 1) {
    for (int i = 0; i < kDistinctFrames; ++i) {
      auto world = std::make_shared<OwnedWorld>(WorldShape{kWidth, kHeight, depth});
      switch (depth) {
        case Depth::k8: Paint<PF_Pixel>(*world, i); break;
        case Depth::k16: Paint<PF_Pixel16>(*world, i); break;
        case Depth::kFloat: Paint<PF_PixelFloat>(*world, i); break;
      }
      if (aid == kBoxSums) world->set_box_sums(headless::BoxSums::Of(*world->world(), depth, grid));
      if (aid == kBlockMeans)
        world->set_block_means(headless::BlockMeans::Of(*world->world(), depth, grid));
      pool_.push_back(std::move(world));
    }
  }
  std::shared_ptr<const OwnedWorld> FrameAt(A_long time) override {
    const A_long index = time / kTimeStep;
    return pool_[static_cast<std::size_t>(((index % kDistinctFrames) + kDistinctFrames) %
                                          kDistinctFrames)];
  }

 private:
  std::vector<std::shared_ptr<const OwnedWorld>> pool_;
};

velm::FramePlan PlanFor(A_long split) {
  velm::FramePlanInputs in;
  in.count = split;
  in.time_step = kTimeStep;
  in.total_time = kFrames * kTimeStep;
  return velm::Plan(in);
}

// Source bytes one sheet reads: every output pixel of a cell averages grid x grid pixels.
double SourceBytes(const velm::FramePlan& plan, Depth depth) {
  double pixels = 0;
  for (A_long j = 0; j < plan.count; ++j) {
    const velm::CellRect c = velm::CellRectFor(plan, j, kWidth, kHeight);
    pixels += static_cast<double>(c.x1 - c.x0) * (c.y1 - c.y0) * plan.grid * plan.grid;
  }
  return pixels * static_cast<double>(headless::BytesPerPixel(depth));
}

void Report(benchmark::State& state, const velm::FramePlan& plan, Depth depth) {
  const double output_pixels = static_cast<double>(kWidth) * kHeight;
  // The inverse of the rate of output pixels: seconds per pixel, shown with its prefix (ns).
  state.counters["time_per_px"] = benchmark::Counter(
      output_pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["src_bytes_per_s"] =
      benchmark::Counter(SourceBytes(plan, depth), benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::kIs1000);
  state.SetLabel(std::string(DepthName(depth)) + ", split " + std::to_string(plan.count));
}

template <typename Sum, typename Pixel>
inline void Add(Sum (&lanes)[4], const Pixel& p) {
  const Sum v[4] = {static_cast<Sum>(p.alpha), static_cast<Sum>(p.red), static_cast<Sum>(p.green),
                    static_cast<Sum>(p.blue)};
  for (int c = 0; c < 4; ++c) lanes[c] += v[c];
}

// The floor: the same frames into the same cells, averaged by a plain loop with the same
// arithmetic as the host's sampler (one running sum per channel, two sets for integers, 32-bit
// integer division, double for float), so that the difference is the host calls alone.
template <typename Pixel>
void FloorSheet(PoolLayer& layer, const velm::FramePlan& plan, OwnedWorld& out) {
  using Value = decltype(Pixel::alpha);
  constexpr bool kInteger = std::is_integral_v<Value>;
  using Sum = std::conditional_t<kInteger, std::uint32_t, double>;
  const A_long g = plan.grid;
  const Sum n = static_cast<Sum>(g * g);
  for (A_long j = 0; j < plan.count; ++j) {
    const std::shared_ptr<const OwnedWorld> frame = layer.FrameAt(velm::FrameTime(plan, j));
    const velm::CellRect cell = velm::CellRectFor(plan, j, kWidth, kHeight);
    for (A_long k = cell.y0; k < cell.y1; ++k) {
      Pixel* dst = out.At<Pixel>(cell.x0, k);
      const A_long sy = (k - cell.y0) * g;
      for (A_long l = cell.x0; l < cell.x1; ++l, ++dst) {
        const A_long sx = (l - cell.x0) * g;
        Sum even[4] = {0, 0, 0, 0}, odd[4] = {0, 0, 0, 0};
        for (A_long y = sy; y < sy + g; ++y) {
          const Pixel* p = frame->At<Pixel>(sx, y);
          const Pixel* const end = p + g;
          if constexpr (kInteger) {
            for (; end - p >= 2; p += 2) {
              Add(even, p[0]);
              Add(odd, p[1]);
            }
          }
          for (; p != end; ++p) Add(even, *p);
        }
        Value v[4];
        for (int c = 0; c < 4; ++c) {
          const Sum sum = even[c] + odd[c];
          v[c] = kInteger ? static_cast<Value>((sum + n / 2) / n) : static_cast<Value>(sum / n);
        }
        *dst = Pixel{v[0], v[1], v[2], v[3]};
      }
    }
  }
}

void FloorFor(PoolLayer& layer, const velm::FramePlan& plan, OwnedWorld& out) {
  switch (out.shape().depth) {
    case Depth::k8: return FloorSheet<PF_Pixel>(layer, plan, out);
    case Depth::k16: return FloorSheet<PF_Pixel16>(layer, plan, out);
    case Depth::kFloat: return FloorSheet<PF_PixelFloat>(layer, plan, out);
  }
}

// Bytes per second one thread reads from memory: a sum over a buffer far larger than the caches,
// the best of a few passes, measured once per run.
double ReadBandwidth() {
  static const double bandwidth = [] {
    std::vector<std::uint64_t> buffer((std::size_t{1} << 29) / sizeof(std::uint64_t), 1);
    double best = 0;
    for (int pass = 0; pass < 4; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      std::uint64_t a = 0, b = 0, c = 0, d = 0;
      for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
        a += buffer[i], b += buffer[i + 1], c += buffer[i + 2], d += buffer[i + 3];
      }
      benchmark::DoNotOptimize(a + b + c + d);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      best = std::max(best, static_cast<double>(buffer.size() * sizeof(std::uint64_t)) / seconds);
    }
    return best;
  }();
  return bandwidth;
}

// One host with the plug-in loaded and one instance set up over the pool layer.
struct Session {
  Session(Depth depth, A_long split, PoolLayer::Aid aid)
      : host(VELM_PLUGIN64_PATH),
        layer(std::make_shared<PoolLayer>(depth, aid, velm::GridSide(split))) {
    host.Send(PF_Cmd_GLOBAL_SETUP);
    host.Send(PF_Cmd_PARAMS_SETUP);
    instance = &host.NewInstance();
    host.Send(PF_Cmd_SEQUENCE_SETUP, instance);
    instance->time_step = kTimeStep;
    instance->total_time = kFrames * kTimeStep;
    instance->layer = layer;
    instance->values.Set(1, split);
    host.set_log_enabled(false);
  }
  headless::Host host;
  std::shared_ptr<PoolLayer> layer;
  headless::Instance* instance = nullptr;
};

void BM_SmartRender(benchmark::State& state) {
  const Depth depth = DepthOf(state.range(1));
  const A_long split = static_cast<A_long>(state.range(0));
  Session session(depth, split, static_cast<PoolLayer::Aid>(state.range(2)));
  headless::SmartRequest request(session.host, *session.instance, depth);
  const double floor_seconds = SourceBytes(PlanFor(split), depth) / ReadBandwidth();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (request.PreRender() != PF_Err_NONE || request.Render() != PF_Err_NONE) {
      state.SkipWithError("the render failed");
      break;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["floor_ms"] = floor_seconds * 1e3;
  state.counters["x_floor"] =
      seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) /
      floor_seconds;
  // The sheet must be the floor's, or the comparison means nothing.
  OwnedWorld floor(WorldShape{kWidth, kHeight, depth});
  FloorFor(*session.layer, PlanFor(split), floor);
  if (request.output()->PixelBytes() != floor.PixelBytes()) {
    state.SkipWithError("SmartRender's sheet differs from the floor's");
  }
  if (!session.host.Violations().empty()) state.SkipWithError(session.host.Violations()[0].c_str());
  Report(state, PlanFor(split), depth);
}

void BM_Floor(benchmark::State& state) {
  const Depth depth = DepthOf(state.range(1));
  const A_long split = static_cast<A_long>(state.range(0));
  PoolLayer layer(depth);
  OwnedWorld out(WorldShape{kWidth, kHeight, depth});
  const velm::FramePlan plan = PlanFor(split);
  for (auto _ : state) {
    FloorFor(layer, plan, out);
    benchmark::DoNotOptimize(out.world()->data);
    benchmark::ClobberMemory();
  }
  Report(state, plan, depth);
}

// Where the time goes: the host's area sampler called directly for the same points, without the
// plug-in's loop or the suite's thunk between.
template <typename Pixel>
void SamplerSheet(PoolLayer& layer, const velm::FramePlan& plan, OwnedWorld& out) {
  for (A_long j = 0; j < plan.count; ++j) {
    const std::shared_ptr<const OwnedWorld> frame = layer.FrameAt(velm::FrameTime(plan, j));
    const velm::CellRect cell = velm::CellRectFor(plan, j, kWidth, kHeight);
    for (A_long k = cell.y0; k < cell.y1; ++k) {
      Pixel* dst = out.At<Pixel>(cell.x0, k);
      for (A_long l = cell.x0; l < cell.x1; ++l, ++dst) {
        const velm::FixedPoint at = velm::SamplePoint(plan, cell, k, l);
        headless::AreaSample(*frame->world(), at.x, at.y, plan.radius, plan.radius, dst);
      }
    }
  }
}
void BM_SamplerAlone(benchmark::State& state) {
  const Depth depth = DepthOf(state.range(1));
  const A_long split = static_cast<A_long>(state.range(0));
  PoolLayer layer(depth);
  OwnedWorld out(WorldShape{kWidth, kHeight, depth});
  const velm::FramePlan plan = PlanFor(split);
  for (auto _ : state) {
    switch (depth) {
      case Depth::k8: SamplerSheet<PF_Pixel>(layer, plan, out); break;
      case Depth::k16: SamplerSheet<PF_Pixel16>(layer, plan, out); break;
      case Depth::kFloat: SamplerSheet<PF_PixelFloat>(layer, plan, out); break;
    }
    benchmark::ClobberMemory();
  }
  Report(state, plan, depth);
}

// What one frame's box sums cost to build, on the lattice the split's render samples.
void BM_BuildBoxSums(benchmark::State& state) {
  const Depth depth = DepthOf(state.range(1));
  const A_long split = static_cast<A_long>(state.range(0));
  PoolLayer layer(depth);
  const std::shared_ptr<const OwnedWorld> frame = layer.FrameAt(0);
  for (auto _ : state) {
    auto sums = headless::BoxSums::Of(*frame->world(), depth, velm::GridSide(split));
    benchmark::DoNotOptimize(sums.get());
  }
  state.SetLabel(std::string(DepthName(depth)) + ", one 1920x1080 frame, lattice " +
                 std::to_string(velm::GridSide(split)));
}

// Likewise one frame's block means.
void BM_BuildBlockMeans(benchmark::State& state) {
  const Depth depth = DepthOf(state.range(1));
  const A_long split = static_cast<A_long>(state.range(0));
  PoolLayer layer(depth);
  const std::shared_ptr<const OwnedWorld> frame = layer.FrameAt(0);
  for (auto _ : state) {
    auto means = headless::BlockMeans::Of(*frame->world(), depth, velm::GridSide(split));
    benchmark::DoNotOptimize(means.get());
  }
  state.SetLabel(std::string(DepthName(depth)) + ", one 1920x1080 frame, blocks of " +
                 std::to_string(velm::GridSide(split)));
}

const std::vector<std::vector<std::int64_t>> kCases = {{4, 16, 100}, {0, 1, 2}};
const std::vector<std::vector<std::int64_t>> kRenderCases = {{4, 16, 100}, {0, 1, 2}, {0, 1, 2}};

}  // namespace

BENCHMARK(BM_SmartRender)
    ->ArgsProduct(kRenderCases)
    ->ArgNames({"split", "depth", "aid"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBoxSums)
    ->ArgsProduct(kCases)
    ->ArgNames({"split", "depth"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBlockMeans)
    ->ArgsProduct(kCases)
    ->ArgNames({"split", "depth"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)
    ->ArgsProduct(kCases)
    ->ArgNames({"split", "depth"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SamplerAlone)
    ->ArgsProduct(kCases)
    ->ArgNames({"split", "depth"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
