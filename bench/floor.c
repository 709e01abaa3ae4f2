/* The floor for one session: a C program that reads the session's input and
   writes exactly the transcript and the two record blocks of the tool, and
   seals each block as the tool does, with nothing else to do. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <nettle/sha2.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_data.h" /* transcript[] and record[], made by run.sh */

static void to_hex(const uint8_t *digest, char *text)
{
    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        sprintf(text + 2 * i, "%02x", digest[i]);
    }
}

static void sha256_hex(const void *bytes, size_t size, char *text)
{
    struct sha256_ctx context;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_init(&context);
    sha256_update(&context, size, bytes);
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    to_hex(digest, text);
}

/* The seal's line for a block: read the last chain value from the seal's
   tail, append the block's line, sync, close. */
static void seal(const char *kind, off_t offset, const unsigned char *bytes, size_t size)
{
    int fd = open("etohdsmv.txt.seal", O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char previous[65] = "0000000000000000000000000000000000000000000000000000000000000000";
    struct stat status;
    char tail[65];
    if (fstat(fd, &status) == 0 && status.st_size >= 65 && pread(fd, tail, 65, status.st_size - 65) == 65) {
        memcpy(previous, tail, 64);
    }
    char line[400];
    char digest[65];
    sha256_hex(bytes, size, digest);
    int fields = snprintf(line, sizeof line, "%s %lld %zu %s", kind, (long long)offset, size, digest);
    char chained[500];
    int chained_size = snprintf(chained, sizeof chained, "%s %s", previous, line);
    sha256_hex(chained, (size_t)chained_size, digest);
    int length = fields + snprintf(line + fields, sizeof line - (size_t)fields, " %s\n", digest);
    if (write(fd, line, (size_t)length) == length) {
        fdatasync(fd);
    }
    close(fd);
}

/* What the tool does for each block: open, lock, note the size, write, sync,
   seal, close. */
static void append(const char *kind, const unsigned char *bytes, size_t size)
{
    int fd = open("etohdsmv.txt", O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
        struct stat status;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0 && fstat(fd, &status) == 0 &&
            write(fd, bytes, size) == (ssize_t)size && fdatasync(fd) == 0) {
            seal(kind, status.st_size, bytes, size);
        }
        close(fd);
    }
}

int main(void)
{
    char buffer[4096];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    if (write(1, transcript, sizeof transcript) < 0) {
        return 1;
    }
    static const char second[] = "\n\nADDITIONAL SPECIFIERS";
    const unsigned char *split = memmem(record, sizeof record, second, sizeof second - 1);
    size_t first = split ? (size_t)(split - record) : sizeof record;
    append("first", record, first);
    append("second", record + first, sizeof record - first);
    return 0;
}
