/*
 * Runs --verify for one record file. The optional kept chain value is parsed, the record is opened
 * as a regular file, a sealed snapshot is taken against the seal beside it, and verify_record
 * checks it. Differences go to standard error and the last chain value to standard output.
 * seal_of_report reuses the same steps for one report's verdict.
 */
#include "front/verify_front.h"

#include <cstdio>

#include "export/verify.h"
#include "record/seal.h"
#include "util/io.h"
#include "util/program.h"

namespace aud {

namespace {

// The record `file` checked against its seal, `seal` named.
Status verification_of(const std::string& file, const std::optional<Digest>& kept, Verification& verification,
                       std::string& seal)
{
    int fd = -1;
    if (const Status opened = open_regular_for_reading(file, fd); !opened.ok()) {
        return opened.within(file);
    }
    const Descriptor record(fd);
    SealedSnapshot snapshot;
    seal = seal_path_of(file).string();
    Status read = take_sealed_snapshot(record.fd, seal, snapshot);
    if (read.ok()) {
        verification = verify_record(record.fd, snapshot, kept);
        read = verification.status.within(file);
    }
    return read;
}

}  // namespace

int run_verification(std::string_view program, const std::string& file, std::string_view kept_text)
{
    std::optional<Digest> kept;
    // An empty value means no kept chain value was asked for.
    if (!kept_text.empty()) {
        kept = digest_from_hex(kept_text);
        if (!kept) {
            return usage_error(program, "--verify=VALUE takes a chain value: 64 hexadecimal digits in lower case");
        }
    }
    Verification verification;
    std::string seal;
    if (const Status read = verification_of(file, kept, verification, seal); !read.ok()) {
        say(program, read.message());
        return 2;
    }
    for (const std::string& difference : verification.differences) {
        // Differences that begin "seal line" are placed on the seal's path; all others go on the
        // record's.
        say(program, (difference.starts_with("seal line") ? seal : file) + ": " + difference);
    }
    if (verification.last_chain) {
        std::printf("%s\n", hex(*verification.last_chain).c_str());
    }
    // A failure writing standard output is returned before the verdict on the differences.
    if (const int lost = standard_output_status(program, 2); lost != 0) {
        return lost;
    }
    // The status is 1 when any difference was found and 0 when none was.
    return verification.differences.empty() ? 0 : 1;
}

Status seal_of_report(const std::string& file, std::uint64_t number, ReportSeal& seal)
{
    Verification verification;
    std::string seal_path;
    const Status read = verification_of(file, std::nullopt, verification, seal_path);
    if (read.ok()) {
        seal = report_seal(verification, number);
    }
    return read;
}

}  // namespace aud
