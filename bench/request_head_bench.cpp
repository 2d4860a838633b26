// The request head as the window sends it: BuildHeaderBlock runs once per
// request, so on a kept connection it is part of every GET's cost.

#include "app/agents/agents.h"
#include "records/header_records.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The record as the main window configures it for a GET.
void ConfigureWindowRequest(TIdRequestHeaderInfo &request) {
    request.SetContentLength(-1);
    request.ContentRangeStart = 0;
    request.ContentRangeEnd = 0;
    request.ContentType = "text/html";
    request.Accept = TIdRequestHeaderInfo::kDefaultAccept;
    request.BasicAuthentication = false;
    request.UserAgent = std::string(AgentPresets()[kDefaultAgentIndex]);
    request.Host = "127.0.0.1:8080";
}

void BM_BuildHeaderBlock_WindowGet(benchmark::State &state) {
    TIdRequestHeaderInfo request;
    ConfigureWindowRequest(request);
    for (auto _ : state) {
        request.BuildHeaderBlock();
        benchmark::DoNotOptimize(request.HeaderBlock().Count());
    }
}
BENCHMARK(BM_BuildHeaderBlock_WindowGet);

// The same, and the block turned into the bytes that go on the wire.
void BM_BuildHeaderBlock_WindowGetText(benchmark::State &state) {
    TIdRequestHeaderInfo request;
    ConfigureWindowRequest(request);
    for (auto _ : state) {
        request.BuildHeaderBlock();
        std::string text = request.HeaderBlock().Text();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BuildHeaderBlock_WindowGetText);

} // namespace
