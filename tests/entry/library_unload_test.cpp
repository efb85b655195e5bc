// Loading the library, running a command that throws inside it and unloading it again, two
// thousand times over: every cycle must give back what the load and the thrown code took, so the
// process's handles, thread-local storage indexes and heap blocks end where they began. A host
// that loads and unloads plug-ins for as long as it runs would otherwise run out of them.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/plugin_variants.h"

namespace {

using velm_test::Variant;

constexpr int kCycles = 2000;
constexpr int kThreads = 200;
constexpr DWORD kEndingThreadHandles = 2;
// Counts are compared this often, so that a leak is named long before the process runs out.
constexpr int kCheckEvery = 250;
// The heaps may round or split a block differently from one cycle to the next; a leak of even one
// small block a cycle passes this many bytes within the first check.
constexpr SIZE_T kHeapSlackBytes = 1024;

// One entry of the system's handle listing (information class 16): the owner's process id in
// the first word (as a ULONG; Windows splits it into two USHORTs, the second 0 for ids below
// 65536), then the handle's type, flags, value, object and access.
struct HandleEntry {
  ULONG owner;
  UCHAR type;
  UCHAR flags;
  USHORT value;
  PVOID object;
  ULONG access;
};
struct HandleListing {
  ULONG count;
  HandleEntry entries[1];
};

// Room for the system's handle listing, outside every heap that the test counts.
class ListingBuffer {
 public:
  ListingBuffer() { Resize(1 << 20); }
  ~ListingBuffer() { VirtualFree(data_, 0, MEM_RELEASE); }
  ListingBuffer(const ListingBuffer&) = delete;
  ListingBuffer& operator=(const ListingBuffer&) = delete;

  // The handles this process holds, counted in the system's listing; wine answers
  // GetProcessHandleCount with 0 whatever the process holds, so the listing is what counts there.
  DWORD OwnHandles() {
    for (;;) {
      ULONG needed = 0;
      const NTSTATUS status =
          NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(SystemHandleInformation),
                                   data_, static_cast<ULONG>(size_), &needed);
      if (status == static_cast<NTSTATUS>(0xC0000004L) && size_ < (SIZE_T{1} << 28)) {  // too small
        Resize(size_ * 2);
        continue;
      }
      if (status != 0) return 0;
      const auto* listing = static_cast<const HandleListing*>(data_);
      const ULONG self = GetCurrentProcessId();
      DWORD own = 0;
      for (ULONG i = 0; i < listing->count; ++i) own += listing->entries[i].owner == self;
      return own;
    }
  }

 private:
  void Resize(SIZE_T size) {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
    size_ = size;
    data_ = VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }

  void* data_ = nullptr;
  SIZE_T size_ = 0;
};

struct ProcessCounts {
  DWORD handles = 0;         // as GetProcessHandleCount reports them
  DWORD listed_handles = 0;  // as the system's handle listing shows them
  DWORD free_tls_index = 0;  // the index TlsAlloc hands out next
  SIZE_T busy_heap_bytes = 0;
};

SIZE_T BusyBytes(HANDLE heap) {
  SIZE_T bytes = 0;
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return bytes;
}

// Allocates nothing itself, so that measuring does not move what it measures.
ProcessCounts Measure(ListingBuffer& listing) {
  ProcessCounts counts;
  GetProcessHandleCount(GetCurrentProcess(), &counts.handles);
  counts.listed_handles = listing.OwnHandles();
  counts.free_tls_index = TlsAlloc();
  TlsFree(counts.free_tls_index);
  // The process heap (the library's C heap) and this program's C runtime heap.
  counts.busy_heap_bytes =
      BusyBytes(GetProcessHeap()) + BusyBytes(reinterpret_cast<HANDLE>(_get_heap_handle()));
  return counts;
}

// cycles: how many load, throw and unload cycles (or threads) came between the two counts.
std::string Describe(const ProcessCounts& before, const ProcessCounts& now, int cycles,
                     const char* what) {
  char text[240];
  std::snprintf(text, sizeof text,
                "after %d %s: handles %lu -> %lu (listed %lu -> %lu), next TLS index %lu -> "
                "%lu, busy heap bytes %lu -> %lu",
                cycles, what, static_cast<unsigned long>(before.handles),
                static_cast<unsigned long>(now.handles),
                static_cast<unsigned long>(before.listed_handles),
                static_cast<unsigned long>(now.listed_handles),
                static_cast<unsigned long>(before.free_tls_index),
                static_cast<unsigned long>(now.free_tls_index),
                static_cast<unsigned long>(before.busy_heap_bytes),
                static_cast<unsigned long>(now.busy_heap_bytes));
  return text;
}

// handle_slack: handles that may be open beyond those counted before.
::testing::AssertionResult NothingGrew(const ProcessCounts& before, const ProcessCounts& now,
                                       int cycles, const char* what, DWORD handle_slack = 0) {
  const bool grew = now.handles > before.handles + handle_slack ||
                    now.listed_handles > before.listed_handles + handle_slack ||
                    now.free_tls_index != before.free_tls_index ||
                    now.busy_heap_bytes > before.busy_heap_bytes + kHeapSlackBytes;
  if (grew) return ::testing::AssertionFailure() << Describe(before, now, cycles, what);
  return ::testing::AssertionSuccess();
}

// One cycle: load, a command whose handler throws inside the library (its suite cache finds no
// basic suite and throws the error it returns), unload.
PF_Err LoadThrowUnload(const std::string& path) {
  headless::Host host(path);
  headless::Command command = host.Prepare(PF_Cmd_COMPLETELY_GENERAL);
  command.in_data.pica_basicP = nullptr;
  char text[] = "abc";
  command.extra = text;
  return host.Run(command);
}

class LibraryUnloadTest : public ::testing::TestWithParam<Variant> {};

TEST_P(LibraryUnloadTest, ACycleWithAThrownCodeLeavesNoHandleTlsIndexOrHeapBlock) {
  const std::string& path = GetParam().path;
  // The first cycles make what this program and the loader keep for good (wine's and the C
  // runtime's first-use state); the counts start after them.
  for (int warm_up = 0; warm_up < 3; ++warm_up) {
    ASSERT_EQ(LoadThrowUnload(path), PF_Err_BAD_CALLBACK_PARAM);
  }
  ListingBuffer listing;
  const ProcessCounts before = Measure(listing);
  // Where neither count can see a handle, growth in handles would pass unseen.
  ASSERT_GT(before.handles + before.listed_handles, 0u) << "no way to count the process's handles";
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    ASSERT_EQ(LoadThrowUnload(path), PF_Err_BAD_CALLBACK_PARAM) << "cycle " << cycle;
    if (cycle % kCheckEvery == 0) {
      ASSERT_TRUE(NothingGrew(before, Measure(listing), cycle, "cycles"));
    }
  }
  std::printf("%s\n", Describe(before, Measure(listing), kCycles, "cycles").c_str());
}

// Threads of the host that threw inside the library and ended while it stays loaded: each one's
// exception record must go with it.
TEST_P(LibraryUnloadTest, AThreadThatThrewInsideAndEndedLeavesNoHeapBlock) {
  const std::string& path = GetParam().path;
  const headless::Host keeper(path);  // keeps the library loaded while the threads come and go
  PF_Err thrown = PF_Err_NONE;
  const auto throw_on_a_thread_of_its_own = [&] {
    std::thread thread([&] { thrown = LoadThrowUnload(path); });
    thread.join();
  };
  for (int warm_up = 0; warm_up < 3; ++warm_up) {
    throw_on_a_thread_of_its_own();
    ASSERT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM);
  }
  ListingBuffer listing;
  const ProcessCounts before = Measure(listing);
  for (int i = 1; i <= kThreads; ++i) {
    throw_on_a_thread_of_its_own();
    ASSERT_EQ(thrown, PF_Err_BAD_CALLBACK_PARAM) << "thread " << i;
  }
  // Wine has now and then still held one handle for the threads' end when the last was joined;
  // a handle kept by each thread would pass this slack many times over.
  EXPECT_TRUE(NothingGrew(before, Measure(listing), kThreads, "threads", kEndingThreadHandles));
}

VELM_INSTANTIATE_FOR_BOTH_VARIANTS(LibraryUnloadTest);

}  // namespace
