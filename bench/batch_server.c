/* The server of bench/batch.sh: one thread, epoll, PORTS listening sockets
 * on 127.0.0.1 (ports the system picks, printed one per line on standard
 * output, then a line "ready"), every request answered DELAY_MS after its
 * head arrived with a small fixed answer, connections kept open.
 *
 * usage: batch_server PORTS DELAY_MS
 * It runs until it is killed. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define MAX_FDS 65536
#define HEAD_MAX 8192

static const char ANSWER[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                             "Content-Length: 2\r\n\r\nok";

struct conn {
    int listening;       /* a listening socket, not a connection */
    char head[HEAD_MAX]; /* bytes of requests not yet complete */
    size_t used;
};

/* Answers due, in the order they fell due: with one fixed delay the order
 * of arrival is the order of sending. */
struct due {
    int fd;
    unsigned generation; /* of the connection the request came on */
    long long at_ms;
};

static struct conn *conns[MAX_FDS];
/* Bumped at every accept: an answer due on a number closed and reused
 * since is dropped, not sent to the newcomer. */
static unsigned generations[MAX_FDS];
static struct due *queue;
static size_t queue_head, queue_tail, queue_size;

static long long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void push(int fd, long long at) {
    const unsigned generation = generations[fd];
    if (queue_tail - queue_head == queue_size) {
        size_t bigger = queue_size ? queue_size * 2 : 1024;
        struct due *next = malloc(bigger * sizeof *next);
        for (size_t i = queue_head; i < queue_tail; ++i)
            next[i - queue_head] = queue[i % queue_size];
        free(queue);
        queue = next;
        queue_tail -= queue_head;
        queue_head = 0;
        queue_size = bigger;
    }
    queue[queue_tail % queue_size] = (struct due){fd, generation, at};
    ++queue_tail;
}

static void drop(int epoll, int fd) {
    epoll_ctl(epoll, EPOLL_CTL_DEL, fd, NULL);
    close(fd);
    free(conns[fd]);
    conns[fd] = NULL;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: batch_server PORTS DELAY_MS\n");
        return 2;
    }
    const int ports = atoi(argv[1]);
    const long long delay = atoll(argv[2]);
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < ports; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        struct sockaddr_in address = {.sin_family = AF_INET};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || fd >= MAX_FDS || bind(fd, (struct sockaddr *)&address, size) != 0 ||
            listen(fd, 4096) != 0 || getsockname(fd, (struct sockaddr *)&address, &size) != 0) {
            perror("batch_server: listen");
            return 1;
        }
        conns[fd] = calloc(1, sizeof(struct conn));
        conns[fd]->listening = 1;
        struct epoll_event event = {.events = EPOLLIN, .data.fd = fd};
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        printf("%d\n", ntohs(address.sin_port));
    }
    printf("ready\n");
    fflush(stdout);

    struct epoll_event events[256];
    for (;;) {
        int timeout = -1;
        if (queue_head != queue_tail) {
            const long long wait = queue[queue_head % queue_size].at_ms - now_ms();
            timeout = wait > 0 ? (int)wait : 0;
        }
        const int n = epoll_wait(epoll, events, 256, timeout);
        if (n < 0 && errno != EINTR) {
            perror("batch_server: epoll_wait");
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            struct conn *c = conns[fd];
            if (c == NULL)
                continue;
            if (c->listening) {
                for (;;) {
                    const int client = accept4(fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0)
                        break;
                    if (client >= MAX_FDS) {
                        close(client);
                        continue;
                    }
                    const int one = 1;
                    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    conns[client] = calloc(1, sizeof(struct conn));
                    ++generations[client];
                    struct epoll_event event = {.events = EPOLLIN, .data.fd = client};
                    epoll_ctl(epoll, EPOLL_CTL_ADD, client, &event);
                }
                continue;
            }
            const ssize_t got = recv(fd, c->head + c->used, HEAD_MAX - c->used, 0);
            if (got <= 0) {
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                drop(epoll, fd);
                continue;
            }
            c->used += (size_t)got;
            /* Every complete head is one request (the clients send no bodies). */
            char *end;
            while ((end = memmem(c->head, c->used, "\r\n\r\n", 4)) != NULL) {
                const size_t length = (size_t)(end - c->head) + 4;
                memmove(c->head, c->head + length, c->used - length);
                c->used -= length;
                push(fd, now_ms() + delay);
            }
            if (c->used == HEAD_MAX)
                drop(epoll, fd);
        }
        const long long now = now_ms();
        while (queue_head != queue_tail && queue[queue_head % queue_size].at_ms <= now) {
            const struct due due = queue[queue_head % queue_size];
            const int fd = due.fd;
            ++queue_head;
            if (conns[fd] != NULL && !conns[fd]->listening && generations[fd] == due.generation)
                send(fd, ANSWER, sizeof ANSWER - 1, MSG_NOSIGNAL);
        }
    }
}
