/* The output side of the yardsticks: the caller fills one buffer while a thread of its
 * own writes the previous ones, so that the kernel's copy into the file runs beside the
 * conversion. A ring of buffers handed over through two semaphores. */
#ifndef LIMIT_WRITER_H
#define LIMIT_WRITER_H

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define WRITER_BUFFERS 4

typedef struct {
    int fd;
    size_t capacity;                 /* bytes a buffer takes before it is handed over */
    uint8_t *buffer[WRITER_BUFFERS]; /* each with 256 bytes of slack behind capacity */
    size_t used[WRITER_BUFFERS];
    unsigned filling, writing;
    sem_t empty, full;
    pthread_t thread;
    int failed;
} Writer;

static inline int WriteAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k <= 0)
            return -1;
        p += k;
        n -= (size_t)k;
    }
    return 0;
}

static inline void *WriterMain(void *arg)
{
    Writer *w = arg;
    for (;;) {
        sem_wait(&w->full);
        unsigned i = w->writing++ % WRITER_BUFFERS;
        size_t n = w->used[i];
        if (n == 0) /* the end */
            return NULL;
        if (!w->failed && WriteAll(w->fd, w->buffer[i], n) != 0)
            w->failed = 1;
        sem_post(&w->empty);
    }
}

/* capacity: at least the bytes of the largest piece the caller adds at once. */
static inline void WriterStart(Writer *w, int fd, size_t capacity)
{
    w->fd = fd;
    w->capacity = capacity;
    w->filling = w->writing = 0;
    w->failed = 0;
    for (int i = 0; i < WRITER_BUFFERS; i++) {
        w->buffer[i] = malloc(capacity + 256);
        if (!w->buffer[i]) {
            perror("malloc");
            exit(1);
        }
        w->used[i] = 0;
    }
    sem_init(&w->empty, 0, WRITER_BUFFERS - 1); /* the first buffer is the caller's */
    sem_init(&w->full, 0, 0);
    pthread_create(&w->thread, NULL, WriterMain, w);
}

/* Where the caller writes next; at least `need` bytes (+ 256 of slack) are free there. */
static inline uint8_t *WriterReserve(Writer *w, size_t need)
{
    unsigned i = w->filling % WRITER_BUFFERS;
    if (w->used[i] + need > w->capacity) {
        sem_post(&w->full);
        sem_wait(&w->empty);
        i = ++w->filling % WRITER_BUFFERS;
        w->used[i] = 0;
    }
    return w->buffer[i] + w->used[i];
}

static inline void WriterCommit(Writer *w, size_t n)
{
    w->used[w->filling % WRITER_BUFFERS] += n;
}

/* Writes what is left and waits for the thread; 0 when every byte was written. */
static inline int WriterFinish(Writer *w)
{
    unsigned i = w->filling % WRITER_BUFFERS;
    if (w->used[i] > 0) {
        sem_post(&w->full);
        sem_wait(&w->empty);
        i = ++w->filling % WRITER_BUFFERS;
    }
    w->used[i] = 0; /* an empty buffer tells the thread to stop */
    sem_post(&w->full);
    pthread_join(w->thread, NULL);
    for (int k = 0; k < WRITER_BUFFERS; k++)
        free(w->buffer[k]);
    return w->failed ? -1 : 0;
}

#endif
