// Opening a pack reads chunk headers only: a pack of 2,000 chunks holding 64 MB of
// payloads should open about as fast as the same chunks with empty payloads.
// Writing a pack is linear: its time per chunk (items) at 250 and at 2,000 chunks
// follows a plain append of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pack/pack.h"

namespace {

constexpr int CHUNKS = 2000;
constexpr uint32_t PAYLOAD_BYTES = (64u << 20) / CHUNKS;  // 64 MB in all

std::string big_path;
std::string empty_path;

// The same names and tags; payloads of PAYLOAD_BYTES or of none.
int make_fixture(const std::string& path, uint32_t payload_bytes) {
    std::vector<uint8_t> payload(payload_bytes, 0x5A);
    ko_packwriter w;
    for (int i = 0; i < CHUNKS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "res_%04d", (i * 7919) % CHUNKS);
        w.add(fourcc("RAWD"), name, payload.data(), payload_bytes);
    }
    return w.save(path.c_str());
}

void open_pack(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        ko_packsystem sys;
        if (sys.openpack(path.c_str()) != 0) {
            state.SkipWithError("fixture pack missing");
            break;
        }
        benchmark::DoNotOptimize(sys.packs[0]->records);
    }
    state.counters["chunks"] = CHUNKS;
}

void BM_open_pack_empty_payloads(benchmark::State& state) { open_pack(state, empty_path); }
void BM_open_pack_64mb_payloads(benchmark::State& state) { open_pack(state, big_path); }

// Appends state.range(0) chunks of 4 KB to a fresh writer.
void BM_write_pack_4kb_chunks(benchmark::State& state) {
    const int chunks = int(state.range(0));
    const std::vector<uint8_t> payload(4096, 0x5A);
    for (auto _ : state) {
        ko_packwriter w;
        for (int i = 0; i < chunks; ++i) w.add(fourcc("RAWD"), "chunk", payload.data(), uint32_t(payload.size()));
        benchmark::DoNotOptimize(w.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * chunks);
}

// Baseline: the same bytes appended to a plain vector, which feels the same caches.
void BM_append_plain_4kb_chunks(benchmark::State& state) {
    const int chunks = int(state.range(0));
    const std::vector<uint8_t> chunk(16 + 4096, 0x5A);
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < chunks; ++i) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * chunks);
}

BENCHMARK(BM_open_pack_empty_payloads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_open_pack_64mb_payloads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_write_pack_4kb_chunks)->Arg(250)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_append_plain_4kb_chunks)->Arg(250)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::string base = "/tmp/tazzle_bench_pack_" + std::to_string(getpid());
    big_path = base + "_64mb.pak";
    empty_path = base + "_empty.pak";
    if (make_fixture(big_path, PAYLOAD_BYTES) != 0 || make_fixture(empty_path, 0) != 0) {
        std::fprintf(stderr, "bench_pack: cannot write fixture packs in /tmp\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(big_path.c_str());
    std::remove(empty_path.c_str());
    return 0;
}
