// clang-format off
// (a student's own layout, as handed in)
#include <cstdint>
#include <pthread.h>

#include "buscar.h"

using namespace std;

/*
 * Irene. The candidate masks are cut into eight blocks of nearly equal size,
 * and each block goes to its own thread.
 */

struct Block
{
    const int32_t *values;
    int32_t count;
    // low and high are both inclusive; high = low - 1 marks an empty block. result is written by
    // the block's thread and read after its join.
    uint64_t low, high, result;
};

uint64_t zeroIn(const Block &b)
{
    // The loop body runs once before high is checked, so an empty block must return here.
    if (b.high < b.low)
        return 0;
    uint64_t mask = b.low;
    do
    {
        int64_t sum = 0;
        // Stops at 64, the width of the mask, since a wider shift is undefined.
        for (int bit = 0; bit < b.count && bit < 64; ++bit)
            sum += ((mask >> bit) & 1u) ? b.values[bit] : 0;
        if (!sum)
            return mask;
    } while (mask++ != b.high);
    return 0;
}

void *blockThread(void *arg)
{
    Block *b = static_cast<Block *>(arg);
    b->result = zeroIn(*b);
    return nullptr;
}

uint64_t buscar(const int32_t a[], int32_t n)
{
    const int THREADS = 8;
    // One bit per selectable value: n = 5 gives 31, and from 64 up it is all ones, without a shift
    // by 64.
    uint64_t last = n < 1 ? 0 : n > 63 ? ~0ull : (1ull << n) - 1;
    uint64_t per = last / THREADS, left = last % THREADS;
    Block blocks[THREADS];
    pthread_t threads[THREADS];
    int running = 0;
    uint64_t next = 1;
    for (int t = 0; t < THREADS; ++t)
    {
        // left is below 8, so the cast loses nothing. For last = 31, seven blocks get four masks
        // and the eighth gets 29..31.
        uint64_t size = t < (int)left ? per + 1 : per;
        blocks[t] = Block{a, n, next, next + size - 1, 0};
        next += size;
    }
    // Stops at the first failure, so running is both the count of started threads and the index of
    // the one that failed.
    while (running < THREADS && pthread_create(&threads[running], nullptr, blockThread, &blocks[running]) == 0)
        ++running;
    if (running != THREADS)
    {
        for (int t = 0; t < running; ++t)
            pthread_join(threads[t], nullptr);
        // One block over all the masks replaces the partial results.
        Block whole{a, n, 1, last, 0};
        return zeroIn(whole);
    }
    uint64_t answer = 0;
    for (int t = 0; t < THREADS; ++t)
    {
        pthread_join(threads[t], nullptr);
        // Blocks ascend, so the first non-zero result is the smallest mask; later ones are ignored
        // but their threads are still joined.
        if (!answer && blocks[t].result)
            answer = blocks[t].result;
    }
    return answer;
}
