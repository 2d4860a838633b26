// The connection's line reading. Lines come out of the pending input that
// one receive filled: a kept connection reads a status line and a header
// block per request, a chunked body two lines per chunk. No socket is
// involved: the pending input is filled as a receive would fill it, so what
// is measured is the search, the copy of each line and the buffer upkeep.

#include "http/http_client.h"
#include "http/http_protocol.h"
#include "tcp/tcp_connection.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Lines per batch; one batch is what one iteration reads.
constexpr int kBatchLines = 10000;

std::string ManyLines(int count, const std::string &line) {
    std::string text;
    text.reserve(static_cast<size_t>(count) * (line.size() + 2));
    for (int i = 0; i < count; ++i) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Reads kBatchLines lines out of `text` per iteration; filling the buffer
// is not timed.
void ReadBatches(benchmark::State &state, const std::string &text) {
    TIdTCPConnection connection;
    for (auto _ : state) {
        state.PauseTiming();
        connection.PendingInput().Append(text.data(), static_cast<int64_t>(text.size()));
        state.ResumeTiming();
        for (int i = 0; i < kBatchLines; ++i) {
            std::string line = connection.ReadLine();
            benchmark::DoNotOptimize(line.data());
        }
    }
}

// range(0): length of each line without its CR LF.
void BM_ReadLine_ShortLines(benchmark::State &state) {
    const std::string text =
        ManyLines(kBatchLines, std::string(static_cast<size_t>(state.range(0)), 'a'));
    ReadBatches(state, text);
    state.SetItemsProcessed(state.iterations() * kBatchLines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLine_ShortLines)->Arg(2)->Arg(20)->Arg(80);

// The lines of a chunked body between two chunks: the CR LF after the data
// and the next size line.
void BM_ReadLine_ChunkFraming(benchmark::State &state) {
    std::string text;
    for (int i = 0; i < kBatchLines / 2; ++i)
        text += "\r\n4000\r\n";
    ReadBatches(state, text);
    state.SetItemsProcessed(state.iterations() * kBatchLines);
}
BENCHMARK(BM_ReadLine_ChunkFraming);

// A header block of 30 lines as a server sends it, and the empty line that
// ends it.
std::string HeaderBlock30() {
    std::string text = "Server: nginx/1.22.1\r\n"
                       "Date: Tue, 15 Dec 2026 02:30:48 GMT\r\n"
                       "Content-Type: text/html; charset=utf-8\r\n"
                       "Content-Length: 1024\r\n"
                       "Last-Modified: Tue, 15 Dec 2026 02:00:00 GMT\r\n"
                       "Connection: keep-alive\r\n"
                       "ETag: \"6760a0c0-400\"\r\n"
                       "Accept-Ranges: bytes\r\n"
                       "Cache-Control: max-age=3600, public\r\n"
                       "Expires: Tue, 15 Dec 2026 03:30:48 GMT\r\n"
                       "Vary: Accept-Encoding\r\n"
                       "X-Content-Type-Options: nosniff\r\n"
                       "X-Frame-Options: SAMEORIGIN\r\n"
                       "Strict-Transport-Security: max-age=31536000; includeSubDomains\r\n"
                       "Referrer-Policy: strict-origin-when-cross-origin\r\n";
    for (int i = 15; i < 30; ++i)
        text += "X-Custom-Header-" + std::to_string(i) + ": value number " + std::to_string(i) +
                " of a generated header line\r\n";
    return text + "\r\n";
}

// The header block alone, line by line, as the response reader takes it.
void BM_ReadLine_HeaderBlock30(benchmark::State &state) {
    const std::string text = HeaderBlock30();
    TIdTCPConnection connection;
    for (auto _ : state) {
        state.PauseTiming();
        connection.PendingInput().Append(text.data(), static_cast<int64_t>(text.size()));
        state.ResumeTiming();
        for (std::string line = connection.ReadLine(); !line.empty(); line = connection.ReadLine())
            benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * 31);
}
BENCHMARK(BM_ReadLine_HeaderBlock30);

// The whole header block step of a response: the lines into the response
// record's HeaderBlock, then its fields parsed.
// The client with its header block step reachable.
class TBenchHTTP : public TIdHTTP {
public:
    using TIdCustomHTTP::ReadHeaderBlock;
};

void BM_ReadHeaderBlock30(benchmark::State &state) {
    const std::string text = HeaderBlock30();
    TBenchHTTP client;
    TIdHTTPResponse &reply = client.Response();
    for (auto _ : state) {
        state.PauseTiming();
        client.PendingInput().Append(text.data(), static_cast<int64_t>(text.size()));
        state.ResumeTiming();
        client.ReadHeaderBlock(reply);
        benchmark::DoNotOptimize(reply.HeaderBlock().Count());
    }
    state.SetItemsProcessed(state.iterations() * 31);
}
BENCHMARK(BM_ReadHeaderBlock30);

} // namespace
