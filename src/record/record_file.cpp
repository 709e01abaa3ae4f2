#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "interview/criteria.h"
#include "interview/severity.h"
#include "interview/specifiers.h"

namespace aud {
namespace {

void append_client_line(std::string& out, const ClientDetails& client)
{
    out += "FIRST NAME:  ";
    out += client.first_name;
    out += "\t LAST NAME:  ";
    out += client.last_name;
    out += "\t";
    out += "TODAYS DATE:  ";
    out += client.today;
    out += "\t Clients Date Of Birth:  ";
    out += client.date_of_birth;
    out += "\n";
}

// A criterion's wording on a single line, up to its answer.
void append_wording_line(std::string& out, const Statement& statement)
{
    out += ".\t";
    out += statement.text.single_line();
    out += statement.record_separator;
    out += "\t Answer:  ";
}

void append_wording_line(std::string& out, const Group& group)
{
    out += ". ";
    out += group.heading;
    out += " \n";
    out += "a.\t";
    out += group.item_a.single_line();
    out += group.record_item_ending;
    out += "b.\t";
    out += group.item_b.single_line();
    out += group.record_item_ending;
    out += group.record_answer_label;
}

void append_criterion_line(std::string& out, const Criterion& c, char answer)
{
    out += "\n ";
    out += std::to_string(c.number);
    std::visit([&](const auto& kind) { append_wording_line(out, kind); }, c.kind);
    out += answer;
    out += c.record_ending;
}

AppendResult failure(RecordFault fault)
{
    return {.fault = fault, .cause = {}};
}

AppendResult system_failure(int error)
{
    return {.fault = RecordFault::system, .cause = {error, std::generic_category()}};
}

// Closes the descriptor, and with it gives up the lock, on every way out.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    explicit operator bool() const { return fd >= 0; }
};

// Never blocks: a FIFO without a reader fails with ENXIO instead of hanging
// the run. A file this call creates is private to its owner; an existing one
// keeps its mode, so a record shared through a group stays shared.
int open_record(const std::filesystem::path& path, bool& created)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), flags);
    created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), flags | O_CREAT, 0600);
        created = fd >= 0;
    }
    return fd;
}

bool locking_unsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// An exclusive lock on the whole file, taken on the open file description so
// that it also holds against other runs of this program on other machines of a
// network file system. A file system that cannot lock at all is written
// without the lock rather than lose the block.
AppendResult lock_whole_file(int fd, std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + patience;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (locking_unsupported(errno)) {
            return {};
        }
        if (errno != EAGAIN && errno != EACCES) {
            return system_failure(errno);
        }
        if (Clock::now() >= give_up) {
            return failure(RecordFault::locked_by_another_program);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// One write in the normal case; a partial write is continued.
AppendResult write_all(int fd, const std::string& block, std::size_t& written)
{
    while (written < block.size()) {
        const ssize_t n = write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return system_failure(n < 0 ? errno : EIO);
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// A new file's name is only safe once its folder is on disk too. File
// systems that cannot sync a folder say so with EINVAL or EROFS; the file
// itself is synced by then.
AppendResult sync_folder_of(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return system_failure(errno);
    }
    if (fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS) {
        return system_failure(errno);
    }
    return {};
}

// Cuts the file back to `size_before`, but only when what lies beyond it is
// exactly what this append wrote: a writer that ignores the lock may have
// added a block of its own meanwhile, and that block must stay. False when
// bytes of this block may remain.
bool roll_back(int fd, off_t size_before, std::size_t written)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    if (status.st_size == size_before) {
        return true;
    }
    if (status.st_size != size_before + static_cast<off_t>(written) || ftruncate(fd, size_before) != 0) {
        return false;
    }
    fdatasync(fd);
    return true;
}

}  // namespace

std::string assessment_block(const Assessment& assessment)
{
    std::string out;
    append_client_line(out, assessment.client);
    out += "\n The following questions  derive from the DSM V \n\n";
    for (std::size_t i = 0; i < criterion_count; ++i) {
        append_criterion_line(out, criterion_table()[i], assessment.answers[i]);
    }
    out += "\n\n Your total Alcohol Disorder score is:  ";
    out += std::to_string(assessment.score);
    out += "  Out of 11 \n\n";
    out += "\n\n The final diagnosis:\n\n";
    if (auto band = band_for(assessment.score)) {
        out += band->text;
        out += "\n";
    }
    return out;
}

std::string specifier_block(const Assessment& assessment)
{
    std::string out = "\n\nADDITIONAL SPECIFIERS: \n\n";
    for (std::size_t i = 0; i < specifier_count; ++i) {
        const Specifier& specifier = specifier_table()[i];
        const char answer = assessment.specifier_answers[i];
        if (question_shown(specifier, assessment.score)) {
            out += specifier.record_question;
        }
        out += "       Answer: \t";
        out += answer;
        out += "\n\n";
        if (answer == yes_answer) {
            out += specifier.notice;
            out += "\n";
        }
    }
    out += "\n\n\nThank you for completing the DSM V   (recorded by aud-screen)";
    return out;
}

std::string AppendResult::reason() const
{
    std::string text;
    switch (fault) {
    case RecordFault::none: return {};
    case RecordFault::system: text = cause.message(); break;
    case RecordFault::not_a_regular_file: text = "not a regular file"; break;
    case RecordFault::locked_by_another_program: text = "the record file is locked by another program"; break;
    case RecordFault::first_block_not_written: text = "the first block of this report was not written"; break;
    }
    if (partial_block_may_remain) {
        text += "; a partial block may remain";
    }
    return text;
}

RecordFile::RecordFile(std::filesystem::path path, std::chrono::milliseconds lock_patience)
    : path_(std::move(path)), lock_patience_(lock_patience)
{
}

AppendResult RecordFile::append_assessment_block(const Assessment& assessment) const
{
    return append(assessment_block(assessment));
}

AppendResult RecordFile::append_specifier_block(const Assessment& assessment) const
{
    return append(specifier_block(assessment));
}

// Under the lock: note the size, write, sync; on any failure cut the file
// back to the noted size, so no fragment of the block stays behind.
AppendResult RecordFile::append(const std::string& block) const
{
    bool created = false;
    const Descriptor file(open_record(path_, created));
    if (!file) {
        return errno == ENXIO ? failure(RecordFault::not_a_regular_file) : system_failure(errno);
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        return system_failure(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return failure(RecordFault::not_a_regular_file);
    }
    if (AppendResult locked = lock_whole_file(file.fd, lock_patience_); locked) {
        return locked;
    }
    if (fstat(file.fd, &status) != 0) {
        return system_failure(errno);
    }
    const off_t size_before = status.st_size;
    std::size_t written = 0;
    AppendResult result = write_all(file.fd, block, written);
    if (!result && fdatasync(file.fd) != 0) {
        result = system_failure(errno);
    }
    if (!result && created) {
        result = sync_folder_of(path_);
    }
    if (result) {
        result.partial_block_may_remain = !roll_back(file.fd, size_before, written);
    }
    return result;
}

}  // namespace aud
