/* The limit of this machine for bench/e2e.sh: a client that does no more
 * than an HTTP client must. It sends COUNT GETs of one path over one kept
 * connection, one after the other, receives into one 64 KiB buffer, and
 * finds each body's end from its "Content-Length" or its chunks; the bytes
 * are counted and dropped. It prints "<answers with 200> <body bytes>" and
 * fails on anything it does not understand.
 *
 * usage: raw_client PORT PATH [COUNT]   (host 127.0.0.1)
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBufferSize = 65536 };

static char buffer[kBufferSize];
static size_t start, end;
static int fd;

static void fail(const char *what) {
    fprintf(stderr, "raw_client: %s\n", what);
    exit(1);
}

/* One receive after what is held; the held bytes move to the front first
 * only when the buffer has no room left behind them. */
static void receive(void) {
    if (start == end)
        start = end = 0;
    else if (end == kBufferSize) {
        if (start == 0)
            fail("a line longer than the buffer");
        memmove(buffer, buffer + start, end - start);
        end -= start;
        start = 0;
    }
    ssize_t n;
    do
        n = recv(fd, buffer + end, kBufferSize - end, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        fail("the server closed the connection");
    end += (size_t)n;
}

/* The next line (without CR LF) as a NUL-terminated text in the buffer. */
static char *read_line(void) {
    for (;;) {
        char *lf = memchr(buffer + start, '\n', end - start);
        if (lf != NULL) {
            char *line = buffer + start;
            start = (size_t)(lf - buffer) + 1;
            if (lf > line && lf[-1] == '\r')
                --lf;
            *lf = '\0';
            return line;
        }
        receive();
    }
}

/* Takes n body bytes: what is held, then whole receives. */
static void skip(unsigned long long n) {
    while (n > 0) {
        if (start == end)
            receive();
        size_t k = end - start;
        if (k > n)
            k = (size_t)n;
        start += k;
        n -= k;
    }
}

int main(int argc, char **argv) {
    if (argc < 3)
        fail("usage: raw_client PORT PATH [COUNT]");
    const int port = atoi(argv[1]);
    const long count = argc > 3 ? atol(argv[3]) : 1;
    char request[1024];
    const int length = snprintf(request, sizeof request,
                                "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n", argv[2], port);
    if (length <= 0 || (size_t)length >= sizeof request)
        fail("the path is too long");

    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0)
        fail("cannot connect");
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    long ok = 0;
    unsigned long long total = 0;
    for (long i = 0; i < count; ++i) {
        if (send(fd, request, (size_t)length, 0) != length)
            fail("the request was not sent whole");
        const char *status = read_line();
        const int code = strlen(status) > 12 ? atoi(status + 9) : 0;
        long long size = -1;
        int chunked = 0;
        for (;;) {
            const char *line = read_line();
            if (*line == '\0')
                break;
            if (strncasecmp(line, "Content-Length:", 15) == 0)
                size = atoll(line + 15);
            else if (strncasecmp(line, "Transfer-Encoding:", 18) == 0)
                chunked = strstr(line + 18, "chunked") != NULL;
        }
        if (chunked) {
            for (;;) {
                const unsigned long long piece = strtoull(read_line(), NULL, 16);
                if (piece == 0)
                    break;
                skip(piece);
                total += piece;
                if (*read_line() != '\0')
                    fail("a chunk longer than its size");
            }
            while (*read_line() != '\0') {
            }
        } else if (size >= 0) {
            skip((unsigned long long)size);
            total += (unsigned long long)size;
        } else {
            fail("an answer without a length");
        }
        ok += code == 200;
    }
    printf("%ld %llu\n", ok, total);
    close(fd);
    return 0;
}
