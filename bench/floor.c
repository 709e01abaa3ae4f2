/* The floor for one session: a C program that reads the session's input and
   writes exactly the transcript and the two record blocks of the tool, with
   nothing else to do. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_data.h" /* transcript[] and record[], made by run.sh */

/* What the tool does for each block: open, lock, note the size, write, sync,
   close. */
static void append(const unsigned char *bytes, size_t size)
{
    int fd = open("etohdsmv.txt", O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
        struct stat status;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0 && fstat(fd, &status) == 0 &&
            write(fd, bytes, size) == (ssize_t)size) {
            fdatasync(fd);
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
    append(record, first);
    append(record + first, sizeof record - first);
    return 0;
}
