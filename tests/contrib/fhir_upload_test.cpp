// contrib/fhir-upload against a stand-in FHIR server of the test's own, on a
// loopback port of its own: one that takes every bundle, one that refuses
// one, and none at all; then against the FHIR server engine of tests/fhir
// behind an HTTPS front that asks for a token (tests/fhir/front.js).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/files.h"
#include "kit/programs.h"

namespace {

using aud::test::export_record;
using aud::test::installed;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::run_shell_in;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

// What the server was sent.
struct Request {
    std::string method;
    std::string target;
    std::string content_type;
    std::string body;
};

// A FHIR server as far as the upload sees one: each POST is answered 200
// with a transaction-response, but the request numbered `refused` (from 1;
// 0 for none), which is answered 422 with an OperationOutcome.
class StandInServer {
public:
    static constexpr std::string_view refusal =
        R"({"resourceType":"OperationOutcome","issue":[{"severity":"error","code":"invalid"}]})";

    explicit StandInServer(int refused = 0) : refused_(refused)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        serving_ = std::thread([this] { serve(); });
    }
    ~StandInServer()
    {
        stop_ = true;
        if (serving_.joinable()) {
            serving_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/r4"; }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }
    std::vector<std::string> bodies() const
    {
        std::vector<std::string> bodies;
        for (const Request& request : requests()) {
            bodies.push_back(request.body);
        }
        return bodies;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                answer(connection);
                close(connection);
            }
        }
    }

    static bool send_all(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The value of header `name` (given in lower case) in `head`, or empty.
    static std::string header(const std::string& head, const std::string& name)
    {
        std::string lower = head;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) {
            return {};
        }
        std::size_t from = at + name.size() + 3;
        while (from < head.size() && head[from] == ' ') {
            ++from;
        }
        return head.substr(from, head.find("\r\n", from) - from);
    }

    void answer(int connection)
    {
        std::string received;
        char buffer[65536];
        auto receive = [&] {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return got > 0;
        };
        std::size_t head_end;
        while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
            if (!receive()) {
                return;
            }
        }
        const std::string head = received.substr(0, head_end);
        if (header(head, "expect") == "100-continue" && !send_all(connection, "HTTP/1.1 100 Continue\r\n\r\n")) {
            return;
        }
        const std::size_t length = std::strtoull(header(head, "content-length").c_str(), nullptr, 10);
        while (received.size() < head_end + 4 + length) {
            if (!receive()) {
                return;
            }
        }
        Request request;
        const std::size_t space = head.find(' ');
        request.method = head.substr(0, space);
        request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        request.content_type = header(head, "content-type");
        request.body = received.substr(head_end + 4, length);
        std::size_t number;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(std::move(request));
            number = requests_.size();
        }
        const bool refuse = static_cast<int>(number) == refused_;
        const std::string body =
            refuse ? std::string(refusal) : R"({"resourceType":"Bundle","type":"transaction-response"})";
        send_all(connection, std::string(refuse ? "HTTP/1.1 422 Unprocessable Entity" : "HTTP/1.1 200 OK") +
                                 "\r\nContent-Type: application/fhir+json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    int refused_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread serving_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

bool curl_installed()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/curl").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

#define SKIP_WITHOUT_CURL()                                                                \
    do {                                                                                   \
        if (!curl_installed()) {                                                           \
            const char* ci = std::getenv("CI");                                            \
            if (ci != nullptr && std::string(ci) == "true") {                              \
                FAIL() << "curl is not installed (Debian package curl)";                   \
            }                                                                              \
            GTEST_SKIP() << "curl is not installed (Debian package curl): nothing to send"; \
        }                                                                                  \
    } while (false)

// The script, its locks kept in the test's folder.
std::string upload_command(const TempDir& dir)
{
    std::filesystem::create_directories(dir / "locks");
    return "'" FHIR_UPLOAD_SCRIPT "' --lock-dir=locks";
}

ProgramRun upload(const TempDir& dir, const std::string& args)
{
    return run_shell_in(dir, upload_command(dir) + " " + args);
}

// A run of `upload` and the seconds it took.
struct TimedRun {
    ProgramRun run;
    double seconds;
};

TimedRun timed_upload(const TempDir& dir, const std::string& args)
{
    const auto start = std::chrono::steady_clock::now();
    ProgramRun run = upload(dir, args);
    return {std::move(run), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Bundles as the export writes them, one a line, and some a shell or a
// command line would mangle: quotes, backslashes, a leading dash, UTF-8, and
// one far longer than one argument to a program may be.
std::vector<std::string> bundles()
{
    return {
        R"({"resourceType":"Bundle","type":"transaction","entry":[{"fullUrl":"urn:uuid:1"}]})",
        R"({"resourceType":"Bundle","note":"O'Brien \"Zo\u00eb\" \\ $HOME `id` Zoë"})",
        "-d " + std::string(R"({"resourceType":"Bundle"})"),
        R"({"resourceType":"Bundle","name":")" + std::string(300000, 'x') + R"("})",
    };
}

std::string lines_of(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(FhirUpload, SendsEveryLineAsItStandsInOrderAndSucceeds)
{
    SKIP_WITHOUT_CURL();
    TempDir dir;
    StandInServer server;
    ASSERT_GT(server.port(), 0);
    std::string text = lines_of(bundles());
    text.insert(text.find('\n') + 1, "\n");  // an empty line is passed over
    text.pop_back();                          // the last line without its line break is sent too
    write_file(dir / "bundles.ndjson", text);

    const ProgramRun r = upload(dir, "'" + server.base_url() + "' bundles.ndjson");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(server.bodies(), bundles());
    for (const Request& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/r4");
        EXPECT_EQ(request.content_type, "application/fhir+json");
    }

    // From standard input, and an empty input: nothing to send is no failure.
    StandInServer again;
    const ProgramRun piped = upload(dir, "'" + again.base_url() + "' < bundles.ndjson");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(again.bodies(), bundles());
    write_file(dir / "empty.ndjson", "");
    const ProgramRun empty = upload(dir, "'" + again.base_url() + "' - < empty.ndjson");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(again.bodies().size(), bundles().size());
}

TEST(FhirUpload, StopsAtTheFirstRefusedBundleNamesItsLineAndResumesFromThere)
{
    SKIP_WITHOUT_CURL();
    TempDir dir;
    const std::vector<std::string> sent = bundles();
    write_file(dir / "bundles.ndjson", lines_of(sent));
    StandInServer server(2);
    ASSERT_GT(server.port(), 0);

    const ProgramRun r = upload(dir, "'" + server.base_url() + "' bundles.ndjson");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(StandInServer::refusal) +
                         "\nfhir-upload: bundles.ndjson: line 2: refused by the server with HTTP status 422; "
                         "1 bundle sent before it; resume with --from=2\n");
    EXPECT_EQ(server.bodies(), std::vector<std::string>(sent.begin(), sent.begin() + 2)) << "sent past the refusal";

    // The server takes the rest: from line 2 to the end.
    const ProgramRun resumed = upload(dir, "--from=2 '" + server.base_url() + "' bundles.ndjson");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    std::vector<std::string> all = {sent[0], sent[1]};
    all.insert(all.end(), sent.begin() + 1, sent.end());
    EXPECT_EQ(server.bodies(), all);
}

TEST(FhirUpload, AServerThatCannotBeReachedIsAFailure)
{
    SKIP_WITHOUT_CURL();
    TempDir dir;
    write_file(dir / "bundles.ndjson", lines_of(bundles()));
    int port = 0;
    {
        StandInServer gone;  // a loopback port that was ours a moment ago and listens no more
        port = gone.port();
    }
    ASSERT_GT(port, 0);
    // Tried three times, 1 and 2 seconds apart, then given up.
    const TimedRun t =
        timed_upload(dir, "--retries=2 --from=3 http://127.0.0.1:" + std::to_string(port) + "/r4 < bundles.ndjson");
    const ProgramRun& r = t.run;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("fhir-upload: standard input: line 3: not sent (curl: (7) ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("), 3 tries; 0 bundles sent before it; resume with --from=3\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_GE(t.seconds, 3.0);
}

TEST(FhirUpload, RefusesWhatItCannotDo)
{
    SKIP_WITHOUT_CURL();
    TempDir dir;
    std::filesystem::create_directory(dir / "no-programs");
    write_file(dir / "one.ndjson", "{}\n");
    struct Case {
        std::string args;
        std::string first_line;
        int status;
    };
    const Case cases[] = {
        {"", "fhir-upload: needs the server's base URL and at most one FILE\n", 2},
        {"http://127.0.0.1:9/r4 a b", "fhir-upload: needs the server's base URL and at most one FILE\n", 2},
        {"--from=0 http://127.0.0.1:9/r4", "fhir-upload: --from needs a line number (1 or more), not '0'\n", 2},
        {"--from=x http://127.0.0.1:9/r4", "fhir-upload: --from needs a line number (1 or more), not 'x'\n", 2},
        {"--to=3 http://127.0.0.1:9/r4", "fhir-upload: unrecognized option '--to=3'\n", 2},
        {"http://127.0.0.1:9/r4 missing.ndjson", "fhir-upload: missing.ndjson: No such file or directory\n", 2},
        {"http://127.0.0.1:9/r4 no-programs", "fhir-upload: no-programs: Is a directory\n", 2},
        {"--lock-dir=. --from=3 http://127.0.0.1:9/r4 one.ndjson", "fhir-upload: one.ndjson: has 1 line: nothing from line 3 on to send\n", 1},
        {"ftp://127.0.0.1:9/r4 one.ndjson", "fhir-upload: the base URL must start with https:// or http://, not 'ftp://127.0.0.1:9/r4'\n", 2},
        {"--timeout=0 http://127.0.0.1:9/r4", "fhir-upload: --timeout needs a number of seconds (1 or more), not '0'\n", 2},
        {"--retries=-1 http://127.0.0.1:9/r4", "fhir-upload: --retries needs a number from 0 to 99, not '-1'\n", 2},
        {"--wait=x http://127.0.0.1:9/r4", "fhir-upload: --wait needs a number of seconds (0 or more), not 'x'\n", 2},
        {"--lock-dir=nowhere http://127.0.0.1:9/r4 one.ndjson",
         "fhir-upload: nowhere/fhir-upload-127.0.0.1_9.lock: cannot make a lock file here (--lock-dir)\n", 2},
        // Without curl nothing could be sent: that is said, not taken for success.
        {"http://127.0.0.1:9/r4 one.ndjson", "fhir-upload: curl is needed to send (Debian package curl)\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const bool without_curl = &c == &cases[std::size(cases) - 1];
        const ProgramRun r = run_shell_in(dir, std::string(without_curl ? "PATH=\"$PWD/no-programs\" " : "") +
                                                   "/bin/bash '" FHIR_UPLOAD_SCRIPT "' " + c.args);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.first_line);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
    }
}

// The bearer token of the tests: every character a token may hold but '='
// in its middle.
constexpr std::string_view token = "t0k.EN-only_for~these/tests+AZ9==";

// A token, a private key: files that only their owner may read or write;
// anything else is refused before anything is sent.
TEST(FhirUpload, RefusesASecretOthersCouldReadOrThatIsNoToken)
{
    SKIP_WITHOUT_CURL();
    TempDir dir;
    write_file(dir / "one.ndjson", "{}\n");
    using std::filesystem::perms;
    const auto secret = [&](const std::string& name, const std::string& text, perms mode) {
        write_file(dir / name, text);
        std::filesystem::permissions(dir / name, mode);
    };
    secret("token", std::string(token) + "\n", perms::owner_read | perms::owner_write);
    secret("token-640", std::string(token) + "\n", perms::owner_read | perms::owner_write | perms::group_read);
    secret("token-604", std::string(token) + "\n", perms::owner_read | perms::owner_write | perms::others_read);
    secret("token-empty", "", perms::owner_read);
    secret("token-words", "Bearer " + std::string(token) + "\n", perms::owner_read);
    secret("token-quote", "ab\"c\n", perms::owner_read);
    secret("key-644", "-----BEGIN PRIVATE KEY-----\n",
           perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    ASSERT_EQ(mkfifo((dir / "token-fifo").c_str(), 0600), 0);
    const std::string not_a_token = ": its first line is not a bearer token (letters, digits, -._~+/ and = at the end)\n";
    struct Case {
        std::string args;
        std::string err;
    };
    std::vector<Case> cases = {
        {"--token-file=token-640", "fhir-upload: token-640: mode 640 lets others at it; make it 600 (chmod 600 'token-640')\n"},
        {"--token-file=token-604", "fhir-upload: token-604: mode 604 lets others at it; make it 600 (chmod 600 'token-604')\n"},
        {"--token-file=token-empty", "fhir-upload: token-empty" + not_a_token},
        {"--token-file=token-words", "fhir-upload: token-words" + not_a_token},
        {"--token-file=token-quote", "fhir-upload: token-quote" + not_a_token},
        {"--token-file=token-fifo", "fhir-upload: token-fifo: not a regular file\n"},
        {"--token-file=missing", "fhir-upload: missing: No such file or directory\n"},
        {"--cert=token --key=key-644", "fhir-upload: key-644: mode 644 lets others at it; make it 600 (chmod 600 'key-644')\n"},
    };
    if (geteuid() == 0) {
        secret("token-nobody", std::string(token) + "\n", perms::owner_read);
        ASSERT_EQ(chown((dir / "token-nobody").c_str(), 65534, 65534), 0);
        cases.push_back({"--token-file=token-nobody",
                         "fhir-upload: token-nobody: belongs to another user; a secret must be your own\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = upload(dir, c.args + " https://127.0.0.1:9/r4 one.ndjson");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
    // Nor is a token sent in clear text, nor a certificate without its key.
    const ProgramRun http = upload(dir, "--token-file=token http://127.0.0.1:9/r4 one.ndjson");
    EXPECT_EQ(http.err.substr(0, http.err.find('\n') + 1),
              "fhir-upload: a token is sent over https only, not to 'http://127.0.0.1:9/r4'\n");
    EXPECT_EQ(http.status, 2);
    const ProgramRun alone = upload(dir, "--cert=token https://127.0.0.1:9/r4 one.ndjson");
    EXPECT_EQ(alone.err.substr(0, alone.err.find('\n') + 1), "fhir-upload: --cert and --key go together\n");
    EXPECT_EQ(alone.status, 2);
}

// One upload of a file, and one to a server, at a time: while another holds
// the lock the upload waits, or with --wait says why it sends nothing.
TEST(FhirUpload, WaitsForAnotherUploadOfTheFileOrToTheServerOrSaysWhyNot)
{
    SKIP_WITHOUT_CURL();
    if (!installed("flock")) {
        GTEST_SKIP() << "flock is not installed (Debian package util-linux)";
    }
    TempDir dir;
    write_file(dir / "bundles.ndjson", lines_of(bundles()));
    StandInServer server;
    ASSERT_GT(server.port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string server_lock = "locks/fhir-upload-127.0.0.1_" + std::to_string(server.port()) + ".lock";
    const std::string url = " '" + server.base_url() + "'";
    upload_command(dir);
    const std::string refused = " is running; nothing sent; run again once it has ended\n";
    struct Case {
        std::string held;     // what another upload holds
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {"bundles.ndjson", "--wait=0" + url + " bundles.ndjson", "fhir-upload: another upload of bundles.ndjson" + refused},
        {"bundles.ndjson", "--wait=0" + url + " < bundles.ndjson", "fhir-upload: another upload of standard input" + refused},
        {server_lock, "--wait=0" + url + " bundles.ndjson", "fhir-upload: another upload to " + host + refused},
        {server_lock, "--wait=1" + url + " bundles.ndjson",
         "fhir-upload: waiting for another upload to " + host + " to end\nfhir-upload: another upload to " + host +
             " is running (waited 1 s); nothing sent; run again once it has ended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = run_shell_in(dir, "flock " + c.held + " " + upload_command(dir) + " " + c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(server.requests().empty());

    // Held for two seconds (from when it is held): the upload waits, then
    // sends everything.
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun r =
        run_shell_in(dir, "(flock " + server_lock + " sleep 2 & while flock -n " + server_lock +
                              " true; do sleep 0.05; done; " + upload_command(dir) + url + " bundles.ndjson)");
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.9);
    EXPECT_EQ(r.err, "fhir-upload: waiting for another upload to " + host + " to end\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(server.bodies(), bundles());
}

// ---- Against the FHIR server engine behind an HTTPS front ----

#define REQUIRE_HTTPS_FRONT()                                                                                \
    do {                                                                                                     \
        SKIP_WITHOUT_CURL();                                                                                 \
        const char* ci = std::getenv("CI");                                                                  \
        const bool required = ci != nullptr && std::string(ci) == "true";                                   \
        if (!installed("node") || !installed("openssl") || !installed("flock") ||                           \
            !std::filesystem::exists(FHIR_TOOLS_DIR "/node_modules/@medplum/fhir-router/package.json")) {  \
            const char* why = "the HTTPS front needs Node.js, `npm ci` in tests/fhir, openssl and flock";   \
            if (required) {                                                                                  \
                FAIL() << why;                                                                               \
            }                                                                                                \
            GTEST_SKIP() << why;                                                                             \
        }                                                                                                    \
    } while (false)

// In `dir`: a self-signed certificate for 127.0.0.1 and its key (server.pem,
// server-key.pem), one for a client (client.pem, client-key.pem, 0600), the
// token (token, 0600), and bundles.ndjson: four screenings of three
// clients, as the export writes them.
void set_up(const TempDir& dir)
{
    const std::string certificate =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=";
    const ProgramRun made = run_shell_in(
        dir, "(umask 077 && " + certificate + "127.0.0.1 -addext subjectAltName=IP:127.0.0.1 " +
                 "-keyout server-key.pem -out server.pem && " + certificate +
                 "uploader -keyout client-key.pem -out client.pem && printf '%s\\n' '" + std::string(token) +
                 "' > token)");
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* input : {
             "01/03/2026 Bob Smith 05/05/1965 y y y y n n n n n n n y n n",
             "02/03/2026 Ann Lee 30/01/1990 y y n n n n n n n n n n n n",
             "03/03/2026 Bob Smith 05/05/1965 y y n n n n n n n n n n y n",
             "04/03/2026 O'Brien Zo\u00eb 31/12/1999 y y y y y y y n n n n n y n",
         }) {
        screen(dir, std::string(input) + "\n\n");
    }
    export_record(dir, "--format=fhir -o bundles.ndjson");
    const std::string bundles = read_file(dir / "bundles.ndjson");
    ASSERT_EQ(std::count(bundles.begin(), bundles.end(), '\n'), 4) << bundles;
}

// What the engine holds after the bundles are posted into it once, as they
// stand: the expectation of every upload that ends well.
std::string posted_once(const TempDir& dir)
{
    const ProgramRun engine = run_shell_in(dir, "node '" FHIR_TOOLS_DIR "/engine.js' bundles.ndjson");
    EXPECT_EQ(engine.status, 0) << engine.out;
    const std::string report = engine.out.substr(engine.out.find('\n') + 1);
    std::size_t patients = 0;
    for (std::size_t at = 0; (at = report.find("Patient ", at)) != std::string::npos; ++at) {
        ++patients;
    }
    EXPECT_EQ(patients, 3U) << report;
    return report;
}

// tests/fhir/front.js, running in `dir` until stopped: its port, then what
// it was asked and what it holds.
class HttpsFront {
public:
    HttpsFront(const TempDir& dir, const std::string& plan = "", bool client_certificate = false,
               const std::string& delay = "0")
        : dir_(dir)
    {
        std::filesystem::remove(dir / "front.port");
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.path().c_str()) != 0) {
                _exit(127);
            }
            const int out = open("front.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open("front.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            const std::string with_plan = "--plan=" + plan;
            const std::string with_delay = "--delay=" + delay;
            std::vector<const char*> argv = {"node",
                                             FHIR_TOOLS_DIR "/front.js",
                                             "--cert=server.pem",
                                             "--key=server-key.pem",
                                             "--token-file=token",
                                             "--port-file=front.port",
                                             with_plan.c_str(),
                                             with_delay.c_str()};
            if (client_certificate) {
                argv.push_back("--client-ca=client.pem");
            }
            argv.push_back(nullptr);
            execvp("node", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        for (int waited = 0; waited < 400 && read_file(dir / "front.port").empty(); ++waited) {
            usleep(50000);
        }
        port_ = std::atoi(read_file(dir / "front.port").c_str());
        EXPECT_GT(port_, 0) << "the front did not start: " << read_file(dir / "front.err");
    }
    ~HttpsFront() { stop(); }
    HttpsFront(const HttpsFront&) = delete;
    HttpsFront& operator=(const HttpsFront&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/r4"; }

    // Ends the front; then its lines.
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
            const std::string out = read_file(dir_ / "front.out");
            const std::size_t at_once = out.find("requests at once: at most ");
            requests_ = out.substr(0, at_once);
            at_once_ = std::atoi(out.c_str() + at_once + 26);
            held_ = out.substr(out.find('\n', at_once) + 1);
            EXPECT_EQ(read_file(dir_ / "front.err"), "");
        }
    }
    // "request N: ANSWER" lines, one per request.
    const std::string& requests() const { return requests_; }
    // The most requests it answered at the same time.
    int at_once() const { return at_once_; }
    // The engine's report of what it holds.
    const std::string& held() const { return held_; }

private:
    const TempDir& dir_;
    pid_t pid_ = 0;
    int port_ = 0;
    std::string requests_;
    int at_once_ = 0;
    std::string held_;
};

// "request N: engine" for `count` requests from `request` on.
std::string engine_took(int request, int count)
{
    std::string lines;
    for (int n = request; n < request + count; ++n) {
        lines += "request " + std::to_string(n) + ": engine\n";
    }
    return lines;
}

// The front's "request N: ANSWER" lines, the engine's answer ("created C,
// found F") as "engine": what each bundle created is the report's to show.
std::string answers(const std::string& requests)
{
    std::istringstream lines(requests);
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t created = line.find(": created ");
        shown += (created == std::string::npos ? line : line.substr(0, created) + ": engine") + "\n";
    }
    return shown;
}

const std::string with_token = "--cacert=server.pem --token-file=token ";

// The token goes with every request, and never onto a command line or into
// an environment: strace sees every program the upload starts.
TEST(FhirUploadHttps, SendsTheTokenOnlyToCurlsConfigurationAndStoresEachBundleOnce)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    const std::string expected = posted_once(dir);
    HttpsFront front(dir);
    const bool traced = installed("strace");
    const ProgramRun r =
        run_shell_in(dir, std::string(traced ? "strace -f -qq -v -s 1000000 -e trace=execve -o trace.txt " : "") +
                              upload_command(dir) + " " + with_token + front.url() + " bundles.ndjson");
    front.stop();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(answers(front.requests()), engine_took(1, 4));
    EXPECT_EQ(front.held(), expected);
    if (!traced) {
        const char* ci = std::getenv("CI");
        ASSERT_FALSE(ci != nullptr && std::string(ci) == "true") << "strace is not installed";
        GTEST_SKIP() << "strace is not installed (Debian package strace): the command lines were not seen";
    }
    const std::string trace = read_file(dir / "trace.txt");
    EXPECT_NE(trace.find("/curl\", [\"curl\", "), std::string::npos) << trace;
    EXPECT_EQ(trace.find(token), std::string::npos) << "the token on a command line or in an environment";
}

// No token, a wrong one: the server's refusal ends the upload at once, named
// as such, and nothing is stored.
TEST(FhirUploadHttps, WithoutTheRightTokenStoresNothingAndSaysWhy)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    write_file(dir / "wrong-token", "t0k.EN-only_for~these/tests+AZ8==\n");
    std::filesystem::permissions(dir / "wrong-token", std::filesystem::perms::owner_read);
    for (const std::string args : {"--cacert=server.pem", "--cacert=server.pem --token-file=wrong-token"}) {
        SCOPED_TRACE(args);
        HttpsFront front(dir);
        const ProgramRun r = upload(dir, args + " " + front.url() + " bundles.ndjson");
        front.stop();
        EXPECT_TRUE(r.err.ends_with("\nfhir-upload: bundles.ndjson: line 1: refused by the server with HTTP status 401 "
                                    "(not authenticated: no token, or one that is wrong or expired); "
                                    "0 bundles sent before it; resume with --from=1\n"))
            << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(front.requests(), "request 1: unauthorized\n");
        EXPECT_EQ(front.held(), "");
    }
}

// HTTP 429 and 503 and a connection closed unanswered are passing: the
// bundle is sent again after Retry-After's seconds, or 1, 2, 4... seconds,
// and stored once.
TEST(FhirUploadHttps, SendsAgainAfterTooManyRequestsUnavailableOrABrokenConnection)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    const std::string expected = posted_once(dir);
    struct Case {
        std::string plan;
        std::string answers;
        double seconds;  // at least
    };
    const Case cases[] = {
        {"429", "request 1: 429\n" + engine_took(2, 4), 1},
        {"pass,503@3", engine_took(1, 1) + "request 2: 503@3\n" + engine_took(3, 3), 3},
        {"drop,drop", "request 1: dropped\nrequest 2: dropped\n" + engine_took(3, 4), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        HttpsFront front(dir, c.plan);
        const TimedRun t = timed_upload(dir, with_token + front.url() + " bundles.ndjson");
        front.stop();
        EXPECT_EQ(t.run.err, "");
        EXPECT_EQ(t.run.status, 0);
        EXPECT_EQ(answers(front.requests()), c.answers);
        EXPECT_EQ(front.held(), expected);
        EXPECT_GE(t.seconds, c.seconds);
    }
}

// What is not passing is not sent again; what stays passing is given up
// after --retries; a server that asks for more than ten minutes is not
// waited for. The upload stops there and nothing more is stored.
TEST(FhirUploadHttps, GivesUpAfterTheRetriesAndRetriesNoOtherRefusal)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    const std::string resume = "; 0 bundles sent before it; resume with --from=1\n";
    struct Case {
        std::string plan;
        std::string args;
        std::string last_line;
        std::string answers;
    };
    const Case cases[] = {
        {"500", "", "HTTP status 500" + resume, "request 1: 500\n"},
        {"409", "", "HTTP status 409" + resume, "request 1: 409\n"},
        {"503,503", "--retries=1 ", "HTTP status 503 (unavailable), 2 tries" + resume,
         "request 1: 503\nrequest 2: 503\n"},
        {"429@3600", "", "HTTP status 429 (too many requests), asking to wait 3600 seconds" + resume,
         "request 1: 429@3600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        HttpsFront front(dir, c.plan);
        const ProgramRun r = upload(dir, c.args + with_token + front.url() + " bundles.ndjson");
        front.stop();
        EXPECT_TRUE(r.err.ends_with("\nfhir-upload: bundles.ndjson: line 1: refused by the server with " + c.last_line))
            << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(front.requests(), c.answers);
        EXPECT_EQ(front.held(), "");
    }
}

// Mutual TLS: the client certificate is shown where the server asks for
// one; without it, or without the server's CA, nothing is sent, and that is
// not retried.
TEST(FhirUploadHttps, ShowsTheClientCertificateAndTrustsOnlyTheGivenCa)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    const std::string expected = posted_once(dir);
    {
        HttpsFront front(dir, "", true);
        const ProgramRun r = upload(dir, "--cert=client.pem --key=client-key.pem " + with_token + front.url() +
                                             " bundles.ndjson");
        front.stop();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(front.held(), expected);
    }
    struct Case {
        bool client_certificate;
        std::string args;
        std::string first_line;
    };
    const Case cases[] = {
        {true, with_token, "fhir-upload: bundles.ndjson: line 1: not sent (curl: (56) "},
        {false, "--token-file=token ", "fhir-upload: bundles.ndjson: line 1: not sent (curl: (60) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        HttpsFront front(dir, "", c.client_certificate);
        const ProgramRun r = upload(dir, c.args + front.url() + " bundles.ndjson");
        front.stop();
        EXPECT_TRUE(r.err.starts_with(c.first_line)) << r.err;
        // Tried once: ", 2 tries" would stand before the semicolon.
        EXPECT_TRUE(r.err.ends_with("); 0 bundles sent before it; resume with --from=1\n")) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(front.held(), "");
    }
}

// Three uploads started together, two of one file and one of a copy: one
// after the other, never two requests at once (each held a while by the
// server, so that two uploads would overlap), and each bundle stored once.
TEST(FhirUploadHttps, UploadsStartedTogetherRunOneAfterTheOther)
{
    REQUIRE_HTTPS_FRONT();
    TempDir dir;
    set_up(dir);
    const std::string expected = posted_once(dir);
    std::filesystem::copy_file(dir / "bundles.ndjson", dir / "copy.ndjson");
    HttpsFront front(dir, "", false, "400");
    const std::string run = upload_command(dir) + " " + with_token + front.url();
    run_shell_in(dir, "({ " + run + " bundles.ndjson 2> err1; echo $? > status1; } & { " + run +
                          " copy.ndjson 2> err2; echo $? > status2; } & { " + run +
                          " < bundles.ndjson 2> err3; echo $? > status3; } & wait)");
    front.stop();
    for (const char* n : {"1", "2", "3"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_file(dir / (std::string("status") + n)), "0\n") << read_file(dir / (std::string("err") + n));
    }
    EXPECT_EQ(front.at_once(), 1);
    EXPECT_EQ(answers(front.requests()), engine_took(1, 12));
    EXPECT_EQ(front.held(), expected);
}

}  // namespace
