/* writefloor: the plain write of a conversion's output, the floor where writing dominates.
 * Writes BYTES bytes from memory (one 1 MB buffer, touched beforehand) in 1 MB writes.
 *
 *   writefloor BYTES OUT */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "writer.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: writefloor BYTES OUT\n");
        return 2;
    }
    unsigned long long left = strtoull(argv[1], NULL, 10);
    static uint8_t buffer[1 << 20];
    memset(buffer, 0x5A, sizeof buffer);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    while (left > 0) {
        size_t n = left < sizeof buffer ? (size_t)left : sizeof buffer;
        if (WriteAll(out, buffer, n) != 0) {
            perror(argv[2]);
            return 1;
        }
        left -= n;
    }
    return close(out) == 0 ? 0 : 1;
}
