/*
 * Undoes gzip and deflate with zlib's inflate. Start prepares the shared z_stream for one header
 * format and must come before Inflate, which emits the output and returns how many input bytes it
 * took. The two decoders are state machines over this pair: gzip looks for another member after
 * each one ends, while deflate sniffs two bytes to choose between wrapped and raw data.
 */
#include "coding/zlib_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <new>

const char *const RSCorruptGzip = "corrupt gzip stream";
const char *const RSTruncatedGzip = "truncated gzip stream";
const char *const RSCorruptDeflate = "corrupt deflate stream";
const char *const RSTruncatedDeflate = "truncated deflate stream";

namespace {
// zlib counts in 32 bits; a larger piece goes in slices.
constexpr size_t kMaxSlice = size_t(1) << 30;
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
} // namespace

TIdZlibDecoder::TIdZlibDecoder(TIdDecodedSink sink, const char *corruptReason)
    : TIdContentDecoder(std::move(sink)), FStream(std::make_unique<z_stream_s>()),
      FCorruptReason(corruptReason),
      FOut(std::make_unique_for_overwrite<char[]>(kDecodedPieceSize)) {}

TIdZlibDecoder::~TIdZlibDecoder() {
    if (FStarted)
        inflateEnd(FStream.get());
}

void TIdZlibDecoder::Start(int windowBits) {
    // A stream already set up is reset, since a second inflateInit2 would leak its state.
    const int result = FStarted ? inflateReset2(FStream.get(), windowBits)
                                : inflateInit2(FStream.get(), windowBits);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (result != Z_OK)
        throw EIdContentDecodingError(FCorruptReason);
    FStarted = true;
    FStreamEnded = false;
}

size_t TIdZlibDecoder::Inflate(const char *data, size_t size) {
    z_stream_s &z = *FStream;
    size_t taken = 0;
    while (taken < size && !FStreamEnded) {
        const size_t slice = std::min(size - taken, kMaxSlice);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + taken));
        z.avail_in = static_cast<uInt>(slice);
        for (;;) {
            z.next_out = reinterpret_cast<Bytef *>(FOut.get());
            z.avail_out = static_cast<uInt>(kDecodedPieceSize);
            const int result = inflate(&z, Z_NO_FLUSH);
            const size_t produced = kDecodedPieceSize - z.avail_out;
            // What came before a fault is the body's: the sink gets it first.
            Emit(FOut.get(), produced);
            if (result == Z_STREAM_END) {
                FStreamEnded = true;
                break;
            }
            if (result == Z_MEM_ERROR)
                throw std::bad_alloc();
            // Z_BUF_ERROR only says that no progress was possible.
            if (result != Z_OK && result != Z_BUF_ERROR)
                throw EIdContentDecodingError(FCorruptReason);
            // A full output block may mean zlib still holds output, so the loop goes round again
            // even when the input is used up.
            if (z.avail_in == 0 && z.avail_out != 0)
                break;
            // Input remains and a whole empty block was on offer, yet nothing moved: another turn
            // would loop for ever.
            if (result == Z_BUF_ERROR && produced == 0)
                throw EIdContentDecodingError(FCorruptReason);
        }
        // Bytes after the stream's end stay unread: with 8 of 100 left over, 92 count as taken.
        taken += slice - z.avail_in;
    }
    return taken;
}

TIdGzipDecoder::TIdGzipDecoder(TIdDecodedSink sink)
    : TIdZlibDecoder(std::move(sink), RSCorruptGzip) {
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    Start(16 + MAX_WBITS);
}

void TIdGzipDecoder::Decode(const char *data, size_t size) {
    while (size > 0) {
        switch (FState) {
        case sMember: {
            const size_t taken = Inflate(data, size);
            data += taken;
            size -= taken;
            if (StreamEnded()) {
                FState = sProbe;
                FProbeSize = 0;
            }
            break;
        }
        case sProbe:
            // The magic is tested byte by byte because its two bytes may arrive in separate
            // pieces.
            FProbe[FProbeSize++] = static_cast<unsigned char>(*data++);
            --size;
            if (FProbe[FProbeSize - 1] != kGzipMagic[FProbeSize - 1]) {
                FState = sIgnoring;
            } else if (FProbeSize == 2) {
                Start(16 + MAX_WBITS);
                FState = sMember;
                // The probe already took the magic from the input, so the new member is given it
                // first.
                Inflate(reinterpret_cast<const char *>(FProbe), FProbeSize);
            }
            break;
        case sIgnoring:
            return;
        }
    }
}

void TIdGzipDecoder::End() {
    // Ending in sProbe is no error: the last member was complete, and a lone 0x1f after it is
    // ignored.
    if (FState == sMember)
        throw EIdContentDecodingError(RSTruncatedGzip);
}

bool IsZlibHeader(unsigned char cmf, unsigned char flg) {
    // Checks the method, the window size and the header checksum. For example, 0x78 0x9c has
    // method 8, window 7, and 0x789c = 30876 = 31 * 996.
    return (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

TIdDeflateDecoder::TIdDeflateDecoder(TIdDecodedSink sink)
    : TIdZlibDecoder(std::move(sink), RSCorruptDeflate) {}

void TIdDeflateDecoder::Decode(const char *data, size_t size) {
    if (FState == sSniff) {
        while (size > 0 && FHeadSize < 2) {
            FHead[FHeadSize++] = static_cast<unsigned char>(*data++);
            --size;
        }
        if (FHeadSize < 2)
            return;
        // A negative window size tells zlib to expect raw deflate data without header or checksum.
        Start(IsZlibHeader(FHead[0], FHead[1]) ? MAX_WBITS : -MAX_WBITS);
        FState = sStream;
        Inflate(reinterpret_cast<const char *>(FHead), FHeadSize);
    }
    if (FState == sStream && !StreamEnded())
        Inflate(data, size);
    // Tested after both calls, since raw data can end within the sniffed bytes: 0x03 0x00 is a
    // complete empty stream.
    if (StreamEnded())
        FState = sIgnoring;
}

void TIdDeflateDecoder::End() {
    // A body of one byte is still in sSniff and counts as truncated too.
    if (FState != sIgnoring)
        throw EIdContentDecodingError(RSTruncatedDeflate);
}
