// contrib/fhir-upload against a stand-in FHIR server of the test's own, on a
// loopback port of its own: one that takes every bundle, one that refuses
// one, and none at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/files.h"
#include "kit/programs.h"

namespace {

using aud::test::ProgramRun;
using aud::test::run_shell_in;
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

ProgramRun upload(const TempDir& dir, const std::string& args)
{
    return run_shell_in(dir, "'" FHIR_UPLOAD_SCRIPT "' " + args);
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
    const ProgramRun r = upload(dir, "--from=3 http://127.0.0.1:" + std::to_string(port) + "/r4 < bundles.ndjson");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("fhir-upload: standard input: line 3: not sent (curl: (7) ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("); 0 bundles sent before it; resume with --from=3\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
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
        {"--from=3 http://127.0.0.1:9/r4 one.ndjson", "fhir-upload: one.ndjson: has 1 line: nothing from line 3 on to send\n", 1},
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

}  // namespace
