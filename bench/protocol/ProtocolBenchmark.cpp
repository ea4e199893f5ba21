// Cost of one request through the engine's standard input and output: a
// progress poll (the cheapest synchronous command) sent to one long-running
// renderhost, its reply read and decoded as a front end does.
//
//   bench_protocol [--benchmark_min_time=2]
//
// The engine is $QUILLOT_RENDERHOST when set, else the one of this build.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "tools/cli/EngineProcess.h"
#include "tools/cli/RequestExchange.h"
#include "tools/cli/WireFormat.h"

namespace {

constexpr int kReplyTimeoutMs = 10000;
std::unique_ptr<cli::EngineProcess> g_engine;

const std::string& PollRequest() {
  static const std::string request =
      cli::EncodeRequest("ProgressForPrintPage", R"({"JKEY_PRINTER_FUNC_CANCEL":false})");
  return request;
}

bool ReadReply(benchmark::State& state) {
  std::string line;
  if (g_engine->ReadLine(kReplyTimeoutMs, line) != cli::ReadStatus::kLine) {
    state.SkipWithError("renderhost did not answer");
    return false;
  }
  const cli::Reply reply = cli::DecodeReplyLine(line);
  if (reply.status != cli::ReplyStatus::kOk) {
    state.SkipWithError("renderhost sent a malformed reply");
    return false;
  }
  benchmark::DoNotOptimize(reply.document);
  return true;
}

// One request, then wait for its reply: the latency a front end sees.
void BM_PollRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    if (!g_engine->Send(PollRequest())) {
      state.SkipWithError("cannot write to renderhost");
      break;
    }
    if (!ReadReply(state)) break;
  }
  state.counters["requests_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A batch of requests written at once, then all replies read: the engine's
// throughput when the pipe never runs dry.
void BM_PollPipelined(benchmark::State& state) {
  const auto batch = static_cast<int>(state.range(0));
  std::string batchText;
  for (int i = 0; i < batch; ++i) batchText += PollRequest();
  for (auto _ : state) {
    if (!g_engine->Send(batchText)) {
      state.SkipWithError("cannot write to renderhost");
      break;
    }
    bool ok = true;
    for (int i = 0; i < batch && ok; ++i) ok = ReadReply(state);
    if (!ok) break;
  }
  const double requests = static_cast<double>(state.iterations()) * batch;
  state.counters["requests_per_second"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["seconds_per_request"] =
      benchmark::Counter(requests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollPipelined)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* fromEnvironment = std::getenv("QUILLOT_RENDERHOST");
  const std::string path = fromEnvironment != nullptr && *fromEnvironment != '\0'
                               ? fromEnvironment
                               : QUILLOT_RENDERHOST_PATH;
  std::string error;
  g_engine = cli::EngineProcess::Start(path, error);
  if (!g_engine) {
    std::cerr << "bench_protocol: " << error << '\n';
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_engine->Finish(10000);
  g_engine.reset();
  return 0;
}
