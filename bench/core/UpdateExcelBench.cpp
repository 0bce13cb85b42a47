#include <benchmark/benchmark.h>

#include "support/Memory.h"
#include "link/Sheet.h"
#include "link/SolidSet.h"

// Floor for putting a whole pose set out: sixty integer writes into the in-memory sheet.
static void BM_UpdateExcelMemory(benchmark::State& st) {
    kinemo::link::MemoryOffice office;
    kinemo::link::MemoryRegistry registry(office);
    kinemo::State s;
    kinemo::link::modSolidSet(s, registry);
    for (auto _ : st) {
        office.journal.clear();
        kinemo::link::modUpdateExcel(s);
    }
}
BENCHMARK(BM_UpdateExcelMemory);
