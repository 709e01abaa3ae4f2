/* The floor for the FHIR export: a C program that reads the record, hashes
   each report's bytes (from one "FIRST NAME:" to the next) three times with
   SHA-1 after a 16-byte namespace, as the export derives the UUIDs of a
   report's resources, and writes OUT_BYTES bytes in all (what the export
   wrote for the same record), spread evenly over the reports, with nothing
   else to do: no parsing, no JSON.
   Usage: fhir_floor RECORD OUT_BYTES > OUTPUT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <nettle/sha1.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static char out[1 << 16];
static size_t used;

static void put(size_t n)
{
    while (n > 0) {
        size_t room = sizeof out - used;
        size_t step = n < room ? n : room;
        memset(out + used, 'x', step);
        used += step;
        n -= step;
        if (used == sizeof out) {
            if (write(1, out, used) != (ssize_t)used) {
                exit(1);
            }
            used = 0;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: fhir_floor RECORD OUT_BYTES\n");
        return 2;
    }
    unsigned long long out_bytes = strtoull(argv[2], NULL, 10);
    int fd = open(argv[1], O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        perror(argv[1]);
        return 2;
    }
    /* Read as the export reads: into memory, in large reads. */
    size_t size = (size_t)status.st_size;
    char *record = malloc(size + 1);
    size_t have = 0;
    while (have < size) {
        ssize_t n = read(fd, record + have, size - have < (1 << 20) ? size - have : (1 << 20));
        if (n <= 0) {
            return 2;
        }
        have += (size_t)n;
    }
    static const char marker[] = "FIRST NAME:";
    size_t reports = 0;
    for (const char *at = record; (at = memmem(at, record + size - at, marker, sizeof marker - 1)); ++at) {
        ++reports;
    }
    /* One marker per report: its first block begins with it. */
    const uint8_t space[16] = {0xf2, 0x92, 0x88, 0x9c, 0xe5, 0x94, 0x40, 0x6e,
                               0xb3, 0x38, 0x44, 0x73, 0x2d, 0xe4, 0xa2, 0xff};
    static const char *types[3] = {"QuestionnaireResponse\n", "Observation\n", "Condition\n"};
    uint8_t digest[SHA1_DIGEST_SIZE];
    unsigned long long written = 0;
    size_t done = 0;
    const char *start = memmem(record, size, marker, sizeof marker - 1);
    while (start != NULL) {
        const char *next = memmem(start + 1, record + size - start - 1, marker, sizeof marker - 1);
        const char *end = next != NULL ? next : record + size;
        for (int t = 0; t < 3; ++t) {
            struct sha1_ctx context;
            sha1_init(&context);
            sha1_update(&context, sizeof space, space);
            sha1_update(&context, strlen(types[t]), (const uint8_t *)types[t]);
            sha1_update(&context, (size_t)(end - start), (const uint8_t *)start);
            sha1_digest(&context, sizeof digest, digest);
            out[used % sizeof out] ^= (char)digest[0]; /* the digest is used */
        }
        done += 1;
        unsigned long long due = reports > 0 ? out_bytes * done / reports : out_bytes;
        if (due > out_bytes) {
            due = out_bytes;
        }
        put((size_t)(due - written));
        written = due;
        start = next;
    }
    put((size_t)(out_bytes - written));
    if (used > 0 && write(1, out, used) != (ssize_t)used) {
        return 1;
    }
    return 0;
}
