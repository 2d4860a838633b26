// The size line of a chunked body is read once per chunk: a 1 GiB body of
// 16 KiB chunks has 65 536 of them.

#include "http/chunk_size.h"

#include <benchmark/benchmark.h>

#include <string_view>

namespace {

void BM_ParseChunkSize(benchmark::State &state, std::string_view line) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(line.data());
        auto size = ParseChunkSize(line);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK_CAPTURE(BM_ParseChunkSize, plain_16k, std::string_view("4000"));
BENCHMARK_CAPTURE(BM_ParseChunkSize, leading_zeros, std::string_view("00004000"));
BENCHMARK_CAPTURE(BM_ParseChunkSize, extension, std::string_view("4000;name=value"));
BENCHMARK_CAPTURE(BM_ParseChunkSize, padded, std::string_view("  4000  "));
BENCHMARK_CAPTURE(BM_ParseChunkSize, last_chunk, std::string_view("0"));
BENCHMARK_CAPTURE(BM_ParseChunkSize, not_a_size, std::string_view("zz"));

} // namespace
