// What strace saw a program do.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace aud::test {

// One system call as `strace -o` writes it: its name, its arguments (after
// the opening parenthesis), the first of them, and its result.
struct TracedCall {
    std::string name;
    std::string args;
    std::string first_arg;
    std::string result;
};

// The calls of an strace output that did not fail, in order.
inline std::vector<TracedCall> succeeded_calls(const std::string& trace)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        TracedCall call;
        call.name = line.substr(0, line.find('('));
        call.args = line.substr(call.name.size() + 1);
        call.first_arg = call.args.substr(0, call.args.find_first_of(",)"));
        call.result = line.substr(line.rfind("= ") + 2);
        if (!call.result.starts_with("-1")) {
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

}  // namespace aud::test
