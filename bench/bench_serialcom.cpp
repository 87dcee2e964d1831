// The serial port component on a pseudo-terminal pair: 1 MB sent at full speed and read in the
// read-out's 64-byte blocks, every byte checked; and the CPU time the idle event thread takes
// over 10 s while it waits for bytes that do not come.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "serialcom/serialcom.h"

namespace {

struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    termios raw{};
    cfmakeraw(&raw);
    openpty(&master, &slave, nullptr, &raw, nullptr);
    name = ttyname(slave);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
};

double CpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void BM_OneMegabyteThroughThePty(benchmark::State& state) {
  Pty pty;
  kv::TSerialCom com;
  com.Device = pty.name;
  com.BaudRate = 115200;
  com.RxToConstant = 2000;
  com.SetEvents({kv::evRxChar});
  com.OnRxChar = [](kv::TSerialCom&) {};  // the event thread runs beside the reads
  com.Open();
  const size_t total = 1 << 20;
  std::string data(total, '\0');
  for (size_t i = 0; i < total; ++i) data[i] = char(i * 7 + i / 251);
  int64_t lost = 0;
  for (auto _ : state) {
    std::thread sender([&] {
      size_t done = 0;
      while (done < total) {
        const ssize_t n = write(pty.master, data.data() + done, total - done);
        if (n > 0) done += size_t(n);
      }
    });
    std::string got, block;
    got.reserve(total);
    while (got.size() < total && com.ReadString(block, 64) > 0) got += block;
    sender.join();
    lost += int64_t(total) - int64_t(got.size()) + (got == data ? 0 : 1);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
  state.counters["lost_bytes"] = double(lost);
}
BENCHMARK(BM_OneMegabyteThroughThePty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleEventThreadOver10s(benchmark::State& state) {
  Pty pty;
  kv::TSerialCom com;
  com.Device = pty.name;
  com.SetEvents({kv::evRxChar, kv::evTxEmpty, kv::evError, kv::evBreak});
  com.OnRxChar = [](kv::TSerialCom&) {};
  double cpu = 0;
  for (auto _ : state) {
    com.Open();
    const double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    cpu = CpuSeconds() - before;
    com.Close();
  }
  state.counters["cpu_ms_in_10s"] = cpu * 1000;
}
BENCHMARK(BM_IdleEventThreadOver10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
