/* The limit of this machine for the decode cases of bench/e2e.sh: the coded
 * body already in memory (the file mapped and read in before the clock that
 * matters, the page cache's), decoded by the library's streaming call into
 * one reused 64 KiB block, the size the client's decoder hands on, and
 * dropped. No socket, no framing, no copy: what a client that decodes as it
 * receives cannot beat. It prints "1 <decoded bytes>" (one body, as
 * raw_client prints) and fails on a stream the library refuses or that
 * ends early.
 *
 * usage: decode_limit gzip|br|zstd FILE
 */
#include <brotli/decode.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

enum { kBlockSize = 65536 };

static unsigned char block[kBlockSize];

static void fail(const char *what) {
    fprintf(stderr, "decode_limit: %s\n", what);
    exit(1);
}

/* Keeps the compiler from dropping the decoded bytes unread. */
static void take(const unsigned char *data, size_t size) {
    __asm__ volatile("" : : "r"(data), "r"(size) : "memory");
}

static uint64_t gzip_decode(const unsigned char *in, size_t size) {
    z_stream z;
    uint64_t total = 0;
    int result = Z_OK;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        fail("inflateInit2");
    z.next_in = (Bytef *)in;
    while (result == Z_OK) {
        /* avail_in is 32 bits wide: a body past 4 GiB goes in pieces. */
        if (z.avail_in == 0) {
            const size_t left = size - (size_t)(z.next_in - in);
            z.avail_in = (uInt)(left < (1u << 30) ? left : (1u << 30));
        }
        z.next_out = block;
        z.avail_out = kBlockSize;
        result = inflate(&z, Z_NO_FLUSH);
        take(block, kBlockSize - z.avail_out);
        total += kBlockSize - z.avail_out;
    }
    if (result != Z_STREAM_END)
        fail("corrupt or truncated gzip stream");
    inflateEnd(&z);
    return total;
}

static uint64_t br_decode(const unsigned char *in, size_t size) {
    BrotliDecoderState *s = BrotliDecoderCreateInstance(NULL, NULL, NULL);
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    const uint8_t *next = in;
    size_t available = size;
    uint64_t total = 0;
    if (s == NULL)
        fail("BrotliDecoderCreateInstance");
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t *to = block;
        size_t room = kBlockSize;
        result = BrotliDecoderDecompressStream(s, &available, &next, &room, &to, NULL);
        take(block, kBlockSize - room);
        total += kBlockSize - room;
    }
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        fail("corrupt or truncated br stream");
    BrotliDecoderDestroyInstance(s);
    return total;
}

static uint64_t zstd_decode(const unsigned char *in, size_t size) {
    ZSTD_DCtx *d = ZSTD_createDCtx();
    ZSTD_inBuffer input = {in, size, 0};
    uint64_t total = 0;
    size_t result = 1;
    if (d == NULL)
        fail("ZSTD_createDCtx");
    /* A frame ends with result 0; more output may wait while the input is
     * all taken. */
    while (result != 0) {
        ZSTD_outBuffer output = {block, kBlockSize, 0};
        result = ZSTD_decompressStream(d, &output, &input);
        if (ZSTD_isError(result))
            fail("corrupt zstd stream");
        take(block, output.pos);
        total += output.pos;
        if (result != 0 && input.pos == input.size && output.pos == 0)
            fail("truncated zstd stream");
    }
    ZSTD_freeDCtx(d);
    return total;
}

int main(int argc, char **argv) {
    struct stat st;
    const unsigned char *data;
    uint64_t decoded;
    int fd;
    if (argc != 3)
        fail("usage: decode_limit gzip|br|zstd FILE");
    fd = open(argv[2], O_RDONLY);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0)
        fail("cannot read the file");
    data = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED)
        fail("cannot map the file");
    if (strcmp(argv[1], "gzip") == 0)
        decoded = gzip_decode(data, (size_t)st.st_size);
    else if (strcmp(argv[1], "br") == 0)
        decoded = br_decode(data, (size_t)st.st_size);
    else if (strcmp(argv[1], "zstd") == 0)
        decoded = zstd_decode(data, (size_t)st.st_size);
    else
        fail("unknown coding");
    printf("1 %llu\n", (unsigned long long)decoded);
    return 0;
}
