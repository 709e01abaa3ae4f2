#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "record/record_lock.h"
#include "record/report_text.h"
#include "util/io.h"

namespace aud {
namespace {

const Status locked_by_another_program = Status::error("the record file is locked by another program");
const Status wait_interrupted = Status::error("interrupted while waiting for the record file lock");

// The append's side of the record lock. A file system that cannot lock at
// all is written without the lock rather than lose the block.
Status lock_for_append(int fd, std::chrono::milliseconds patience, const GiveUpWaiting& give_up_waiting)
{
    switch (lock_record(fd, RecordLock::exclusive, patience, give_up_waiting)) {
    case LockOutcome::taken:
    case LockOutcome::unsupported: return {};
    case LockOutcome::timed_out: return locked_by_another_program;
    case LockOutcome::given_up: return wait_interrupted;
    case LockOutcome::failed: break;
    }
    return Status::from_errno(errno);
}

}  // namespace

RecordFile::RecordFile(std::filesystem::path path, std::chrono::milliseconds lock_patience,
                       GiveUpWaiting give_up_waiting)
    : path_(std::move(path)), lock_patience_(lock_patience), give_up_waiting_(std::move(give_up_waiting))
{
}

Status RecordFile::append_assessment_block(const Assessment& assessment, SealOutcome& sealed) const
{
    return append(first_block_text(assessment), SealKind::first, sealed);
}

Status RecordFile::append_specifier_block(const Assessment& assessment, SealOutcome& sealed) const
{
    return append(second_block_text(assessment), SealKind::second, sealed);
}

Status RecordFile::append_assessment_block(const Assessment& assessment) const
{
    SealOutcome sealed;
    const Status block = append_assessment_block(assessment, sealed);
    return block.ok() ? sealed.written : block;
}

Status RecordFile::append_specifier_block(const Assessment& assessment) const
{
    SealOutcome sealed;
    const Status block = append_specifier_block(assessment, sealed);
    return block.ok() ? sealed.written : block;
}

// Under the lock: note the size, write, sync; on any failure cut the file
// back to the noted size, so no fragment of the block stays behind. A block
// on disk is sealed before the lock is given back.
Status RecordFile::append(const std::string& block, SealKind kind, SealOutcome& sealed) const
{
    sealed = SealOutcome();
    bool created = false;
    int fd = -1;
    if (Status opened = open_for_append(path_.string(), O_WRONLY, fd, created); !opened.ok()) {
        return opened;
    }
    const Descriptor file(fd);
    if (Status locked = lock_for_append(file.fd, lock_patience_, give_up_waiting_); !locked.ok()) {
        return locked;
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        return Status::from_errno(errno);
    }
    const off_t size_before = status.st_size;
    Status result = append_durably(file.fd, size_before, block, created, path_.string(), "block");
    if (result.ok()) {
        sealed = seal_block(path_, file.fd, static_cast<std::uint64_t>(size_before), block, kind);
    }
    return result;
}

}  // namespace aud
