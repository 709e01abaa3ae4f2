/* The floor for the FHIR export: a C program that reads the record as the
   export reads it (256 KiB reads into one buffer, not the whole file in
   memory), hashes each report's bytes (from one "FIRST NAME:" to the next)
   three times with nettle's SHA-1 (the export's own, which uses the
   processor's SHA instructions) after a 16-byte namespace and a type, as
   the export derives the UUIDs of a report's resources, and writes
   OUT_BYTES bytes in all (what the export wrote for the same record), an
   even share after each of the REPORTS reports, in writes of 64 KiB. It
   has nothing else to do: no parsing, no JSON, and a report's start found
   with memchr.
   Usage: fhir_floor RECORD REPORTS OUT_BYTES > OUTPUT
   (REPORTS: grep -c 'FIRST NAME:' RECORD) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <nettle/sha1.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char out[1 << 16];
static size_t used;

static void put(unsigned long long n)
{
    while (n > 0) {
        size_t room = sizeof out - used;
        size_t step = n < room ? (size_t)n : room;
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

static const char marker[] = "FIRST NAME:";
enum { marker_size = sizeof marker - 1 };

/* The three hashes of the report being read, each begun with the namespace
   and its type. */
static struct sha1_ctx begun[3], hashing[3];
static int in_report;
static unsigned long long reports, out_bytes, done, written;

static void take(const char *bytes, size_t size)
{
    if (in_report && size > 0) {
        for (int t = 0; t < 3; ++t) {
            sha1_update(&hashing[t], size, (const uint8_t *)bytes);
        }
    }
}

static void end_report(void)
{
    if (!in_report) {
        return;
    }
    uint8_t digest[SHA1_DIGEST_SIZE];
    for (int t = 0; t < 3; ++t) {
        sha1_digest(&hashing[t], sizeof digest, digest);
        out[used] ^= (char)digest[0]; /* the digest is used */
    }
    done += 1;
    unsigned long long due = reports > 0 ? out_bytes * done / reports : out_bytes;
    if (due > out_bytes) {
        due = out_bytes;
    }
    put(due - written);
    written = due;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fhir_floor RECORD REPORTS OUT_BYTES\n");
        return 2;
    }
    reports = strtoull(argv[2], NULL, 10);
    out_bytes = strtoull(argv[3], NULL, 10);
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 2;
    }
    const uint8_t space[16] = {0xf2, 0x92, 0x88, 0x9c, 0xe5, 0x94, 0x40, 0x6e,
                               0xb3, 0x38, 0x44, 0x73, 0x2d, 0xe4, 0xa2, 0xff};
    static const char *types[3] = {"QuestionnaireResponse\n", "Observation\n", "Condition\n"};
    for (int t = 0; t < 3; ++t) {
        sha1_init(&begun[t]);
        sha1_update(&begun[t], sizeof space, space);
        sha1_update(&begun[t], strlen(types[t]), (const uint8_t *)types[t]);
    }
    /* The buffer holds the bytes read and not yet taken: at most the start
       of a marker cut by the end of a read. */
    static char buffer[(1 << 18) + marker_size];
    size_t kept = 0;
    for (;;) {
        ssize_t n = read(fd, buffer + kept, 1 << 18);
        if (n < 0) {
            perror(argv[1]);
            return 2;
        }
        size_t have = kept + (size_t)n;
        /* At the end of the record every byte is taken; before it, the
           last marker_size - 1 bytes wait for the next read. */
        size_t scan_end = n == 0 ? have : (have >= marker_size - 1 ? have - (marker_size - 1) : 0);
        const char *from = buffer;
        const char *at = buffer;
        while ((at = memchr(at, 'F', (size_t)(buffer + scan_end - at))) != NULL) {
            if ((size_t)(buffer + have - at) >= marker_size && memcmp(at, marker, marker_size) == 0) {
                take(from, (size_t)(at - from));
                end_report();
                memcpy(hashing, begun, sizeof hashing);
                in_report = 1;
                from = at;
            }
            ++at;
        }
        take(from, (size_t)(buffer + scan_end - from));
        if (n == 0) {
            break;
        }
        kept = have - scan_end;
        memmove(buffer, buffer + scan_end, kept);
    }
    end_report();
    put(out_bytes - written);
    if (used > 0 && write(1, out, used) != (ssize_t)used) {
        return 1;
    }
    return 0;
}
